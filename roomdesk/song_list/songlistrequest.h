#pragma once

#include <QString>

namespace ktv::desk {

/** What opens a song list screen: the list file, its caption and what kind of list it is. */
struct SongListRequest
{
    enum class Kind
    {
        Length = 1,    ///< titles of one length
        Singer = 2,    ///< one singer's songs
        Language = 3,  ///< songs of one language
        Films = 4,     ///< the film list
    };

    QString file;     ///< native path of the list file
    QString caption;  ///< shown at the top of the screen
    Kind kind = Kind::Length;
    QString singer;   ///< the singer's name on a singer's list

    /** Singer and film lists come without the pinyin strip and without the jump by initial. */
    bool from_star() const { return kind == Kind::Singer || kind == Kind::Films; }
};

}  // namespace ktv::desk
