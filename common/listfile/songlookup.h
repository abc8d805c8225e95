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
 * Large list files get an index beside them ("<file>.idx", written on the
 * first lookup). It records the file's size, modification time, inode and a
 * hash of its whole content; it answers only when all of them match the file
 * as it is now, so an index left from an earlier generation never answers.
 * A missing, stale or damaged index means a plain scan (which rewrites it).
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
std::int16_t P_iT(const QString &list_file, std::int32_t code);

/** Path of the index kept beside a (native) list file. */
QString index_path_for(const QString &native_list_file);

/** Writes the index of a list file now; false when the file cannot be read or the index not written. */
bool write_index(const QString &list_file);

/** Hash of a file's content as the index records it. */
quint64 content_hash(QByteArrayView data);

}  // namespace ktv::listfile
