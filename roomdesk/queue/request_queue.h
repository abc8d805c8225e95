#pragma once

#include "listaccess.h"

#include "listfile/songlookup.h"
#include "listfile/songqueue.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

/**
 * The request queue file out\qv_array.qv: one request record per requested
 * song (the song's file, a second value for the player, the title), next
 * song first. The player reads it on its own.
 */
namespace ktv::desk {

/** Native path of the queue file. */
QString queue_file_path();

/**
 * The song lookup: the song \a code of the list file \a list_path, with its
 * request record written to dat_file.txt of the program folder for outside
 * programs. nullopt when the song is not in the list, or dat_file.txt cannot
 * be written.
 */
std::optional<listfile::ListRecord> look_up_request(const QString &list_path, std::int32_t code);

/**
 * Appends one whole request \a record (list-record form) to the queue file,
 * locked against the player's removal (platform::FileLock), so the record
 * never goes to a file the removal is replacing. False when it cannot.
 */
bool append_queue_record(const QByteArray &record);

/**
 * Appends the request record of \a song (its file, its play channel, its
 * title) to the queue file in one write and sends "newin". The caller shows
 * the outcome: the title with " 加入排队完毕" when it was appended, else
 * request_outcome_text() (no command is sent then).
 */
struct RequestOutcome
{
    enum Result {
        Appended,
        QueueUnreadable,  ///< the queue file is there but cannot be read or opened
        LockTimedOut,     ///< the player held the queue file too long
        WriteFailed,      ///< the record could not be written; the queue is as it was
    };
    Result result = Appended;
    QString reason;  ///< for the log: the file and the cause

    explicit operator bool() const { return result == Appended; }
};
RequestOutcome append_request(const listfile::ListRecord &song);

/** What the guests are told when a request was not queued (empty for Appended). */
QString request_outcome_text(RequestOutcome::Result result);

/** The queue file of the console's program folder (listfile::SongQueue). */
listfile::SongQueue queue_file();

/**
 * Reads every record of the queue file (three fields each); an absent file is
 * an empty queue. \a bytes, when given, receives the content the records
 * were read from (the file is read once). \a outcome, when given, tells an
 * empty queue from one that could not be read.
 */
QList<ListRecordFields> read_queue(QByteArray *bytes = nullptr, listfile::QueueOutcome *outcome = nullptr);

/** The queue file's content now ("" when it is absent or cannot be read). */
QByteArray queue_bytes();

/**
 * Replaces the queue file with \a records through a temporary file in the
 * same folder and a rename, so the player never reads a half-written queue
 * and a failed write, flush or sync leaves the old file whole. \a tail (whole
 * records in list-record form) is written after the records.
 */
bool write_queue(const QList<ListRecordFields> &records, const QByteArray &tail = {});

}  // namespace ktv::desk
