#pragma once

#include <QByteArrayView>
#include <QString>

/**
 * Files replaced whole: settings, welcome words, list indexes, result files.
 * The new bytes go to a temporary file beside the file; every write is
 * checked, the bytes are synced to disk, and only then does the temporary
 * file take the file's place by a rename. A full disk, a file size limit or
 * any other failure on the way leaves the old file as it was, removes the
 * temporary file and says why; nothing is ever half replaced.
 */
namespace ktv::platform {

/** Who may read the file once it is replaced. */
enum class FileAccess {
    Keep,       ///< the old file's permissions; a new file gets the usual ones (the umask's)
    OwnerOnly,  ///< read and write for the owner alone (0600), whatever the old file had
};

/**
 * One replacement: open(), write() any number of times, commit(). A writer
 * destroyed before commit() leaves the old file and no temporary file. A
 * symbolic link under the name is followed: the file it leads to is replaced.
 */
class SafeWrite
{
public:
    explicit SafeWrite(QString native_file, FileAccess access = FileAccess::Keep);
    ~SafeWrite();
    SafeWrite(const SafeWrite &) = delete;
    SafeWrite &operator=(const SafeWrite &) = delete;

    /** Creates the temporary file. False (error() says why) when it cannot be made. */
    bool open();
    /** Appends \a bytes; false after any failed or short write, and for every write after it. */
    bool write(QByteArrayView bytes);
    /** Syncs, closes and renames the temporary file over the file; false when any step fails. */
    bool commit();
    /** Drops the temporary file; the old file stays. */
    void cancel();

    /** Why the last step failed, naming the file; empty while all went well. */
    const QString &error() const { return m_error; }

private:
    bool fail(const QString &what, int err);

    QString m_file;
    FileAccess m_access;
    QByteArray m_target;  ///< the file replaced (a link's target), native bytes
    QByteArray m_temp;    ///< the temporary file, native bytes
    int m_fd = -1;
    bool m_failed = false;
    QString m_error;
};

/**
 * Replaces \a native_file by \a bytes as SafeWrite does. False with \a error
 * (naming the file and the cause) when it failed; the old file then stays.
 */
bool write_whole_file(const QString &native_file, QByteArrayView bytes, QString *error = nullptr,
                      FileAccess access = FileAccess::Keep);

}  // namespace ktv::platform
