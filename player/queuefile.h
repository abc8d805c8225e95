#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * The player's side of the queue file out/qv_array.qv: one request record per
 * line ("<song file>","<play channel>","<title>", GBK, CR LF), the next song
 * first. The console appends to it and rewrites it; the player reads the top
 * and removes what it played.
 */
namespace ktv::player {

struct QueueRecord
{
    QByteArray file;     ///< field 1, exactly as written: the player reports it after "!"
    QByteArray channel;  ///< field 2, the play channel
    QByteArray title;    ///< field 3
};

/** The record at place \a index (0: the top); none when the file is missing or shorter. Blank lines do not count. */
std::optional<QueueRecord> read_queue_record(const QString &native_file, int index = 0);

/**
 * Removes the first record whose file is \a file, through a temporary file in
 * the same folder and a rename, keeping every other line byte for byte. The
 * queue file is locked meanwhile (platform::FileLock), so the console's
 * appends wait and then reach the new file.
 * Records appended while it works are kept: the file is read again before the
 * rename (and the work redone when it changed), and bytes that still reach
 * the old file after the rename are carried over. False with a reason when
 * the file cannot be rewritten; true (nothing done) when no record matches.
 */
bool remove_queue_record(const QString &native_file, const QByteArray &file, QString *error = nullptr);

}  // namespace ktv::player
