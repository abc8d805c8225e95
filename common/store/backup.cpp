#include "store/backup.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace ktv::store {

namespace {

struct Connection
{
    sqlite3 *db = nullptr;
    ~Connection() { close(); }
    void close()
    {
        // sqlite3_close_v2 accepts a null handle, so close() can run twice: once explicitly and
        // once more from the destructor.
        sqlite3_close_v2(db);
        db = nullptr;
    }
    // sqlite3_open_v2 leaves the handle null only when it could not allocate it, which is why that
    // case gets a fixed text.
    QString message() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"); }
};

/** "ok" from PRAGMA integrity_check, else the first problem it names. */
QString integrity_problem(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    QString result = QStringLiteral("no answer");
    if (sqlite3_step(st) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    // An empty result means the copy passed. Any other answer is reported, including "no answer"
    // when no row came back.
    return result == QLatin1String("ok") ? QString() : result;
}

bool sync_file(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The rename in backup_database depends on this flush; without it, a crash could leave the
    // target name on a file whose pages never reached the disk.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool backup_database(const QString &from, const QString &to, QString *error, int busy_timeout_ms)
{
    QString scratch;
    // Writing through err lets the rest of the function set a message without checking error for
    // null.
    QString *err = error ? error : &scratch;
    if (!QFileInfo(from).isFile()) {
        *err = QStringLiteral("%1: no such database").arg(from);
        return false;
    }
    const QString part = to + QStringLiteral(".part");
    // A .part left by an earlier failed run is removed, so SQLite creates a fresh file instead of
    // opening stale content.
    QFile::remove(part);
    {
        Connection source;
        if (sqlite3_open_v2(QFile::encodeName(from).constData(), &source.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            *err = QStringLiteral("%1: %2").arg(from, source.message());
            return false;
        }
        // The station holds its lock for one operation at a time: wait for it.
        sqlite3_busy_timeout(source.db, busy_timeout_ms);
        Connection target;
        if (sqlite3_open_v2(QFile::encodeName(part).constData(), &target.db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            *err = QStringLiteral("%1: %2").arg(part, target.message());
            QFile::remove(part);
            return false;
        }
        sqlite3_backup *backup = sqlite3_backup_init(target.db, "main", source.db, "main");
        if (!backup) {
            *err = QStringLiteral("%1: %2").arg(from, target.message());
            QFile::remove(part);
            return false;
        }
        // All pages in one step: one read lock on the source for the whole copy.
        int rc = sqlite3_backup_step(backup, -1);
        // Retries every 50 ms until busy_timeout_ms has passed; with the default of 30000, that is
        // up to 600 more steps.
        for (int waited = 0; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < busy_timeout_ms; waited += 50) {
            sqlite3_sleep(50);
            rc = sqlite3_backup_step(backup, -1);
        }
        // Called on every outcome: it ends the backup and frees the backup object.
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) {
            *err = rc == SQLITE_BUSY || rc == SQLITE_LOCKED
                       ? QStringLiteral("%1 stayed locked by another program; try again").arg(from)
                       : QStringLiteral("%1: %2").arg(from, QString::fromUtf8(sqlite3_errstr(rc)));
            // The target handle is closed before the remove, so no open connection still holds the
            // .part file.
            target.close();
            QFile::remove(part);
            return false;
        }
        const QString problem = integrity_problem(target.db);
        if (!problem.isEmpty()) {
            *err = QStringLiteral("the copy of %1 fails the integrity check: %2").arg(from, problem);
            target.close();
            QFile::remove(part);
            return false;
        }
    }
    // Both connections were closed at the end of the block above, so the file is complete before
    // it is flushed. rename then replaces any existing target in a single step.
    if (!sync_file(part) || ::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) != 0) {
        *err = QStringLiteral("cannot put the copy in place as %1").arg(to);
        QFile::remove(part);
        return false;
    }
    return true;
}

}  // namespace ktv::store
