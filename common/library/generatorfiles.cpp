// Writing the generator's list files: each file whole, straight from the
// rows in memory.

#include "library/generatorlibrary.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ktv::library {

bool Generator::Library::write_list(const QString &path, const quint32 *list, size_t n, QString *error) const
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("写不进文件 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    constexpr size_t batch = 1024;  // IOV_MAX on Linux
    iovec iov[batch];
    size_t k = 0;
    bool ok = true;
    while (ok && k < n) {
        size_t count = 0;
        size_t bytes = 0;
        for (; count < batch && k < n; ++count, ++k) {
            const Row &r = rows[list[k]];
            // Neighbouring records of one row order are often neighbours in the arena too.
            if (count > 0 && static_cast<const char *>(iov[count - 1].iov_base) + iov[count - 1].iov_len
                                 == arena.data() + r.record) {
                iov[count - 1].iov_len += r.record_len;
                --count;
            } else {
                iov[count].iov_base = const_cast<char *>(arena.data() + r.record);
                iov[count].iov_len = r.record_len;
            }
            bytes += r.record_len;
        }
        ok = write_gathered(fd, iov, count, bytes);
    }
    const int write_errno = ok ? 0 : errno;
    if (::close(fd) != 0 || !ok) {
        const int why = ok ? errno : write_errno;
        *error = QStringLiteral("写不进文件 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(why)));
        return false;
    }
    return true;
}

bool Generator::Library::write_gathered(int fd, iovec *iov, size_t count, size_t bytes)
{
    while (bytes > 0) {
        const ssize_t w = ::writev(fd, iov, int(count));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        bytes -= size_t(w);
        size_t done = size_t(w);
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char *>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
    return true;
}

}  // namespace ktv::library
