#include "queuefile.h"

#include "listfile/listrecord.h"
#include "platform/filelock.h"

#include <QFile>
#include <QList>
#include <QSaveFile>


namespace ktv::player {
namespace {

QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** Fields of one line; a line of blanks holds none. */
QList<QByteArray> line_fields(QByteArrayView line)
{
    QList<QByteArray> fields;
    listfile::FieldReader reader(line);
    QByteArrayView field;
    while (fields.size() < listfile::request_fields && reader.next(field))
        fields.append(field.toByteArray());
    return fields;
}

/** The lines of \a data, each with its line end, the last one possibly without. */
QList<QByteArrayView> split_lines(QByteArrayView data)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        end = end < 0 ? data.size() : end + 1;
        lines.append(data.sliced(start, end - start));
        start = end;
    }
    return lines;
}

/** \a data without the first line whose first field is \a file; nullopt when none is. */
std::optional<QByteArray> without_record(const QByteArray &data, const QByteArray &file)
{
    QByteArray out;
    out.reserve(data.size());
    bool removed = false;
    for (QByteArrayView line : split_lines(data)) {
        if (!removed) {
            const QList<QByteArray> fields = line_fields(line);
            if (!fields.isEmpty() && fields.first() == file) {
                removed = true;
                continue;
            }
        }
        out.append(line);
    }
    if (!removed)
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<QueueRecord> read_queue_record(const QString &native_file, int index)
{
    const QByteArray data = read_all(native_file);
    int seen = 0;
    for (QByteArrayView line : split_lines(data)) {
        const QList<QByteArray> fields = line_fields(line);
        if (fields.isEmpty())
            continue;
        if (seen++ < index)
            continue;
        QueueRecord record;
        record.file = fields.value(0);
        record.channel = fields.value(1);
        record.title = fields.value(2);
        return record;
    }
    return std::nullopt;
}

bool remove_queue_record(const QString &native_file, const QByteArray &file, QString *error)
{
    QString scratch;
    QString *err = error ? error : &scratch;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Locked until the new file is in place: the console's appends wait and
        // then go to the new file. Held open across the rename: an append of a
        // program that does not lock and still reaches the old file afterwards
        // shows up here and is carried over.
        platform::FileLock lock;
        if (!lock.lock(native_file, platform::FileLock::Open::Existing, err))
            return err->isEmpty();  // no queue file: nothing to remove
        QFile old;
        if (!old.open(lock.fd(), QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            *err = QStringLiteral("cannot read %1: %2").arg(native_file, old.errorString());
            return false;
        }
        const QByteArray before = old.readAll();
        const std::optional<QByteArray> rest = without_record(before, file);
        if (!rest)
            return true;

        QSaveFile out(native_file);
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly) || out.write(*rest) != rest->size()) {
            *err = QStringLiteral("cannot write %1: %2").arg(native_file, out.errorString());
            out.cancelWriting();
            return false;
        }
        // The console appended meanwhile: start again from what is there now.
        if (read_all(native_file) != before) {
            out.cancelWriting();
            continue;
        }
        if (!out.commit()) {
            *err = QStringLiteral("cannot replace %1: %2").arg(native_file, out.errorString());
            return false;
        }
        const QByteArray late = old.readAll();
        if (!late.isEmpty()) {
            QFile now(native_file);
            if (now.open(QIODevice::WriteOnly | QIODevice::Append))
                now.write(late);
        }
        return true;
    }
    *err = QStringLiteral("%1 kept changing").arg(native_file);
    return false;
}

}  // namespace ktv::player
