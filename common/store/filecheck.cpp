/*
 * Gives the safe copy two hooks for database files. The first is a read-only SQLite quick check of
 * the new copy. The second is a ReplacedDatabase that, before the copy is renamed into place,
 * locks the old file and deletes its journal, write-ahead log and shared-memory files. The holder
 * is returned as a shared_ptr<void>, so the lock lasts until the safe copy drops it.
 */
#include "store/filecheck.h"

#include "store/statement.h"
#include "store/transaction.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace ktv::store {
namespace {

bool exists(const QString &path)
{
    struct stat st {};
    // lstat also counts a symbolic link, even one whose target is gone.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool remove_file(const QString &path, QString *why)
{
    // A file that is already gone counts as removed.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    *why = QStringLiteral("cannot remove %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

}  // namespace

bool quick_check_file(const QString &path, QString *why)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *why = QStringLiteral("not a database");
        // The open can leave a handle even when it fails, so it is closed here too.
        sqlite3_close(db);
        return false;
    }
    QString message;
    const bool ok = quick_check(db, path, &message);
    if (!ok)
        *why = message;
    sqlite3_close(db);
    return ok;
}

ReplacedDatabase::~ReplacedDatabase()
{
    if (m_db) {
        // Ends the exclusive transaction that take() began, which lets go of the lock before the
        // connection closes.
        Statement(m_db, QStringLiteral("ROLLBACK")).run();
        sqlite3_close_v2(m_db);
    }
}

bool ReplacedDatabase::take(const QString &target, QString *why)
{
    const QString journal = target + QStringLiteral("-journal");
    const QString wal = target + QStringLiteral("-wal");
    // Without a journal or log there is nothing to hold, and the destructor has no connection to
    // close.
    if (!exists(journal) && !exists(wal))
        return true;  // nothing that SQLite would play onto the new file
    if (exists(target) && open(target)) {
        // SQLite's result code of the first of the two that failed.
        int failed = SQLITE_OK;
        if (exists(wal)) {
            Statement mode(m_db, QStringLiteral("PRAGMA journal_mode=DELETE"));
            if (!mode.run())
                failed = mode.result_code();
        }
        if (failed == SQLITE_OK) {
            Statement lock(m_db, QStringLiteral("BEGIN EXCLUSIVE"));
            if (!lock.run())
                failed = lock.result_code();
        }
        // Only a busy file stops the replacement; any other failure, such as a target that is no
        // database, falls through to removing the files.
        if (failed == SQLITE_BUSY) {
            *why = QStringLiteral("%1 is in use by another program").arg(target);
            return false;
        }
    }
    return remove_file(journal, why) && remove_file(wal, why) && remove_file(target + QStringLiteral("-shm"), why);
}

bool ReplacedDatabase::open(const QString &target)
{
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    return true;
}

platform::CopyCheck database_copy_check()
{
    platform::CopyCheck check;
    check.verify = quick_check_file;
    check.hold_target = [](const QString &target, QString *why) -> std::shared_ptr<void> {
        auto old = std::make_shared<ReplacedDatabase>();
        if (!old->take(target, why))
            return nullptr;
        return old;
    };
    return check;
}

}  // namespace ktv::store
