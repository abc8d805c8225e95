/*
 * Wraps listfile::SongQueue for the player; each call opens the queue afresh by its native path,
 * then reads one record into an optional or removes one record by file.
 */
#include "queuefile.h"

namespace ktv::player {

std::optional<QueueRecord> read_queue_record(const QString &native_file, int index)
{
    std::optional<QueueRecord> record;
    listfile::SongQueue(native_file).record_at(index, &record);
    return record;
}

bool remove_queue_record(const QString &native_file, const QByteArray &file, QString *error)
{
    const listfile::QueueOutcome removed = listfile::SongQueue(native_file).remove(file);
    if (!removed.ok() && error)
        *error = removed.reason;
    return removed.ok();
}

}  // namespace ktv::player
