#pragma once

#include <QString>

/**
 * The lock the console and the player take on the queue file while they
 * read or change it: an append never reaches a file that a rewrite is
 * replacing, and nobody reads a file half changed.
 */
namespace ktv::platform {

/**
 * An exclusive advisory lock (flock) on the file a path names, held while the
 * object lives. A rewrite replaces the file by a rename while holding it; a
 * writer that waited meanwhile finds the path naming another file and locks
 * that one instead, so what it writes goes to the file that stays.
 */
class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    enum class Open {
        Read,    ///< an existing file, for reading and writing when it may be written, else read-only
        Write,   ///< an existing file, for reading and writing
        Create,  ///< for reading and writing, created when absent
    };
    enum class Result {
        Locked,      ///< the file is open and locked
        Missing,     ///< no file at the path (Read and Write only)
        TimedOut,    ///< another holder kept the lock beyond the wait
        CannotOpen,  ///< the file cannot be opened or made, or is no regular file; error() says why
    };

    /**
     * Opens the file at \a native_file as \a how says and locks it, waiting at
     * most \a wait_ms for another holder to let go.
     */
    Result lock(const QString &native_file, Open how, int wait_ms);
    /** The locked file's descriptor; -1 before lock() succeeded. */
    int fd() const { return m_fd; }
    /** Whether the descriptor may be written (Read falls back to read-only). */
    bool writable() const { return m_writable; }
    /** Why the last lock() failed, naming the file. */
    const QString &error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_writable = false;
    QString m_error;
};

}  // namespace ktv::platform
