/*
 * Reads, opens or checks files that must be regular files, and refuses folders, pipes, devices and
 * sockets before a byte is read. open_checked opens the path without blocking, checks the open
 * descriptor with fstat, and keeps the descriptor only for a regular file. read_regular_file and
 * open_regular_file build on open_checked, while check_regular_file only runs stat on the path.
 * Each reports a ReadFailure and, through an optional reason pointer, a sentence naming the file;
 * failure_of_errno sorts ENOENT and ENOTDIR into Missing and every other errno into Unreadable.
 */
#include "platform/regularfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace ktv::platform {
namespace {

QString errno_text(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

ReadFailure failure_of_errno(int err)
{
    // ENOTDIR counts as missing because a path whose folder part is a file names nothing.
    return err == ENOENT || err == ENOTDIR ? ReadFailure::Missing : ReadFailure::Unreadable;
}

void say(QString *reason, const QString &text)
{
    // The reason pointer is optional; with null the text is dropped.
    if (reason)
        *reason = text;
}

QString not_regular_text(const QString &path, mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("%1 is a folder, not a file").arg(path);
    return QStringLiteral("%1 is not a regular file (a pipe, device or socket)").arg(path);
}

/**
 * Opens without blocking (a pipe with no writer would otherwise hold the
 * open) and keeps the descriptor only for a regular file. -1 on failure.
 */
int open_checked(const QString &path, struct stat *st, ReadFailure *failure, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOCTTY keeps a terminal under the name from becoming the controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of started programs.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        *failure = failure_of_errno(err);
        say(reason, *failure == ReadFailure::Missing ? QStringLiteral("%1 does not exist").arg(path)
                                                     : QStringLiteral("cannot read %1: %2").arg(path, errno_text(err)));
        return -1;
    }
    // The check uses fstat on the descriptor rather than stat on the path, so the type checked is
    // that of the very file opened, even if the name is replaced meanwhile.
    if (::fstat(fd, st) != 0) {
        const int err = errno;
        ::close(fd);
        *failure = ReadFailure::Unreadable;
        say(reason, QStringLiteral("cannot read %1: %2").arg(path, errno_text(err)));
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        ::close(fd);
        *failure = ReadFailure::NotRegular;
        say(reason, not_regular_text(path, st->st_mode));
        return -1;
    }
    // Reads of a regular file never block; the flag is dropped for callers that keep the descriptor.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *failure = ReadFailure::None;
    return fd;
}

}  // namespace

QString too_large_text(const QString &native_file, qint64 max_bytes)
{
    // For example, 8388608 divides by 1048576 and gives "8 MB", while 1000000 gives "1000000
    // bytes".
    const QString bound = max_bytes % (1 << 20) == 0 ? QStringLiteral("%1 MB").arg(max_bytes >> 20)
                                                     : QStringLiteral("%1 bytes").arg(max_bytes);
    return QStringLiteral("%1 is larger than %2: too large to be read").arg(native_file, bound);
}

std::optional<QByteArray> read_regular_file(const QString &native_file, FileStamp *stamp, ReadFailure *failure,
                                            QString *reason, qint64 max_bytes)
{
    ReadFailure local = ReadFailure::None;
    // why refers either to the caller's failure or to a local value, so every path below can set
    // it the same way.
    ReadFailure &why = failure ? *failure : local;
    struct stat st {};
    const int fd = open_checked(native_file, &st, &why, reason);
    if (fd < 0)
        return std::nullopt;
    if (max_bytes != no_size_bound && st.st_size > max_bytes) {
        ::close(fd);
        why = ReadFailure::TooLarge;
        say(reason, too_large_text(native_file, max_bytes));
        return std::nullopt;
    }
    // Even with no bound, a size beyond half the largest qsizetype is refused as TooLarge before
    // the buffer is allocated.
    if (st.st_size > std::numeric_limits<qsizetype>::max() / 2) {
        ::close(fd);
        why = ReadFailure::TooLarge;
        say(reason, QStringLiteral("%1 is too large").arg(native_file));
        return std::nullopt;
    }
    if (stamp)
        *stamp = stamp_of(st);
    // The file as long as it was when opened: a writer appending meanwhile
    // cannot keep the reader going, and a cut-short file gives what is there.
    QByteArray out(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype used = 0;
    while (used < out.size()) {
        const ssize_t n = ::read(fd, out.data() + used, size_t(out.size() - used));
        // A read cut short by a signal is retried without counting as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            why = ReadFailure::Unreadable;
            say(reason, QStringLiteral("cannot read %1: %2").arg(native_file, errno_text(err)));
            return std::nullopt;
        }
        // End of file before the stat size means the file shrank, so the loop stops with what was
        // read.
        if (n == 0)
            break;
        used += n;
    }
    ::close(fd);
    // Truncating drops the unfilled tail: a file of 100 bytes at open that yields only 60 returns
    // those 60.
    out.truncate(used);
    return out;
}

bool open_regular_file(QFile &file, QString *reason)
{
    ReadFailure failure = ReadFailure::None;
    struct stat st {};
    const int fd = open_checked(file.fileName(), &st, &failure, reason);
    if (fd < 0)
        return false;
    // With AutoCloseHandle, QFile owns the descriptor once open succeeds; on failure it is still
    // ours and is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        say(reason, QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        return false;
    }
    return true;
}

ReadFailure check_regular_file(const QString &native_file, QString *reason, qint64 max_bytes)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(native_file);
    // stat follows symbolic links, and no pipe or device is ever opened here.
    if (::stat(name.constData(), &st) != 0) {
        const int err = errno;
        const ReadFailure failure = failure_of_errno(err);
        say(reason, failure == ReadFailure::Missing ? QStringLiteral("%1 does not exist").arg(native_file)
                                                    : QStringLiteral("cannot read %1: %2").arg(native_file, errno_text(err)));
        return failure;
    }
    if (!S_ISREG(st.st_mode)) {
        say(reason, not_regular_text(native_file, st.st_mode));
        return ReadFailure::NotRegular;
    }
    if (max_bytes != no_size_bound && st.st_size > max_bytes) {
        say(reason, too_large_text(native_file, max_bytes));
        return ReadFailure::TooLarge;
    }
    return ReadFailure::None;
}

}  // namespace ktv::platform
