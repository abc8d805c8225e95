#include "room/request_queue.h"

#include "room/roomsettings.h"

#include "platform/filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace ktv::desk {

QString queue_file_path()
{
    return program_file(QStringLiteral("\\out\\qv_array.qv"));
}

std::optional<listfile::ListRecord> look_up_request(const QString &list_path, std::int32_t code)
{
    std::optional<listfile::ListRecord> song = listfile::find_song(list_path, code);
    if (!song)
        return std::nullopt;
    // Outside programs read the last lookup's result; the console itself takes the record as it is.
    QSaveFile result(program_file(QStringLiteral("\\dat_file.txt")));
    const QByteArray record = listfile::request_record(*song);
    if (!result.open(QIODevice::WriteOnly) || result.write(record) != record.size() || !result.commit())
        return std::nullopt;
    return song;
}

bool append_queue_record(const QByteArray &record)
{
    const QString path = queue_file_path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Locked: the player's removal cannot replace the file while the record goes in.
    platform::FileLock queue;
    if (!queue.lock(path, platform::FileLock::Open::CreateForAppend, nullptr))
        return false;
    // One write of the whole line: the player never sees half a record.
    return ::write(queue.fd(), record.constData(), size_t(record.size())) == record.size();
}

bool append_request(const listfile::ListRecord &song)
{
    return append_queue_record(listfile::request_record(song));
}

QByteArray queue_bytes()
{
    QFile file(queue_file_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<listfile::ListRecordFields> read_queue(QByteArray *bytes)
{
    // One reading: the records are those of exactly the bytes handed back.
    QList<listfile::ListRecordFields> records;
    const QByteArray content = queue_bytes();
    records = listfile::parse_record_fields(content, 3);
    if (bytes)
        *bytes = content;
    return records;
}

bool write_queue(const QList<listfile::ListRecordFields> &records, const QByteArray &tail)
{
    QByteArray bytes;
    for (const listfile::ListRecordFields &r : records)
        bytes += listfile::format_record(r, listfile::UnfitBytes::Drop);
    bytes += tail;
    QSaveFile file(queue_file_path());
    QDir().mkpath(QFileInfo(file.fileName()).absolutePath());
    platform::FileLock queue;  // held until the new file is in place
    if (!queue.lock(file.fileName(), platform::FileLock::Open::CreateForAppend, nullptr))
        return false;
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace ktv::desk
