#pragma once

#include <QString>

namespace ktv::platform {

/**
 * An exclusive advisory lock (flock) on a folder, held while the object lives.
 * The bar station holds its program folder's while it runs; the admin
 * command's room changes take it for their moment, so neither changes the
 * rooms behind the other's back. The lock goes with the process, so a
 * station that was killed leaves none behind.
 */
class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    /**
     * Takes the lock on folder \a dir without waiting. False when another holds
     * it (\a error empty) or the folder cannot be opened (\a error says why).
     */
    bool try_lock(const QString &dir, QString *error = nullptr);
    bool held() const { return m_fd >= 0; }
    /** Lets the lock go. */
    void release();

private:
    int m_fd = -1;
};

}  // namespace ktv::platform
