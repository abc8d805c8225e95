/*
 * Holds an exclusive flock on a folder through an open directory descriptor. try_lock first lets
 * go of any lock this object held, then tries once without blocking. Closing the descriptor, in
 * release or on destruction, ends the lock.
 */
#include "platform/folderlock.h"

#include <QFile>

#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ktv::platform {

FolderLock::~FolderLock()
{
    release();
}

void FolderLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);  // lets the lock go
    m_fd = -1;
}

bool FolderLock::try_lock(const QString &dir, QString *error)
{
    release();
    if (error)
        error->clear();
    const QByteArray path = QFile::encodeName(dir);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int rc;
    // Retries only when a signal interrupted the call.
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int e = errno;
        ::close(fd);
        // Another holder (EWOULDBLOCK) leaves error empty, so callers can tell it apart from a
        // real failure.
        if (error && e != EWOULDBLOCK)
            *error = QStringLiteral("cannot lock %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(e)));
        return false;
    }
    m_fd = fd;
    return true;
}

}  // namespace ktv::platform
