#pragma once

#include "listfile/songqueue.h"

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * The player's side of the queue file out/qv_array.qv (listfile::SongQueue):
 * it reads the top and removes what it played; the console appends to it and
 * rewrites it.
 */
namespace ktv::player {

using QueueRecord = listfile::QueueRecord;

/** The record at place \a index (0: the top); none when the file is missing, shorter or unreadable. Blank lines do not count. */
std::optional<QueueRecord> read_queue_record(const QString &native_file, int index = 0);

/**
 * Removes the first record whose file is \a file, keeping every other record
 * byte for byte, under the queue file's lock (listfile::SongQueue::remove).
 * False with a reason when the file cannot be changed; true (nothing done)
 * when no record matches.
 */
bool remove_queue_record(const QString &native_file, const QByteArray &file, QString *error = nullptr);

}  // namespace ktv::player
