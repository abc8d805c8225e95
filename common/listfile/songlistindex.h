#pragma once

#include "platform/filestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

/**
 * The paging index of a song list file, as the console pages through it ten
 * songs at a time, and the cache that keeps the indexes of recently opened
 * lists while their files stay unchanged.
 */
namespace ktv::listfile {

/**
 * A song list file held for paging: its bytes, where each page of ten
 * records starts, and the first-character code of every title (for the jump
 * by initial). Titles and codes of a page are read from the bytes on demand.
 * An index that is not yet complete knows the count and where page 1 starts
 * only; completing it reads the same bytes, so it gives what a full index
 * made at opening would have given.
 */
struct SongListIndex
{
    struct PageStart
    {
        qsizetype pos = 0;
        bool line_start = true;
    };
    QByteArray bytes;
    QList<PageStart> pages;
    QList<std::int16_t> first_codes;
    qsizetype count = 0;
    bool complete = true;
    /** The file the bytes came from, as it was when read (for keeping the complete index). */
    QString path;
    platform::FileStamp stamp;
};

/** Code and title of one record. */
struct SongRow
{
    std::int32_t code = 0;
    QByteArray title;
};

/** Songs per page of a list screen. */
inline constexpr int songs_per_list_page = 10;

/**
 * Makes paging indexes and keeps the complete ones of the last 32 lists
 * opened (without their bytes, which every opening reads afresh). A kept
 * index is used again only for a file with the same stamp (size, times,
 * inode, device), so a list regenerated meanwhile is indexed anew.
 */
class SongListIndexCache
{
public:
    /** The complete paging index of a list file (no records for a missing or unreadable file). */
    std::shared_ptr<const SongListIndex> index(const QString &list_path);
    /**
     * The paging index as far as showing page 1 needs it: the count and the
     * start of page 1 (complete when the list was indexed before).
     */
    std::shared_ptr<const SongListIndex> open(const QString &list_path);
    /** \a index completed from its own bytes (\a index itself when already complete). */
    std::shared_ptr<const SongListIndex> complete(const std::shared_ptr<const SongListIndex> &index);

private:
    std::shared_ptr<const SongListIndex> read(const QString &list_path, bool count);

    struct Kept
    {
        QString path;
        platform::FileStamp stamp;
        std::shared_ptr<const SongListIndex> index;
    };
    QList<Kept> m_kept;  ///< most recently completed first
};

/** Codes and titles of page \a page (1-based) of an indexed list. */
QList<SongRow> page_rows(const SongListIndex &index, int page);

}  // namespace ktv::listfile
