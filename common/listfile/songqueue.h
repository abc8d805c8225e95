#pragma once

#include "listfile/listrecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

/**
 * The request queue file out/qv_array.qv, shared by the console and the
 * player: one request record per line in list-record form ("<song file>",
 * "<play channel>","<title>", GBK, CR LF), the next song first; a line of
 * blanks holds no record and an absent file is an empty queue.
 *
 * Every reading and change takes the file's lock (platform::FileLock) and
 * waits for it a bounded time; a lock held longer gives LockTimedOut. A file
 * replaced whole goes through a temporary file beside it whose every write,
 * flush and sync is checked before the rename: on failure the old file stays.
 *
 * Removing a played record costs the same whatever the queue's length: in a
 * long queue the record's bytes are overwritten with blanks in place (its line
 * end stays), so the line holds no record any more; a short queue, or one
 * whose leading blank lines make up half of it, is written again without them.
 */
namespace ktv::listfile {

/** How an operation on the queue file ended. */
enum class QueueResult {
    Done,          ///< done; reading an absent file gives an empty queue
    NoMatch,       ///< a removal found no record of that file: nothing changed
    Unreadable,    ///< the file is there but cannot be opened or read, or is no regular file
    LockTimedOut,  ///< another program held the file's lock beyond the wait
    WriteFailed,   ///< a write, flush, sync or rename failed: the file is as it was
};

struct QueueOutcome
{
    QueueResult result = QueueResult::Done;
    QString reason;  ///< names the file and the cause when the operation failed

    /** Done or NoMatch. */
    bool ok() const { return result == QueueResult::Done || result == QueueResult::NoMatch; }
};

/** One record as the player reads it: the fields of one line. */
struct QueueRecord
{
    QByteArray file;     ///< field 1, exactly as written: the player reports it after "!"
    QByteArray channel;  ///< field 2, the play channel
    QByteArray title;    ///< field 3
};

class SongQueue
{
public:
    /** The longest wait for another program's lock. */
    static constexpr int default_wait_ms = 3000;
    /** A queue file up to this size is written again on a removal (exactly without the record's line). */
    static constexpr qint64 rewrite_limit = 64 * 1024;

    explicit SongQueue(QString native_file, int wait_ms = default_wait_ms);

    const QString &path() const { return m_path; }

    /**
     * Appends one whole record (list-record form, with its line end) in one
     * write; the file and its folder are made when absent. A write that fails
     * halfway is taken back, so no half record stays.
     */
    QueueOutcome append(QByteArrayView record);
    /** The file's bytes ("" for an absent file). */
    QueueOutcome read_bytes(QByteArray *bytes);
    /**
     * The records as the console reads them (a stream of three fields, see
     * FieldReader); \a bytes, when given, receives the bytes they were read from.
     */
    QueueOutcome read_records(QList<ListRecordFields> *records, QByteArray *bytes = nullptr);
    /**
     * The record at place \a index (0: the top) as the player reads it: the
     * fields of each line, lines without a field not counted. \a record is
     * empty when the queue is shorter.
     */
    QueueOutcome record_at(int index, std::optional<QueueRecord> *record);
    /** Replaces the file with \a bytes (made when absent). */
    QueueOutcome rewrite(QByteArrayView bytes);
    /** Replaces the file with \a records, then \a tail (whole records in list-record form). */
    QueueOutcome rewrite(const QList<ListRecordFields> &records, QByteArrayView tail = {});
    /**
     * Removes the first record whose file (field 1) is \a file, compared
     * exactly; every other record stays byte for byte. NoMatch (nothing
     * done) when no record has that file or the file is absent.
     */
    QueueOutcome remove(QByteArrayView file);
    /**
     * Moves the first record whose file (field 1) is \a file to the top, as
     * the queue screen's move key does; every record stays byte for byte and
     * the others keep their order. NoMatch (nothing done) when no record has
     * that file. The whole move holds the lock, so a removal by the player
     * cannot fall between the reading and the writing.
     */
    QueueOutcome move_to_top(QByteArrayView file);

private:
    QString m_path;
    int m_wait_ms;
};

/** The fields of one line of the queue file (at most three); none for a line of blanks. */
QList<QByteArray> queue_line_fields(QByteArrayView line);

}  // namespace ktv::listfile
