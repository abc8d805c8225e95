// Copies cut short or torn: the source written, cut or grown while it is copied, and
// a database put in place of one that left a rollback journal or write-ahead log.

#include "platform/safecopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

using namespace ktv::platform;

// A file that cannot be opened reads as an empty array rather than failing here, so the
// comparisons that use it catch a missing file.
QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates an existing file first; the result is true only when the open succeeds and
// every byte is written.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

/** Overwrites \a bytes at \a offset of the file, its size kept. */
bool patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    // ReadWrite opens without truncating, so bytes outside the patched range keep their values.
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size();
}

bool run(sqlite3 *db, const char *sql)
{
    // sqlite3_exec runs every statement in the string in turn and stops at the first that fails;
    // no error text is asked for.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

/** A database of about 3 MB with a table "t" whose one row holds \a value. */
bool make_database(const QString &path, int value)
{
    // Removed first, since CREATE TABLE on a file that already holds "t" would fail.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    // The 3000 rows of 1000 random bytes make the file about 3 MB, well past the 1 MB mark where
    // the copy test makes its change.
    const QByteArray sql = "CREATE TABLE t(a); INSERT INTO t VALUES(" + QByteArray::number(value)
        + "); CREATE TABLE filler(x); INSERT INTO filler WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
          "SELECT i + 1 FROM n WHERE i < 3000) SELECT randomblob(1000) FROM n;";
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK && run(db, sql.constData());
    // Closed even when the open fails, since sqlite3_open can still hand back a handle.
    sqlite3_close(db);
    return ok;
}

/** The value of "t" as a fresh connection reads the database at \a path; -1 when it cannot. */
int value_in(const QString &path)
{
    sqlite3 *db = nullptr;
    int value = -1;
    // Opened without SQLITE_OPEN_CREATE, so a missing file gives -1 instead of a new empty
    // database.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        // A file that is no database, lacks table "t" or has no row in it also leaves the value at
        // -1.
        if (sqlite3_prepare_v2(db, "SELECT a FROM t", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

/** Makes the file look untouched for an hour, so only its stamp can tell a later change. */
bool age(const QString &path)
{
    QFile f(path);
    // setFileTime needs an open file, hence the open; false if either step fails.
    return f.open(QIODevice::ReadWrite)
        && f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

TEST(SafeCopy, ASourceChangedWhileItIsCopiedNeverReplacesTheGoodCopy)
{
    struct Case
    {
        const char *what;
        bool database;
        bool aged;  ///< the source last changed long before the copy
        std::function<bool(const QString &source)> change;  ///< done once the first MB is copied
    };
    // 4096 bytes of 'x', which differ from the generated pattern in nearly every byte they cover,
    // so each patch is a real change of content.
    const QByteArray other(4096, 'x');
    // Offsets: 2 << 20 is 2 MB, beyond the first MB already copied; 1536 * 1024 cuts the 3 MB
    // source to 1.5 MB.
    const Case cases[] = {
        {"bytes already copied are written again, source just made", false, false,
         [&](const QString &s) { return patch(s, 0, other); }},
        {"bytes already copied are written again, source old", false, true,
         [&](const QString &s) { return patch(s, 0, other); }},
        {"bytes not yet copied are written", false, true, [&](const QString &s) { return patch(s, 2 << 20, other); }},
        {"the source is cut short", false, true, [](const QString &s) { return QFile::resize(s, 1536 * 1024); }},
        {"the source is cut short and grows back to its size", false, true,
         [](const QString &s) {
             // Cut to 1 MB and grown back to the old size, the file ends in zeros past the first
             // MB, so its size matches but its content does not.
             const qint64 size = QFileInfo(s).size();
             return QFile::resize(s, 1 << 20) && QFile::resize(s, size);
         }},
        {"the source grows", false, true,
         [&](const QString &s) {
             QFile f(s);
             return f.open(QIODevice::Append) && f.write(other) == other.size();
         }},
        {"the bar saves its catalogue meanwhile", true, true,
         [](const QString &s) {
             sqlite3 *db = nullptr;
             const bool ok = sqlite3_open(QFile::encodeName(s).constData(), &db) == SQLITE_OK
                 && run(db, "UPDATE t SET a = 8; DELETE FROM filler WHERE rowid % 2 = 0;");
             sqlite3_close(db);
             return ok;
         }},
    };
    // Each case gets its own QTemporaryDir, removed with everything in it at the end of the
    // iteration.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.mdb"));
        const QString target = dir.filePath(QStringLiteral("value1.mdb"));
        if (c.database) {
            ASSERT_TRUE(make_database(source, 7));
            ASSERT_TRUE(make_database(target, 1));
        } else {
            // The pattern shifts by one in each 4 KB block: byte 1 holds 7, byte 4097 holds (7 *
            // 4097 + 1) mod 256 = 8, so bytes moved between blocks would show.
            QByteArray bytes(3 << 20, Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i)
                bytes[i] = char(i * 7 + i / 4096);
            ASSERT_TRUE(write_file(source, bytes));
            ASSERT_TRUE(write_file(target, "the good copy"));
        }
        if (c.aged) {
            ASSERT_TRUE(age(source));
        }
        const QByteArray good = read_file(target);
        bool changed = false;
        QString error;
        // The callback makes its change once, the first time done reaches 1 << 20 = 1048576 bytes;
        // returning true lets the copy go on.
        const bool copied = safe_copy(source, target, c.database ? CopyCheck::Database : CopyCheck::None, &error,
                                      [&](qint64 done, qint64) {
                                          if (done >= (1 << 20) && !changed) {
                                              changed = true;
                                              EXPECT_TRUE(c.change(source));
                                          }
                                          return true;
                                      });
        // Without this, a copy that never reached 1 MB would pass with no change made.
        ASSERT_TRUE(changed);
        EXPECT_FALSE(copied);
        EXPECT_TRUE(error.contains(QLatin1String("changed while it was copied"))) << error.toStdString();
        EXPECT_EQ(read_file(target), good);
        // QDir::Hidden also lists names that start with a dot, so a leftover temporary of either
        // kind would raise the count above source and target.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left

        // Copied again once it holds still, the source replaces the old copy.
        ASSERT_TRUE(safe_copy(source, target, c.database ? CopyCheck::Database : CopyCheck::None, &error))
            << error.toStdString();
        EXPECT_EQ(read_file(target), read_file(source));
    }
}

TEST(SafeCopy, ACutShortDatabaseIsRefused)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    const QString target = dir.filePath(QStringLiteral("value1.mdb"));
    ASSERT_TRUE(make_database(source, 7));
    ASSERT_TRUE(make_database(target, 1));
    const qint64 size = QFileInfo(source).size();
    // The cuts end one page short, at half, at a point off any page boundary, and at 100 bytes,
    // which keeps only the SQLite file header.
    for (const qint64 cut : {size - 4096, size / 2, size / 2 + 100, qint64(100)}) {
        SCOPED_TRACE(cut);
        // Rebuilt on each pass because the cut before left the source short.
        ASSERT_TRUE(make_database(source, 7));
        ASSERT_TRUE(QFile::resize(source, cut));
        QString error;
        EXPECT_FALSE(safe_copy(source, target, CopyCheck::Database, &error));
        // The refused copy leaves the target database readable with its own value.
        EXPECT_EQ(value_in(target), 1);
    }
}

TEST(SafeCopy, ALeftoverWriteAheadLogNeverReachesTheNewDatabase)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    const QString target = dir.filePath(QStringLiteral("value1.mdb"));
    ASSERT_TRUE(make_database(source, 7));
    ASSERT_TRUE(make_database(target, 1));

    // A program that ended while its database was in WAL mode: the log holds
    // committed writes the file does not have yet.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(target).constData(), &db), SQLITE_OK);
    // wal_autocheckpoint=0 keeps the update and the delete in the -wal file, out of the main file.
    ASSERT_TRUE(run(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; UPDATE t SET a = 2;"
                        "DELETE FROM filler WHERE rowid % 3 = 0;"));
    const QString wal = target + QStringLiteral("-wal");
    // Copies taken while the connection is still open, because closing the last connection
    // checkpoints and deletes the log.
    ASSERT_TRUE(QFile::copy(wal, wal + QStringLiteral(".kept")));
    ASSERT_TRUE(QFile::copy(target, target + QStringLiteral(".kept")));
    sqlite3_close(db);
    QFile::remove(target);
    // The shared-memory index goes too; the log and the main file put back are what an ended
    // program leaves.
    QFile::remove(target + QStringLiteral("-shm"));
    ASSERT_TRUE(QFile::rename(target + QStringLiteral(".kept"), target));
    ASSERT_TRUE(QFile::rename(wal + QStringLiteral(".kept"), wal));

    QString error;
    ASSERT_TRUE(safe_copy(source, target, CopyCheck::Database, &error)) << error.toStdString();
    // The old log is gone, so opening the new file cannot replay committed writes from the
    // database it replaced.
    EXPECT_FALSE(QFile::exists(wal));
    EXPECT_EQ(read_file(target), read_file(source));
    // 7 comes from the source; 2 would mean the old log was applied to it.
    EXPECT_EQ(value_in(target), 7);
}

}  // namespace
