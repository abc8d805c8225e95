/*
 * Builds paging indexes of song list files and keeps completed ones, most recent first, keyed by
 * path and stamp. read loads the bytes afresh and either copies a matching kept index or makes a
 * partial one. complete walks every record to note page starts and title codes. page_rows resumes
 * a reader at a page's start.
 */
#include "listfile/songlistindex.h"

#include "listfile/listrecord.h"
#include "platform/regularfile.h"
#include "text/gbk.h"

#include <algorithm>
#include <optional>

namespace ktv::listfile {

namespace {
constexpr qsizetype kept_lists = 32;
}

std::shared_ptr<const SongListIndex> SongListIndexCache::index(const QString &list_path)
{
    return complete(read(list_path, false));
}

std::shared_ptr<const SongListIndex> SongListIndexCache::open(const QString &list_path)
{
    return read(list_path, true);
}

std::shared_ptr<const SongListIndex> SongListIndexCache::read(const QString &list_path, bool count)
{
    platform::FileStamp stamp;
    std::optional<QByteArray> bytes = platform::read_regular_file(list_path, &stamp);
    if (!bytes)
        return std::make_shared<SongListIndex>();
    for (const Kept &k : std::as_const(m_kept)) {
        // The bytes read must also equal the stamp's size, so a file that changed during the read
        // never receives a kept index.
        if (k.path == list_path && k.stamp == stamp && stamp.size == bytes->size()) {
            auto index = std::make_shared<SongListIndex>(*k.index);
            index->bytes = std::move(*bytes);
            return index;
        }
    }
    auto index = std::make_shared<SongListIndex>();
    index->bytes = std::move(*bytes);
    index->complete = false;
    index->path = list_path;
    index->stamp = stamp;
    if (!count)
        return index;  // completing it counts as well
    index->count = count_records(index->bytes, list_fields);
    if (index->count > 0)
        index->pages.append(SongListIndex::PageStart{0, true});
    return index;
}

std::shared_ptr<const SongListIndex> SongListIndexCache::complete(const std::shared_ptr<const SongListIndex> &partial)
{
    if (!partial || partial->complete)
        return partial;
    auto index = std::make_shared<SongListIndex>();
    index->bytes = partial->bytes;
    index->path = partial->path;
    index->stamp = partial->stamp;
    FieldReader reader(index->bytes);
    QByteArrayView fields[list_fields];
    for (;;) {
        // The position and line-start state are taken before each record, so page_rows can resume
        // exactly at records 0, 10, 20 and so on.
        const SongListIndex::PageStart start{reader.position(), reader.at_line_start()};
        if (!reader.next_record(fields, list_fields))
            break;
        if (index->count % songs_per_list_page == 0)
            index->pages.append(start);
        index->first_codes.append(gbk::first_char_code(fields[2]));
        ++index->count;
    }
    if (index->stamp.size != index->bytes.size())
        return index;  // a file cut short while it was read is not kept
    auto kept = std::make_shared<SongListIndex>(*index);
    kept->bytes = QByteArray();
    // Each path is kept once; a 33rd list evicts the least recently completed.
    m_kept.removeIf([&](const Kept &k) { return k.path == index->path; });
    m_kept.prepend(Kept{index->path, index->stamp, std::move(kept)});
    if (m_kept.size() > kept_lists)
        m_kept.removeLast();
    return index;
}

QList<SongRow> page_rows(const SongListIndex &index, int page)
{
    QList<SongRow> rows;
    if (page < 1 || page > index.pages.size())
        return rows;
    const SongListIndex::PageStart start = index.pages.at(page - 1);
    FieldReader reader(index.bytes, start.pos, start.line_start);
    QByteArrayView fields[list_fields];
    // Page 2 reads records 10 to 19 at most, stopping at count.
    const qsizetype first = qsizetype(page - 1) * songs_per_list_page;
    for (qsizetype i = first; i < index.count && i < first + songs_per_list_page; ++i) {
        if (!reader.next_record(fields, list_fields))
            break;
        // The code is clamped into 32 bits, so a saturated value gives INT32_MAX or INT32_MIN
        // rather than wrapping.
        rows.append(SongRow{std::int32_t(std::clamp<std::int64_t>(decimal_prefix(fields[0]), INT32_MIN, INT32_MAX)),
                            fields[2].toByteArray()});
    }
    return rows;
}

}  // namespace ktv::listfile
