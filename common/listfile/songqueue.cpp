#include "listfile/songqueue.h"

#include "listfile/listaccess.h"
#include "platform/filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ktv::listfile {
namespace {

using platform::FileLock;

/**
 * The unit a write is carried out in whole or not at all when the writer is
 * killed: the kernel copies a write page by page and stops between pages
 * only. A record blanked within one such block is gone or whole, never half.
 */
constexpr qint64 block = 4096;

QString why(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QueueOutcome outcome(QueueResult result, const QString &reason = {})
{
    return QueueOutcome{result, reason};
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

/** Reads \a size bytes at \a offset; false on a read error. Fewer bytes at the file's end. */
bool read_at(int fd, qint64 offset, qint64 size, QByteArray *out)
{
    out->resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out->data() + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    out->resize(done);
    return true;
}

/** Reads from \a offset to the end of the file. */
bool read_rest(int fd, qint64 offset, QByteArray *out)
{
    out->clear();
    QByteArray chunk;
    for (;;) {
        if (!read_at(fd, offset + out->size(), 1 << 20, &chunk))
            return false;
        if (chunk.isEmpty())
            return true;
        out->append(chunk);
    }
}

bool write_all(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

bool pwrite_all(int fd, QByteArrayView bytes, qint64 offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

/**
 * Puts \a bytes in place of \a path through a temporary file in the same
 * folder: every write, the sync and the close are checked before the rename,
 * and on any failure the temporary file goes and the old file stays.
 * \a mode is the new file's permission bits.
 */
bool replace_file(const QString &path, QByteArrayView bytes, mode_t mode, QString *error)
{
    const QFileInfo info(path);
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                        + QStringLiteral(".new-XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot write beside %1: %2").arg(path, why(errno));
        return false;
    }
    const char *step = nullptr;
    if (!write_all(fd, bytes))
        step = "write";
    else if (::fchmod(fd, mode) != 0)
        step = "set the permissions of";
    else if (::fsync(fd) != 0)
        step = "sync";
    const int err = errno;
    if (::close(fd) != 0 && !step) {
        step = "close";
    }
    if (!step && std::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        step = "replace";
    if (step) {
        *error = QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(step), path, why(step[0] == 'c' ? errno : err));
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// ----------------------------------------------------------------- blanking in place

/**
 * A record that crosses a block boundary cannot be blanked by one write that
 * a kill leaves whole. Such a blanking is announced first in "<queue>.cut"
 * (the file's inode and the record's offset in the first line, then the
 * record's bytes); whoever takes the lock next finishes it.
 */
QString cut_path(const QString &path)
{
    return path + QStringLiteral(".cut");
}

bool write_cut(const QString &path, ino_t inode, qint64 offset, QByteArrayView record, QString *error)
{
    const QByteArray bytes = QByteArray::number(qulonglong(inode)) + ' ' + QByteArray::number(offset) + '\n'
        + record.toByteArray();
    return replace_file(cut_path(path), bytes, 0644, error);
}

/** Overwrites [offset, offset + size) with blanks and syncs. */
bool blank_at(int fd, qint64 offset, qint64 size)
{
    const QByteArray blanks(size, ' ');
    return pwrite_all(fd, blanks, offset) && ::fdatasync(fd) == 0;
}

/** Finishes a blanking a killed program left unfinished (see write_cut). */
bool finish_cut(const QString &path, const FileLock &lock, QString *error)
{
    const QByteArray cut = QFile::encodeName(cut_path(path));
    struct stat st {};
    if (::stat(cut.constData(), &st) != 0)
        return true;  // the usual case: nothing left over
    if (!lock.writable())
        return true;  // only a writer can finish it; a reader sees the record or its blanks
    QFile f(cut_path(path));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    const QByteArray all = f.readAll();
    f.close();
    const qsizetype nl = all.indexOf('\n');
    const QList<QByteArray> head = all.left(qMax<qsizetype>(nl, 0)).split(' ');
    const QByteArray record = nl < 0 ? QByteArray() : all.mid(nl + 1);
    struct stat queue {};
    bool inode_ok = false;
    bool offset_ok = false;
    const qulonglong inode = head.value(0).toULongLong(&inode_ok);
    const qint64 offset = head.value(1).toLongLong(&offset_ok);
    if (nl > 0 && inode_ok && offset_ok && ::fstat(lock.fd(), &queue) == 0 && queue.st_ino == inode
        && offset >= 0 && offset + record.size() <= queue.st_size && !record.isEmpty()) {
        QByteArray now;
        if (!read_at(lock.fd(), offset, record.size(), &now)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, why(errno));
            return false;
        }
        // Each byte is the record's or already a blank: the blanking was cut short here.
        bool ours = now.size() == record.size();
        for (qsizetype i = 0; ours && i < now.size(); ++i)
            ours = now[i] == record[i] || now[i] == ' ';
        if (ours && now != QByteArray(record.size(), ' ') && !blank_at(lock.fd(), offset, record.size())) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, why(errno));
            return false;
        }
    }
    ::unlink(cut.constData());
    return true;
}

/**
 * Where a process last knew the queue's first record to start: every byte
 * before it is a blank or a line end. Kept per file (device and inode), so
 * a long run of blanked records at the top is not read again at each song.
 */
struct TopHint
{
    dev_t device = 0;
    ino_t inode = 0;
    qint64 offset = 0;
};

QMutex g_hint_lock;
QHash<QString, TopHint> g_hints;

/**
 * The offset to start looking at in the file \a fd: the hint when it still
 * describes this file, else 0. A line the player blanked ends with a blank
 * before its line end, which no writer of records leaves there, so a hint
 * pointing anywhere else (a file rewritten meanwhile) is not taken. This
 * rests on the file being only appended to or replaced by a rename, as both
 * programs do; a program that truncated and rewrote it in place could leave
 * such bytes at the hinted place and hide records above it from this process.
 */
qint64 top_offset(const QString &path, int fd, const struct stat &st)
{
    TopHint hint;
    {
        QMutexLocker guard(&g_hint_lock);
        hint = g_hints.value(path);
    }
    if (hint.offset < 2 || hint.device != st.st_dev || hint.inode != st.st_ino || hint.offset > st.st_size)
        return 0;
    QByteArray before;
    if (!read_at(fd, hint.offset - qMin<qint64>(hint.offset, 3), qMin<qint64>(hint.offset, 3), &before))
        return 0;
    if (!before.endsWith('\n'))
        return 0;
    before.chop(1);
    if (before.endsWith('\r'))
        before.chop(1);
    return !before.isEmpty() && is_blank(before.back()) ? hint.offset : 0;
}

void set_top(const QString &path, const struct stat &st, qint64 offset)
{
    QMutexLocker guard(&g_hint_lock);
    g_hints.insert(path, TopHint{st.st_dev, st.st_ino, offset});
}

/** Reads a file line by line from an offset, a chunk at a time. */
class LineScanner
{
public:
    LineScanner(int fd, qint64 offset) : m_fd(fd), m_base(offset) {}

    /** The next line (with its line end); false at the end or on a read error (failed() tells). */
    bool next(qint64 *start, QByteArrayView *line)
    {
        for (;;) {
            const qsizetype nl = m_buffer.indexOf('\n', m_at);
            if (nl >= 0 || m_eof) {
                const qsizetype end = nl >= 0 ? nl + 1 : m_buffer.size();
                if (end == m_at)
                    return false;
                *start = m_base + m_at;
                *line = QByteArrayView(m_buffer).sliced(m_at, end - m_at);
                m_at = end;
                return true;
            }
            // Keep the unfinished line, read the next chunk after it.
            m_base += m_at;
            m_buffer.remove(0, m_at);
            m_at = 0;
            QByteArray chunk;
            if (!read_at(m_fd, m_base + m_buffer.size(), 64 * 1024, &chunk)) {
                m_failed = true;
                return false;
            }
            if (chunk.isEmpty())
                m_eof = true;
            m_buffer.append(chunk);
        }
    }
    bool failed() const { return m_failed; }

private:
    int m_fd;
    qint64 m_base;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_eof = false;
    bool m_failed = false;
};

/** The length of \a line without its line end. */
qsizetype without_line_end(QByteArrayView line)
{
    qsizetype n = line.size();
    if (n > 0 && line[n - 1] == '\n')
        --n;
    if (n > 0 && line[n - 1] == '\r')
        --n;
    return n;
}

}  // namespace

QList<QByteArray> queue_line_fields(QByteArrayView line)
{
    QList<QByteArray> fields;
    FieldReader reader(line);
    QByteArrayView field;
    while (fields.size() < request_fields && reader.next(field))
        fields.append(field.toByteArray());
    return fields;
}

SongQueue::SongQueue(QString native_file, int wait_ms) : m_path(std::move(native_file)), m_wait_ms(wait_ms)
{
}

namespace {

/**
 * Locks the queue file and finishes a blanking a killed program left; the
 * outcome is Done when \a lock holds the file (or NoMatch when it is absent).
 */
QueueOutcome take(const QString &path, FileLock::Open how, int wait_ms, FileLock *lock)
{
    switch (lock->lock(path, how, wait_ms)) {
    case FileLock::Result::Locked:
        break;
    case FileLock::Result::Missing:
        return outcome(QueueResult::NoMatch);
    case FileLock::Result::TimedOut:
        return outcome(QueueResult::LockTimedOut, lock->error());
    case FileLock::Result::CannotOpen:
        // A file that is there but cannot be opened is unreadable; one that cannot be made is a failed write.
        {
            struct stat st {};
            const bool there = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
            return outcome(how == FileLock::Open::Create && !there ? QueueResult::WriteFailed : QueueResult::Unreadable,
                           lock->error());
        }
    }
    QString error;
    if (!finish_cut(path, *lock, &error))
        return outcome(QueueResult::WriteFailed, error);
    return outcome(QueueResult::Done);
}

/** Replaces the locked file with \a bytes; bytes that reach the old file past \a read_size meanwhile follow. */
QueueOutcome replace_locked(const QString &path, const FileLock &lock, QByteArrayView bytes, qint64 read_size)
{
    struct stat st {};
    const mode_t mode = ::fstat(lock.fd(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    QString error;
    if (!replace_file(path, bytes, mode, &error))
        return outcome(QueueResult::WriteFailed, error);
    {
        QMutexLocker guard(&g_hint_lock);
        g_hints.remove(path);  // a new file: where its first record starts is found again
    }
    // A program that does not lock may still have appended to the old file: carried over.
    QByteArray late;
    if (read_size >= 0 && read_rest(lock.fd(), read_size, &late) && !late.isEmpty()) {
        QFile now(path);
        if (now.open(QIODevice::WriteOnly | QIODevice::Append))
            now.write(late);
    }
    return outcome(QueueResult::Done);
}

}  // namespace

QueueOutcome SongQueue::append(QByteArrayView record)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    FileLock lock;
    const QueueOutcome taken = take(m_path, FileLock::Open::Create, m_wait_ms, &lock);
    if (taken.result != QueueResult::Done)
        return taken;
    const off_t end = ::lseek(lock.fd(), 0, SEEK_END);
    // One write of the whole line: a reader never sees half a record.
    if (end < 0 || !write_all(lock.fd(), record)) {
        const int err = errno;
        if (end >= 0)
            (void)!::ftruncate(lock.fd(), end);  // no half record stays
        return outcome(QueueResult::WriteFailed, QStringLiteral("cannot write %1: %2").arg(m_path, why(err)));
    }
    return outcome(QueueResult::Done);
}

QueueOutcome SongQueue::read_bytes(QByteArray *bytes)
{
    bytes->clear();
    FileLock lock;
    const QueueOutcome taken = take(m_path, FileLock::Open::Read, m_wait_ms, &lock);
    if (taken.result == QueueResult::NoMatch)
        return outcome(QueueResult::Done);  // no file: an empty queue
    if (taken.result != QueueResult::Done)
        return taken;
    if (!read_rest(lock.fd(), 0, bytes)) {
        bytes->clear();
        return outcome(QueueResult::Unreadable, QStringLiteral("cannot read %1: %2").arg(m_path, why(errno)));
    }
    return outcome(QueueResult::Done);
}

QueueOutcome SongQueue::read_records(QList<ListRecordFields> *records, QByteArray *bytes)
{
    QByteArray content;
    const QueueOutcome read = read_bytes(&content);
    // One reading: the records are those of exactly the bytes handed back.
    *records = parse_record_fields(content, request_fields);
    if (bytes)
        *bytes = content;
    return read;
}

QueueOutcome SongQueue::record_at(int index, std::optional<QueueRecord> *record)
{
    record->reset();
    FileLock lock;
    const QueueOutcome taken = take(m_path, FileLock::Open::Read, m_wait_ms, &lock);
    if (taken.result == QueueResult::NoMatch)
        return outcome(QueueResult::Done);
    if (taken.result != QueueResult::Done)
        return taken;
    struct stat st {};
    if (::fstat(lock.fd(), &st) != 0)
        return outcome(QueueResult::Unreadable, QStringLiteral("cannot read %1: %2").arg(m_path, why(errno)));
    LineScanner lines(lock.fd(), top_offset(m_path, lock.fd(), st));
    qint64 start = 0;
    QByteArrayView line;
    int seen = 0;
    while (lines.next(&start, &line)) {
        const QList<QByteArray> fields = queue_line_fields(line);
        if (fields.isEmpty() || seen++ < index)
            continue;
        *record = QueueRecord{fields.value(0), fields.value(1), fields.value(2)};
        return outcome(QueueResult::Done);
    }
    if (lines.failed())
        return outcome(QueueResult::Unreadable, QStringLiteral("cannot read %1: %2").arg(m_path, why(errno)));
    return outcome(QueueResult::Done);
}

QueueOutcome SongQueue::rewrite(QByteArrayView bytes)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    FileLock lock;  // held until the new file is in place
    const QueueOutcome taken = take(m_path, FileLock::Open::Create, m_wait_ms, &lock);
    if (taken.result != QueueResult::Done)
        return taken;
    struct stat st {};
    return replace_locked(m_path, lock, bytes, ::fstat(lock.fd(), &st) == 0 ? st.st_size : -1);
}

QueueOutcome SongQueue::rewrite(const QList<ListRecordFields> &records, QByteArrayView tail)
{
    QByteArray bytes;
    for (const ListRecordFields &r : records)
        append_record(bytes, r, UnfitBytes::Drop);
    bytes += tail;
    return rewrite(QByteArrayView(bytes));
}

QueueOutcome SongQueue::remove(QByteArrayView file)
{
    FileLock lock;
    const QueueOutcome taken = take(m_path, FileLock::Open::Write, m_wait_ms, &lock);
    if (taken.result != QueueResult::Done)
        return taken;  // NoMatch: no queue file, nothing to remove
    struct stat st {};
    if (::fstat(lock.fd(), &st) != 0)
        return outcome(QueueResult::Unreadable, QStringLiteral("cannot read %1: %2").arg(m_path, why(errno)));
    const qint64 size = st.st_size;

    // Find the record: from the first record the hint knows of, line by line.
    const qint64 from = size > rewrite_limit ? top_offset(m_path, lock.fd(), st) : 0;
    LineScanner lines(lock.fd(), from);
    qint64 start = 0;
    QByteArrayView line;
    bool on_top = true;  // every line before this one holds no record
    bool found = false;
    while (lines.next(&start, &line)) {
        const QList<QByteArray> fields = queue_line_fields(line);
        if (fields.isEmpty())
            continue;
        if (fields.first() == file) {
            found = true;
            break;
        }
        on_top = false;
    }
    if (lines.failed())
        return outcome(QueueResult::Unreadable, QStringLiteral("cannot read %1: %2").arg(m_path, why(errno)));
    if (!found)
        return outcome(QueueResult::NoMatch);
    const qint64 line_end = start + line.size();
    const qint64 record_size = without_line_end(line);

    // A short queue, or one whose blank top is half of it: written again without them.
    if (size <= rewrite_limit || (on_top && line_end * 2 >= size)) {
        QByteArray kept;
        if (size <= rewrite_limit) {
            QByteArray before;
            if (!read_at(lock.fd(), 0, start, &before) || !read_rest(lock.fd(), line_end, &kept))
                return outcome(QueueResult::Unreadable, QStringLiteral("cannot read %1: %2").arg(m_path, why(errno)));
            kept.prepend(before);
        } else if (!read_rest(lock.fd(), line_end, &kept)) {
            return outcome(QueueResult::Unreadable, QStringLiteral("cannot read %1: %2").arg(m_path, why(errno)));
        }
        return replace_locked(m_path, lock, kept, size);
    }

    // A long queue: the record's bytes become blanks, its line end stays.
    const QByteArrayView record = line.first(record_size);
    const bool one_block = start / block == (start + record_size - 1) / block;
    QString error;
    if (!one_block && !write_cut(m_path, st.st_ino, start, record, &error))
        return outcome(QueueResult::WriteFailed, error);
    if (!blank_at(lock.fd(), start, record_size)) {
        const int err = errno;
        // Part of it may be blanked: the record is put back whole, else the announcement finishes it later.
        QByteArray now;
        (void)pwrite_all(lock.fd(), record, start);
        if (!one_block && read_at(lock.fd(), start, record_size, &now) && now == record)
            ::unlink(QFile::encodeName(cut_path(m_path)).constData());
        return outcome(QueueResult::WriteFailed, QStringLiteral("cannot write %1: %2").arg(m_path, why(err)));
    }
    if (!one_block)
        ::unlink(QFile::encodeName(cut_path(m_path)).constData());
    if (on_top)
        set_top(m_path, st, line_end);
    return outcome(QueueResult::Done);
}

QueueOutcome SongQueue::move_to_top(QByteArrayView file)
{
    FileLock lock;
    const QueueOutcome taken = take(m_path, FileLock::Open::Write, m_wait_ms, &lock);
    if (taken.result != QueueResult::Done)
        return taken;  // NoMatch: no queue file, nothing to move
    QByteArray bytes;
    if (!read_rest(lock.fd(), 0, &bytes))
        return outcome(QueueResult::Unreadable, QStringLiteral("cannot read %1: %2").arg(m_path, why(errno)));
    // Lines of blanks before the record stay where they are; the record goes before the first record.
    qsizetype first_record = -1;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
        const QList<QByteArray> fields = queue_line_fields(line);
        if (!fields.isEmpty()) {
            if (first_record < 0)
                first_record = start;
            if (fields.first() == file) {
                if (start == first_record)
                    return outcome(QueueResult::Done);  // already the next song
                QByteArray moved = line.toByteArray();
                if (!moved.endsWith('\n'))
                    moved += "\r\n";  // the last line without its end gets one
                QByteArray result = bytes.first(first_record);
                result += moved;
                result += QByteArrayView(bytes).sliced(first_record, start - first_record);
                result += QByteArrayView(bytes).sliced(end);
                return replace_locked(m_path, lock, result, bytes.size());
            }
        }
        start = end;
    }
    return outcome(QueueResult::NoMatch);
}

}  // namespace ktv::listfile
