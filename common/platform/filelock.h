#pragma once

#include <QString>

/**
 * The lock the console and the player take on the queue file while they
 * change it: an append never reaches a file that a rewrite is replacing.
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

    enum class Open { Existing, CreateForAppend };
    /**
     * Opens and locks the file at \a native_file (read-only, or created and
     * opened for appending). False with the reason in \a error; a missing file
     * with Open::Existing gives false and an empty \a error.
     */
    bool lock(const QString &native_file, Open how, QString *error);
    /** The locked file's descriptor; -1 before lock() succeeded. */
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

}  // namespace ktv::platform
