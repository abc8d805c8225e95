/*
 * Keeps the request queue file in the program folder and the lookup result beside it.
 * look_up_request finds a song in a list file and writes its request record to dat_file.txt.
 * append_request adds that record to the end of the queue, then sends "newin" to the player and
 * shows a message. read_queue and queue_bytes read the file, and write_queue replaces it whole.
 * Each call opens the file again, so nothing is cached between calls.
 */
#include "queue/request_queue.h"

#include "main_menu/msg.h"
#include "player_link/playerlink.h"
#include "roomdesk_func.h"

#include "text/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    // QSaveFile renames its temporary file only on commit, so a failed or short write keeps the
    // old dat_file.txt, and the song found is then not returned either.
    if (!result.open(QIODevice::WriteOnly) || result.write(record) != record.size() || !result.commit())
        return std::nullopt;
    return song;
}

bool append_request(const listfile::ListRecord &song)
{
    const QByteArray line = listfile::request_record(song);
    QFile queue(queue_file_path());
    // The out folder is made when it is missing, so the first request can create the queue file.
    QDir().mkpath(QFileInfo(queue).absolutePath());
    if (!queue.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // One write of the whole line: the player never sees half a record.
    const bool written = queue.write(line) == line.size() && queue.flush();
    queue.close();
    // After a failed write no "newin" is sent and no message is shown.
    if (!written)
        return false;

    send_player_cmd(QStringLiteral("newin"));
    msg::show_message(gbk::to_unicode(song.title) + QStringLiteral("\n 加入排队完毕"));
    return true;
}

QByteArray queue_bytes()
{
    QFile file(queue_file_path());
    // A missing or unopenable file gives empty bytes, which read_queue parses as an empty queue.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<ListRecordFields> read_queue(QByteArray *bytes)
{
    // One reading: the records are those of exactly the bytes handed back.
    QList<ListRecordFields> records;
    const QByteArray content = queue_bytes();
    // Each record is split into three fields.
    list_access().parse_records(content, 3, &records);
    if (bytes)
        *bytes = content;
    return records;
}

bool write_queue(const QList<ListRecordFields> &records, const QByteArray &tail)
{
    QByteArray bytes;
    for (const ListRecordFields &r : records)
        bytes += list_access().format_record(r);
    bytes += tail;
    QSaveFile file(queue_file_path());
    QDir().mkpath(QFileInfo(file.fileName()).absolutePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        // The temporary file is discarded, so the old queue file stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace ktv::desk
