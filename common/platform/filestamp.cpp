/*
 * Turns stat results into FileStamps, by path or by open descriptor, and refuses anything but a
 * regular file; settled() compares a stamp's last change with a now_ns() reading, both in
 * wall-clock nanoseconds.
 */
#include "platform/filestamp.h"

#include <QFile>

#include <sys/stat.h>

#include <ctime>

namespace ktv::platform {

FileStamp stamp_of(const struct stat &st)
{
    FileStamp stamp;
    stamp.size = qint64(st.st_size);
    stamp.mtime_ns = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctime_ns = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.inode = quint64(st.st_ino);
    stamp.device = quint64(st.st_dev);
    return stamp;
}

bool stamp_file(const QString &native_file, FileStamp *stamp)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(native_file);
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *stamp = stamp_of(st);
    return true;
}

bool stamp_open_file(int fd, FileStamp *stamp)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *stamp = stamp_of(st);
    return true;
}

qint64 now_ns()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool settled(const FileStamp &stamp, qint64 at_ns, qint64 window_ns)
{
    // A stamp dated after at_ns gives a negative difference and so never counts as settled;
    // changed at 100, asked at 150 with window 100, the gap of 50 falls short.
    return at_ns - stamp.changed_ns() >= window_ns;
}

}  // namespace ktv::platform
