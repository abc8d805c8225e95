/*
 * Reads song list files, builds their page indexes, and handles comma-separated records.
 * read_song_list loads a list's bytes and reuses a cached index when path and stamp match.
 * complete_song_list walks every record, noting a page start every ten records and each record's
 * first-character code, and then caches a copy without bytes. page_rows reads up to ten rows from
 * one page start. m_cache holds at most 32 indexes, newest first, one per path. The other methods
 * pass through to listfile, library and the store database.
 */
#include "corelistaccess.h"

#include "library/singertable.h"
#include "listfile/listrecord.h"
#include "listfile/listroutines.h"
#include "listfile/songlookup.h"
#include "platform/paths.h"
#include "store/database.h"
#include "text/gbk.h"

#include <algorithm>
#include <vector>

namespace ktv::desk {

int CoreListAccess::lookup_song(const QString &list_path, std::int32_t code)
{
    return listfile::P_iT(list_path, code);
}

std::shared_ptr<const SongListIndex> CoreListAccess::index_song_list(const QString &list_path)
{
    // A full walk, unless a cached index for this stamp is found first and completion has nothing
    // left to do.
    return complete_song_list(read_song_list(list_path, false));
}

std::shared_ptr<const SongListIndex> CoreListAccess::open_song_list(const QString &list_path)
{
    // Counts the records but indexes only the first page, unless a cached index is reused.
    return read_song_list(list_path, true);
}

std::shared_ptr<const SongListIndex> CoreListAccess::read_song_list(const QString &list_path, bool count)
{
    platform::FileStamp stamp;
    std::optional<QByteArray> bytes = listfile::read_whole_file(list_path, &stamp);
    // A missing or unreadable file gives an empty index.
    if (!bytes)
        return std::make_shared<SongListIndex>();
    for (const Cached &c : std::as_const(m_cache)) {
        // A list regenerated meanwhile has another stamp (size, times, inode).
        if (c.path == list_path && c.stamp == stamp && stamp.size == bytes->size()) {
            // The cached copy carries the count, page starts and codes; only the bytes are fresh,
            // because the cache keeps none. The size check ties it to the bytes just read.
            auto index = std::make_shared<SongListIndex>(*c.index);
            index->bytes = std::move(*bytes);
            return index;
        }
    }
    auto index = std::make_shared<SongListIndex>();
    index->bytes = std::move(*bytes);
    index->complete = false;
    index->path = list_path;
    index->stamp = stamp;
    // Here count stays unset and pages stays empty.
    if (!count)
        return index;  // completing it counts as well
    index->count = listfile::count_records(index->bytes, listfile::list_fields);
    // Only page 1 is known. With 35 records, page_rows for page 2 returns nothing until the list
    // is completed.
    if (index->count > 0)
        index->pages.append(SongListIndex::PageStart{0, true});
    return index;
}

std::shared_ptr<const SongListIndex> CoreListAccess::complete_song_list(const std::shared_ptr<const SongListIndex> &partial)
{
    // Null or already complete input is returned as it is.
    if (!partial || partial->complete)
        return partial;
    auto index = std::make_shared<SongListIndex>();
    index->bytes = partial->bytes;
    index->path = partial->path;
    index->stamp = partial->stamp;
    listfile::FieldReader reader(index->bytes);
    QByteArrayView fields[listfile::list_fields];
    for (;;) {
        // The position is taken before reading, so it marks where this record starts.
        // at_line_start lets a reader resume there later.
        const SongListIndex::PageStart start{reader.position(), reader.at_line_start()};
        if (!reader.next_record(fields, listfile::list_fields))
            break;
        // Records 0, 10, 20 and so on start pages; 25 records give three page starts.
        if (index->count % 10 == 0)
            index->pages.append(start);
        // Field 2 is the text that page_rows shows for each row.
        index->first_codes.append(gbk::first_char_code(fields[2]));
        ++index->count;
    }
    if (index->stamp.size != index->bytes.size())
        return index;  // a file cut short while it was read is not kept
    Cached entry{index->path, index->stamp, nullptr};
    auto kept = std::make_shared<SongListIndex>(*index);
    kept->bytes = QByteArray();  // the cache keeps no bytes: they are read at every opening
    entry.index = std::move(kept);
    // Any older entry for this path is dropped, so each path appears once, newest at the front.
    m_cache.removeIf([&](const Cached &c) { return c.path == entry.path; });
    m_cache.prepend(entry);
    // Past 32 entries, the least recently completed entry is dropped.
    if (m_cache.size() > 32)
        m_cache.removeLast();
    return index;
}

QList<SongRow> CoreListAccess::page_rows(const SongListIndex &index, int page)
{
    QList<SongRow> rows;
    // Pages count from 1; a page with no recorded start gives no rows.
    if (page < 1 || page > index.pages.size())
        return rows;
    const SongListIndex::PageStart start = index.pages.at(page - 1);
    listfile::FieldReader reader(index.bytes, start.pos, start.line_start);
    QByteArrayView fields[listfile::list_fields];
    // Page 3 starts at record 20; the loop stops at ten rows, at count, or at a short read.
    const qsizetype first = qsizetype(page - 1) * 10;
    for (qsizetype i = first; i < index.count && i < first + 10; ++i) {
        if (!reader.next_record(fields, listfile::list_fields))
            break;
        // Field 0's leading digits are clamped to int32, so 3000000000 becomes INT32_MAX.
        rows.append(SongRow{std::int32_t(std::clamp<std::int64_t>(listfile::decimal_prefix(fields[0]),
                                                                   INT32_MIN, INT32_MAX)),
                            fields[2].toByteArray()});
    }
    return rows;
}

bool CoreListAccess::read_records(const QString &path, int fields, QList<ListRecordFields> *records)
{
    records->clear();
    // A field count of zero or less gives no records and false.
    if (fields <= 0)
        return false;
    const listfile::ListData data(path);
    parse_records(data.bytes(), fields, records);
    // Any outcome with no bytes counts as success with no records.
    return data.ok() || data.bytes().isEmpty();
}

void CoreListAccess::parse_records(QByteArrayView all, int fields, QList<ListRecordFields> *records)
{
    records->clear();
    if (fields <= 0)
        return;
    listfile::FieldReader reader(all);
    std::vector<QByteArrayView> views(static_cast<size_t>(fields));
    while (reader.next_record(views.data(), fields)) {
        ListRecordFields record;
        record.reserve(fields);
        for (const QByteArrayView &v : views) {
            // A field that stood in quotes starts right after its quote; a bare field
            // that is wholly a number is written back bare, anything else quoted.
            const bool stood_quoted = v.data() && v.data() > all.data() && v.data()[-1] == '"';
            const bool bare_number = !stood_quoted && listfile::parse_number(v).has_value();
            record.append(ListField{v.toByteArray(), !bare_number});
        }
        records->append(record);
    }
}

QByteArray CoreListAccess::format_record(const ListRecordFields &fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        QByteArray text = fields.at(i).text;
        // The form cannot carry a quote or a line break inside a field.
        text.replace('"', QByteArray()).replace('\r', QByteArray()).replace('\n', QByteArray());
        if (fields.at(i).quoted)
            out += '"' + text + '"';
        else
            out += text;
    }
    // Each record ends in CRLF; ("12", bare) and ("Song", quoted) give 12,"Song"\r\n.
    out += "\r\n";
    return out;
}

