/*
 * Replaces a file whole through a temporary file in the same folder. open() resolves a symbolic
 * link to its target, creates a uniquely named temporary file exclusively, and gives it the old
 * file's owner and mode before any byte is written. write() appends and retries short writes, and
 * commit() syncs, closes and renames the temporary file over the target, then syncs the folder.
 * Every failure goes through fail(), which records the message and calls cancel() to close and
 * unlink the temporary file; the destructor also cancels, so an uncommitted writer leaves the old
 * file as it was.
 */
#include "platform/safewrite.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ktv::platform {
namespace {

QString errno_text(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

/** The file a write of \a path replaces: the target of a symbolic link, else the path itself. */
QByteArray replaced_file(const QByteArray &path)
{
    struct stat st {};
    // lstat sees the link itself, so only a link is resolved; when realpath fails, as for a link
    // leading nowhere, the path itself is returned and the rename replaces the link.
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.constData(), resolved))
            return QByteArray(resolved);
    }
    return path;
}

// One counter serves every writer in the process; together with the pid it keeps temporary names
// apart across threads and processes.
std::atomic<unsigned> temp_counter{0};

}  // namespace

SafeWrite::SafeWrite(QString native_file, FileAccess access)
    : m_file(std::move(native_file)), m_access(access)
{
}

SafeWrite::~SafeWrite()
{
    cancel();
}

bool SafeWrite::fail(const QString &what, int err)
{
    m_failed = true;
    // For example, what "cannot give it its owner: " is followed by the errno text.
    m_error = QStringLiteral("cannot write %1: %2%3").arg(m_file, what, err ? errno_text(err) : QString());
    cancel();
    return false;
}

bool SafeWrite::open()
{
    // Calling open() again drops any earlier temporary file first.
    cancel();
    m_failed = false;
    m_error.clear();
    m_target = replaced_file(QFile::encodeName(m_file));
    const qsizetype slash = m_target.lastIndexOf('/');
    // qMax keeps "/" as the folder for a file at the root: "/x" has slash 0, and left(1) gives
    // "/".
    const QByteArray dir = slash < 0 ? QByteArray(".") : m_target.left(qMax<qsizetype>(slash, 1));
    const QByteArray base = slash < 0 ? m_target : m_target.mid(slash + 1);

    struct stat old {};
    // Only an existing regular file lends its owner and mode.
    const bool exists = ::stat(m_target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t create_mode = m_access == FileAccess::OwnerOnly ? 0600 : 0666;
    // Up to 100 names are tried: EEXIST moves on to the next counter value, and any other error
    // fails at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temp = dir + "/." + base + ".tmp-" + QByteArray::number(qint64(::getpid())) + '-'
            + QByteArray::number(temp_counter.fetch_add(1));
        // O_EXCL and O_NOFOLLOW never open an existing file or a link already under the temporary
        // name.
        m_fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, create_mode);
        if (m_fd >= 0) {
            m_temp = temp;
            break;
        }
        if (errno != EEXIST)
            return fail(QString(), errno);
    }
    if (m_fd < 0)
        return fail(QStringLiteral("no free name for a temporary file"), 0);

    // The new file gets the old one's owner and permissions (or owner-only ones),
    // set before any byte is written, so it is never readable by more people.
    if (exists && ::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)
        && ::fchown(m_fd, old.st_uid, old.st_gid) != 0)
        return fail(QStringLiteral("cannot give it its owner: "), errno);
    if (m_access == FileAccess::OwnerOnly) {
        if (::fchmod(m_fd, 0600) != 0)
            return fail(QString(), errno);
    } else if (exists && ::fchmod(m_fd, old.st_mode & 07777) != 0) {
        return fail(QString(), errno);
    }
    return true;
}

bool SafeWrite::write(QByteArrayView bytes)
{
    if (m_failed || m_fd < 0)
        return false;
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(QString(), errno);
        // A zero-byte write is taken as a full disk, so the loop cannot spin.
        if (n == 0)
            return fail(QString(), ENOSPC);
        p += n;
        left -= n;
    }
    return true;
}

bool SafeWrite::commit()
{
    if (m_failed || m_fd < 0)
        return false;
    if (::fsync(m_fd) != 0)
        return fail(QString(), errno);
    const int fd = m_fd;
    // m_fd is cleared before close, so the cancel() inside fail() does not close the descriptor a
    // second time.
    m_fd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(m_temp.constData());
        m_temp.clear();
        return fail(QString(), err);
    }
    // A rename within one folder puts the new file in place in a single step, so readers see
    // either the old file or the new one.
    if (::rename(m_temp.constData(), m_target.constData()) != 0) {
        const int err = errno;
        ::unlink(m_temp.constData());
        m_temp.clear();
        return fail(QString(), err);
    }
    m_temp.clear();
    // The rename itself reaches the disk with the folder.
    const qsizetype slash = m_target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : m_target.left(qMax<qsizetype>(slash, 1));
    const int dir_fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed folder sync is ignored; the rename has already happened.
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

void SafeWrite::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
}

bool write_whole_file(const QString &native_file, QByteArrayView bytes, QString *error, FileAccess access)
{
    SafeWrite out(native_file, access);
    const bool ok = out.open() && out.write(bytes) && out.commit();
    if (!ok && error)
        *error = out.error();
    return ok;
}

}  // namespace ktv::platform
