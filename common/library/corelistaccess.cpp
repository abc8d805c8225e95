/*
 * Implements the console's list access by handing each call to the listfile functions. Song list
 * indexes go through the member index cache, and the singer table is built in and read from
 * star_pynew.mdb in the program folder.
 */
#include "library/corelistaccess.h"

#include "library/singertable.h"
#include "listfile/listrecord.h"
#include "listfile/listroutines.h"
#include "listfile/songlookup.h"
#include "platform/paths.h"
#include "store/database.h"
#include "text/gbk.h"

namespace ktv::library {

using namespace listfile;

int CoreListAccess::lookup_song(const QString &list_path, std::int32_t code)
{
    return lookup_song_request(list_path, code);
}

std::shared_ptr<const SongListIndex> CoreListAccess::index_song_list(const QString &list_path)
{
    return m_indexes.index(list_path);
}

std::shared_ptr<const SongListIndex> CoreListAccess::open_song_list(const QString &list_path)
{
    return m_indexes.open(list_path);
}

std::shared_ptr<const SongListIndex> CoreListAccess::complete_song_list(const std::shared_ptr<const SongListIndex> &index)
{
    return m_indexes.complete(index);
}

QList<SongRow> CoreListAccess::page_rows(const SongListIndex &index, int page)
{
    return listfile::page_rows(index, page);
}

// Zero or fewer fields returns false with an empty list. Otherwise the records parsed from
// whatever bytes were read are kept. The result is true when the read succeeded or produced no
// bytes, so a failed read with no bytes still returns true with no records.
bool CoreListAccess::read_records(const QString &path, int fields, QList<ListRecordFields> *records)
{
    records->clear();
    if (fields <= 0)
        return false;
    const ListData data(path);
    *records = parse_record_fields(data.bytes(), fields);
    return data.ok() || data.bytes().isEmpty();
}

void CoreListAccess::parse_records(QByteArrayView all, int fields, QList<ListRecordFields> *records)
{
    *records = parse_record_fields(all, fields);
}

QByteArray CoreListAccess::format_record(const ListRecordFields &fields)
{
    return listfile::format_record(fields, UnfitBytes::Drop);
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
    // Rebuilds the table from the files matching \a pattern in \a folder plus allstar.txt, and
    // returns the number of rows, or -1 when the rebuild fails.
    const SingerTableResult result = rebuild_singer_table(
        platform::program_path(u"\\star_pynew.mdb"), folder, pattern, platform::program_path(u"\\sys\\allstar.txt"));
    return result.ok ? result.rows : -1;
}

bool CoreListAccess::read_singer_table(QList<SingerRow> *rows)
{
    rows->clear();
    // Opens with default options. Failing to open the file, the table or the star_name index
    // returns false with \a rows left empty.
    auto db = store::Database::open(platform::program_path(u"\\star_pynew.mdb"), store::OpenOptions{});
    if (!db)
        return false;
    auto table = db->open_table(QStringLiteral("star_py"));
    if (!table || !table->set_index(QStringLiteral("star_name")))
        return false;
    // Rows arrive in star_name index order; the number is narrowed to 16 bits and the texts are
    // converted to GBK bytes.
    for (table->move_first(); !table->eof(); table->move_next()) {
        SingerRow row;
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

}  // namespace ktv::library