int CoreListAccess::count_files(const QString &folder, const QString &pattern)
{
    return listfile::count_files(folder, pattern);
}

QByteArray CoreListAccess::list_caption(int n, int kind, int sub)
{
    return listfile::list_caption(n, kind, sub);
}

int CoreListAccess::set_star_array(const QString &folder, const QString &pattern)
{
    const library::SingerTableResult result = library::rebuild_singer_table(
        platform::program_path(u"\\star_pynew.mdb"), folder, pattern,
        platform::program_path(u"\\sys\\allstar.txt"));
    // -1 when the rebuild fails, otherwise the number of rows it wrote.
    return result.ok ? result.rows : -1;
}

bool CoreListAccess::read_singer_table(QList<SingerRow> *rows)
{
    rows->clear();
    auto db = store::Database::open(platform::program_path(u"\\star_pynew.mdb"), store::OpenOptions{});
    if (!db)
        return false;
    auto table = db->open_table(QStringLiteral("star_py"));
    // Any failure to open the database, the table or its index returns false with rows left empty.
    if (!table || !table->set_index(QStringLiteral("star_name")))
        return false;
    // Rows come in star_name index order.
    for (table->move_first(); !table->eof(); table->move_next()) {
        SingerRow row;
        // star_num is cut to 16 bits.
        row.number = std::int16_t(table->field(QStringLiteral("star_num")).toInt());
        row.name = gbk::from_unicode(table->text(QStringLiteral("star_name")));
        row.file = gbk::from_unicode(table->text(QStringLiteral("star_file")));
        rows->append(row);
    }
    return true;
}

bool CoreListAccess::time_is_up()
{
    return listfile::time_is_up();
}

}  // namespace ktv::desk
