/*
 * Takes an exclusive flock on a regular file, waiting while another process holds it until wait_ms
 * has passed, and keeps the descriptor open for as long as the lock should last. lock() first
 * gives up any earlier lock and leaves a message in m_error on each failure. After locking it
 * checks that the path still names the locked file, and starts over, up to 100 times, when it was
 * replaced.
 */
#include "platform/filelock.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace ktv::platform {
namespace {

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

void pause_ms(int ms)
{
    // Splits milliseconds into seconds and nanoseconds: 1500 gives {1, 500000000}.
    struct timespec t {ms / 1000, long(ms % 1000) * 1000000L};
    // nanosleep writes the time left back into t, so a signal only shortens the pause by what was
    // slept.
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // lets the lock go
}

FileLock::Result FileLock::lock(const QString &native_file, Open how, int wait_ms)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_error.clear();
    const QByteArray path = QFile::encodeName(native_file);
    QElapsedTimer clock;
    clock.start();
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool writable = true;
        // O_NONBLOCK keeps the open from hanging on a FIFO at the path, which the regular-file
        // test below then rejects.
        int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK | (how == Open::Create ? O_CREAT : 0), 0644);
        // A read lock falls back to a read-only descriptor when writing is refused; m_writable
        // records this.
        if (fd < 0 && how == Open::Read && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            writable = false;
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        }
        if (fd < 0) {
            if (errno == ENOENT && how != Open::Create)
                return Result::Missing;
            m_error = QStringLiteral("cannot open %1: %2").arg(native_file, reason(errno));
            return Result::CannotOpen;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            m_error = QStringLiteral("cannot read %1: not a regular file").arg(native_file);
            ::close(fd);
            return Result::CannotOpen;
        }
        // Waits a bounded time: short pauses, a little longer each time.
        int pause = 1;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                m_error = QStringLiteral("cannot lock %1: %2").arg(native_file, reason(errno));
                ::close(fd);
                return Result::CannotOpen;
            }
            // The clock started before the first attempt, so wait_ms bounds all attempts together.
            const qint64 left = wait_ms - clock.elapsed();
            if (left <= 0) {
                m_error = QStringLiteral("%1 stayed locked by another program for %2 ms").arg(native_file).arg(wait_ms);
                ::close(fd);
                return Result::TimedOut;
            }
            pause_ms(int(qMin<qint64>(pause, left)));
            // Pauses grow 1, 2, 4, 8, then stay at 16 ms.
            pause = qMin(pause * 2, 16);
        }
        // Replaced while we waited: the file at the path now is the one to lock.
        struct stat now {};
        if (::stat(path.constData(), &now) == 0 && now.st_ino == opened.st_ino && now.st_dev == opened.st_dev) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            m_fd = fd;
            m_writable = writable;
            return Result::Locked;
        }
        ::close(fd);
    }
    m_error = QStringLiteral("%1 kept being replaced").arg(native_file);
    return Result::CannotOpen;
}

}  // namespace ktv::platform
