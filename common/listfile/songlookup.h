#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

/**
 * The song lookup: finds a song by its code in a song list file and hands
 * its request record to the queue through dat_file.txt in the program folder.
 *
 * The song is the first record whose field 1, read as a number, equals the
 * code ("00012" is 12); a field 1 that is not wholly a number never matches.
 *
 * Large list files get an index beside them ("<file>.idx", written by the
 * first lookup). It answers only for the exact file it was made from:
 * - the file's size, modification and status-change times (to the
 *   nanosecond), inode and device must be those recorded. Every write,
 *   rename or time change sets the status-change time to "now", so any change
 *   made after the index shows, unless it falls into the same timestamp tick
 *   as the change before the index was made;
 * - therefore an index made less than three seconds after the file changed is
 *   marked young, and answers only after the whole file hashes as recorded;
 * - otherwise both 64 KiB ends of the file must hash as recorded, and a found
 *   record must still hold the code where the index points.
 * - the entries are checked in blocks against checks the header covers,
 *   and an answer comes only from checked entries, so a damaged entry never
 *   makes a song "not found".
 * A missing, stale, young-and-changed or damaged index means a plain scan
 * from the top (which writes a fresh index).
 */
namespace ktv::listfile {

/** One list record: song code, full path of the song file, title, play channel (GBK bytes). */
struct ListRecord
{
    QByteArray code;
    QByteArray path;
    QByteArray title;
    QByteArray channel;
};

struct LookupOptions
{
    /** Files at least this long get an index; smaller ones are always scanned. */
    qint64 index_min_bytes = 64 * 1024;
    /** Whether a lookup may write a missing or stale index. */
    bool write_index = true;
};

/** How a lookup went (for tests and benchmarks). */
struct LookupTrace
{
    bool index_answered = false;  ///< the answer came from a valid index
    bool index_written = false;   ///< the lookup wrote a fresh index
    bool whole_content_checked = false;  ///< the index was young, so the whole content was hashed
};

/**
 * The first record of \a list_file whose code equals \a code. \a list_file
 * is a native path or a path as the system writes it. nullopt when there is
 * no such record or the file cannot be read.
 */
std::optional<ListRecord> find_song(const QString &list_file, std::int64_t code,
                                    const LookupOptions &options = {}, LookupTrace *trace = nullptr);

/** The request record of a song in list-record form: list field 2, list field 4, list field 3, CR LF. */
QByteArray request_record(const ListRecord &record);

/**
 * Looks the song \a code up in \a list_file; when found, writes its request
 * record to program folder + "\dat_file.txt" (replacing it whole) and returns
 * 0. Returns 1 when the song is not found and 2 when dat_file.txt cannot be
 * written; dat_file.txt is left untouched in both cases.
 */
std::int16_t lookup_song_request(const QString &list_file, std::int32_t code);

/** Bytes of an index file's header. */
inline constexpr qsizetype index_header_bytes = 104;
/**
 * Where the entries of an index of \a entry_count entries start (16 bytes
 * each: code, then where the record starts): after the header and one 8-byte
 * check per block of 4096 entries.
 */
inline constexpr qsizetype index_entries_at(qsizetype entry_count)
{
    return index_header_bytes + (entry_count + 4095) / 4096 * 8;
}

/** Path of the index kept beside a (native) list file. */
QString index_path_for(const QString &native_list_file);

/** Writes the index of a list file now; false when the file cannot be read or the index not written. */
bool write_index(const QString &list_file);

/** Hash of a file's content as the index records it. */
quint64 content_hash(QByteArrayView data);

}  // namespace ktv::listfile
