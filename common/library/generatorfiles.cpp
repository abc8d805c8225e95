// Writing the generator's list files: each file whole, straight from the
// rows in memory.

#include "library/generatorlibrary.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace ktv::library {

bool Generator::Library::holds_records(int fd, const quint32 *list, size_t n) const
{
    // Not zeroed: thousands of singer lists are compared in one run.
    constexpr size_t chunk = 256 * 1024;
    const std::unique_ptr<char[]> buffer(new char[chunk]);
    size_t k = 0;          // record being compared
    size_t in_record = 0;  // bytes of it already compared
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return k == n;
        size_t at = 0;
        while (at < size_t(got)) {
            if (k == n)
                return false;  // the file is longer
            const Row &r = rows[list[k]];
            const size_t take = std::min(size_t(r.record_len) - in_record, size_t(got) - at);
            if (std::memcmp(buffer.get() + at, arena.data() + r.record + in_record, take) != 0)
                return false;
            at += take;
            in_record += take;
            if (in_record == r.record_len) {
                ++k;
                in_record = 0;
            }
        }
    }
}

bool Generator::Library::write_list(const QString &path, const quint32 *list, size_t n, QString *error) const
{
    const QByteArray native = QFile::encodeName(path);
    off_t total = 0;
    for (size_t k = 0; k < n; ++k)
        total += off_t(rows[list[k]].record_len);
    // An existing file is written over from its start and then cut to its new
    // length, never truncated to nothing first.
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EACCES)  // may be written but not read: written whole
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("写不进文件 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        st = {};
    if (S_ISREG(st.st_mode) && st.st_size == total && total > 0) {
        if (holds_records(fd, list, n)) {
            ::close(fd);
            return true;
        }
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            const int why = errno;
            ::close(fd);
            *error = QStringLiteral("写不进文件 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(why)));
            return false;
        }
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
    // A regular file longer than the new bytes loses its tail (a pipe or device cannot be cut).
    if (ok && S_ISREG(st.st_mode) && st.st_size > total)
        ok = ::ftruncate(fd, total) == 0;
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
