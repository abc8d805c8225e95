#include "platform/filelock.h"

#include <QFile>

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ktv::platform {

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // lets the lock go
}

bool FileLock::lock(const QString &native_file, Open how, QString *error)
{
    const QByteArray path = QFile::encodeName(native_file);
    const int flags = how == Open::Existing ? O_RDONLY : O_WRONLY | O_APPEND | O_CREAT;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.constData(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0) {
            if (error)
                *error = errno == ENOENT && how == Open::Existing
                    ? QString()
                    : QStringLiteral("cannot open %1: %2").arg(native_file, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        struct stat opened {};
        struct stat now {};
        int rc;
        while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            if (error)
                *error = QStringLiteral("cannot lock %1").arg(native_file);
            ::close(fd);
            return false;
        }
        // Replaced while we waited: the file at the path now is the one to lock.
        if (::stat(path.constData(), &now) == 0 && now.st_ino == opened.st_ino && now.st_dev == opened.st_dev) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
    if (error)
        *error = QStringLiteral("%1 kept being replaced").arg(native_file);
    return false;
}

}  // namespace ktv::platform
