/*
 * Wraps the queue file out\qv_array.qv: each call makes a fresh listfile::SongQueue on that path
 * and maps its outcome to what the console needs. A song lookup also leaves its record in
 * dat_file.txt, and request_outcome_text gives the message shown for each failed request.
 */
#include "room/request_queue.h"

#include "room/consolesettings.h"

#include <QSaveFile>

namespace ktv::desk {

QString queue_file_path()
{
    return program_file(QStringLiteral("\\out\\qv_array.qv"));
}

listfile::SongQueue queue_file()
{
    return listfile::SongQueue(queue_file_path());
}

std::optional<listfile::ListRecord> look_up_request(const QString &list_path, std::int32_t code)
{
    std::optional<listfile::ListRecord> song = listfile::find_song(list_path, code);
    if (!song)
        return std::nullopt;
    // Outside programs read the last lookup's result; the console itself takes the record as it is.
    QSaveFile result(program_file(QStringLiteral("\\dat_file.txt")));
    const QByteArray record = listfile::request_record(*song);
    // QSaveFile replaces the file only on commit, so a failed or short write leaves the old file
    // in place, and the lookup then reports no song.
    if (!result.open(QIODevice::WriteOnly) || result.write(record) != record.size() || !result.commit())
        return std::nullopt;
    return song;
}

bool append_queue_record(const QByteArray &record)
{
    return queue_file().append(record).result == listfile::QueueResult::Done;
}

RequestOutcome append_request(const listfile::ListRecord &song)
{
    const listfile::QueueOutcome appended = queue_file().append(listfile::request_record(song));
    switch (appended.result) {
    case listfile::QueueResult::Done:
    // NoMatch counts as success: the default outcome is returned, which request_song treats as
    // appended.
    case listfile::QueueResult::NoMatch:
        break;
    case listfile::QueueResult::Unreadable:
        return {RequestOutcome::QueueUnreadable, appended.reason};
    case listfile::QueueResult::LockTimedOut:
        return {RequestOutcome::LockTimedOut, appended.reason};
    case listfile::QueueResult::WriteFailed:
        return {RequestOutcome::WriteFailed, appended.reason};
    }
    return {};
}

QString request_outcome_text(RequestOutcome::Result result)
{
    switch (result) {
    case RequestOutcome::Appended:
        // Appended has no message: the text is empty.
        break;
    case RequestOutcome::QueueUnreadable:
        return QStringLiteral("排队歌曲读不出来，请通知服务员");
    case RequestOutcome::LockTimedOut:
        return QStringLiteral("排队歌曲正忙，请稍后再点");
    case RequestOutcome::WriteFailed:
        return QStringLiteral("排队歌曲写不进去，请通知服务员");
    }
    return {};
}

QByteArray queue_bytes()
{
    QByteArray bytes;
    // The read's outcome is dropped; the caller gets whatever read_bytes left in the array.
    queue_file().read_bytes(&bytes);
    return bytes;
}

QList<listfile::ListRecordFields> read_queue(QByteArray *bytes, listfile::QueueOutcome *outcome)
{
    QList<listfile::ListRecordFields> records;
    const listfile::QueueOutcome read = queue_file().read_records(&records, bytes);
    // The outcome is optional: a null pointer skips it.
    if (outcome)
        *outcome = read;
    return records;
}

bool write_queue(const QList<listfile::ListRecordFields> &records, const QByteArray &tail)
{
    return queue_file().rewrite(records, tail).result == listfile::QueueResult::Done;
}

}  // namespace ktv::desk
