#include "platform/safecopy.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace ktv::platform {
namespace {

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

bool passes_quick_check(const QString &path, QString *why)
{
    sqlite3 *db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *why = QStringLiteral("not a database");
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        ok = text && qstrcmp(text, "ok") == 0;
    }
    if (!ok)
        *why = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool remove_file(const QString &path, QString *why)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    *why = QStringLiteral("cannot remove %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

/**
 * Holds the database being replaced against every other connection while a
 * copy takes its place, and clears what SQLite keeps beside it: SQLite would
 * otherwise play the old file's rollback journal or write-ahead log onto the
 * new file. Taking the lock rolls a hot journal back onto the old file; a
 * write-ahead log is folded into the old file first. A file that is no
 * database has nothing to roll back, so a journal beside it is just removed.
 */
class OldDatabase
{
public:
    ~OldDatabase()
    {
        if (m_db) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(m_db);
        }
    }

    /** Locks \a target and removes its journal and log; false with \a why when it is in use. */
    bool take(const QString &target, QString *why)
    {
        const QString journal = target + QStringLiteral("-journal");
        const QString wal = target + QStringLiteral("-wal");
        if (!exists(journal) && !exists(wal))
            return true;  // nothing that SQLite would play onto the new file
        if (exists(target) && open(target)) {
            bool in_use = false;
            if (exists(wal)) {
                char *text = nullptr;
                in_use = sqlite3_exec(m_db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &text) != SQLITE_OK;
                sqlite3_free(text);
            }
            if (!in_use)
                in_use = sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK;
            if (in_use && sqlite3_errcode(m_db) == SQLITE_BUSY) {
                *why = QStringLiteral("%1 is in use by another program").arg(target);
                return false;
            }
        }
        return remove_file(journal, why) && remove_file(wal, why) && remove_file(target + QStringLiteral("-shm"), why);
    }

private:
    bool open(const QString &target)
    {
        if (sqlite3_open_v2(QFile::encodeName(target).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return false;
        }
        sqlite3_busy_timeout(m_db, 2000);
        return true;
    }

    sqlite3 *m_db = nullptr;
};

}  // namespace

bool safe_copy(const QString &source, const QString &target, CopyCheck check, QString *error,
               const CopyProgress &progress)
{
    QFile in(source);
    QString unreadable;
    if (!open_regular_file(in, &unreadable))
        return fail(error, unreadable);

    const QFileInfo target_info(target);
    QTemporaryFile tmp(target_info.absolutePath() + u'/' + u'.' + target_info.fileName()
                       + QStringLiteral(".part-XXXXXX"));
    if (!tmp.open())
        return fail(error, QStringLiteral("cannot write beside %1: %2").arg(target, tmp.errorString()));

    const qint64 total = in.size();
    qint64 done = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    if (progress && !progress(0, total))
        return fail(error, QStringLiteral("copy cancelled"));
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return fail(error, QStringLiteral("read error on %1: %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        if (tmp.write(buffer.constData(), n) != n)
            return fail(error, QStringLiteral("write error on %1: %2").arg(target, tmp.errorString()));
        done += n;
        if (progress && !progress(done, total))
            return fail(error, QStringLiteral("copy cancelled"));
    }
    if (done != total)
        return fail(error, QStringLiteral("%1 changed while it was copied").arg(source));
    if (!tmp.flush() || ::fsync(tmp.handle()) != 0)
        return fail(error, QStringLiteral("cannot flush %1").arg(target));

    if (check == CopyCheck::Database) {
        QString why;
        if (!passes_quick_check(tmp.fileName(), &why))
            return fail(error, QStringLiteral("the copy of %1 is damaged (%2)").arg(source, why));
    }

    OldDatabase old;
    if (check == CopyCheck::Database) {
        QString why;
        if (!old.take(target, &why))
            return fail(error, QStringLiteral("cannot replace %1: %2").arg(target, why));
    }

    tmp.setPermissions(QFileInfo(source).permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    const QByteArray from = QFile::encodeName(tmp.fileName());
    const QByteArray to = QFile::encodeName(target);
    tmp.close();
    if (std::rename(from.constData(), to.constData()) != 0)
        return fail(error, QStringLiteral("cannot replace %1").arg(target));
    tmp.setAutoRemove(false);
    return true;
}

}  // namespace ktv::platform
