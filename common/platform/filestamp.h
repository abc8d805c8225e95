#pragma once

#include <QString>
#include <QtGlobal>

struct stat;

namespace ktv::platform {

/** Identity of a file's content as the file system sees it. */
struct FileStamp
{
    qint64 size = -1;
    qint64 mtime_ns = 0;
    qint64 ctime_ns = 0;  ///< status change: set to "now" by every write, rename or time change
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const FileStamp &) const = default;

    /** The last moment the file or its status changed. */
    qint64 changed_ns() const { return qMax(mtime_ns, ctime_ns); }
};

FileStamp stamp_of(const struct stat &st);
/** The stamp of a regular file; false when it does not exist or is no regular file. */
bool stamp_file(const QString &native_file, FileStamp *stamp);
/** The stamp of an open regular file; false for anything else. */
bool stamp_open_file(int fd, FileStamp *stamp);

/** The wall clock in nanoseconds, the clock file times are kept in. */
qint64 now_ns();

/**
 * True when the file last changed at least \a window_ns before \a at_ns: a
 * later change is then bound to give it another stamp. A file changed within
 * the window (or dated in the future) may change again unseen, within the
 * file system's time resolution, so what was read of it is not to be trusted
 * on its stamp alone.
 */
bool settled(const FileStamp &stamp, qint64 at_ns, qint64 window_ns);

}  // namespace ktv::platform
