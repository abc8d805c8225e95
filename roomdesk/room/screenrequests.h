#pragma once

#include <QString>

#include <variant>

/**
 * What a screen asks the room to open. Screens never build each other: they
 * hand one of these to Room::open and the program's screen set makes or
 * finds the screen.
 */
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

/** Back to the main screen's first entry, in front; the pinyin strip goes. */
struct MainMenuRequest
{
};

/** The queue screen: the loaded one in front, or a new one. */
struct QueueScreenRequest
{
};

/** The singer screen: the loaded one in front, or a new one. */
struct SingerScreenRequest
{
};

/** The timed message box with \a text. */
struct MessageRequest
{
    QString text;
};

/** The pinyin strip above the list screens (made when none is loaded). */
struct PinyinStripRequest
{
};
/** The pinyin strip's height: the list screens under it start this far down. */
inline constexpr int strip_height_px = 39;

/** The drink menu, modal. */
struct DrinkMenuRequest
{
};

/** The shutdown box, modal. */
struct ShutdownBoxRequest
{
};

using ScreenRequest = std::variant<SongListRequest, MainMenuRequest, QueueScreenRequest, SingerScreenRequest,
                                   MessageRequest, PinyinStripRequest, DrinkMenuRequest, ShutdownBoxRequest>;

}  // namespace ktv::desk
