/*
 * Tests the platform layer. It checks how Windows-style program, drive and network paths map onto
 * the folders named by KTV_PROGRAM_DIR, KTV_DRIVE_ROOT and KTV_UNC_ROOT, and that the runtime
 * folder is accepted only when this user alone controls it. Most cases cover safe_copy, which may
 * replace a target only with a whole copy that passes its check and did not change while copied.
 * SQLite helpers below build such files, including leftover journals and write-ahead logs. The
 * remaining tests cover shell-free command splitting, sound fallback to a beep, the
 * single-instance lock and reading num-lock from keyboard LED folders.
 */
#include "platform/commands.h"
#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/safecopy.h"
#include "platform/singleinstance.h"
#include "platform/sound.h"
#include "store/filecheck.h"
#include "test_files.h"
#include "file_limit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

using namespace ktv::platform;

namespace {

using ktv::test::read_file;
using ktv::test::write_file;

// The program folder that program_path resolves `\…` paths against in these tests.
QString prog() { return qEnvironmentVariable("KTV_PROGRAM_DIR"); }

}  // namespace

TEST(Paths, ProgramPathsFindExistingFilesWhateverTheirCase)
{
    // The file exists only in the spelling "OUT/Num_Of_Song.TXT", so a lower-case request must
    // come back in the on-disk spelling.
    ASSERT_TRUE(write_file(prog() + QStringLiteral("/OUT/Num_Of_Song.TXT"), "x"));
    EXPECT_EQ(program_path(u"\\out\\num_of_song.txt"), prog() + QStringLiteral("/OUT/Num_Of_Song.TXT"));
    // A missing file keeps the spelling given, below the existing folder's own spelling.
    EXPECT_EQ(program_path(u"\\out\\w7.txt"), prog() + QStringLiteral("/OUT/w7.txt"));
    // With neither the folder nor the file present, the spelling given is kept.
    EXPECT_EQ(program_path(u"\\sys\\roomdesk.ini"), prog() + QStringLiteral("/sys/roomdesk.ini"));
}

TEST(Paths, DriveAndNetworkPathsGoThroughTheirMaps)
{
    const QString drives = qEnvironmentVariable("KTV_DRIVE_ROOT");
    const QString unc = qEnvironmentVariable("KTV_UNC_ROOT");
    // Creating the "d" folder is what makes drive D count as taken.
    QDir().mkpath(drives + QStringLiteral("/d"));
    ASSERT_TRUE(write_file(unc + QStringLiteral("/BarPC/RedoZaz/value1.mdb"), "db"));

    // The drive letter is matched in either case. A letter without a folder, like G, or a
    // non-letter is not taken.
    EXPECT_TRUE(drive_taken(u'D'));
    EXPECT_TRUE(drive_taken(u'd'));
    EXPECT_FALSE(drive_taken(u'G'));
    EXPECT_FALSE(drive_taken(u'1'));
    // An existing drive folder keeps its own spelling ("d"), while a missing one is named with the
    // upper-case letter ("G"). A UNC path keeps the on-disk spelling of host and share, and a path
    // starting with a single backslash goes under the program folder.
    EXPECT_EQ(native_path(u"D:\\endtime.log"), drives + QStringLiteral("/d/endtime.log"));
    EXPECT_EQ(native_path(u"g:\\songs\\a.dat"), drives + QStringLiteral("/G/songs/a.dat"));
    EXPECT_EQ(native_path(u"\\\\barpc\\redozaz\\value1.mdb"), unc + QStringLiteral("/BarPC/RedoZaz/value1.mdb"));
    EXPECT_EQ(native_path(u"\\lists\\x.txt"), prog() + QStringLiteral("/lists/x.txt"));
}

TEST(Paths, MappedPathsNeverLeaveTheirRoot)
{
    const QString drives = qEnvironmentVariable("KTV_DRIVE_ROOT");
    ASSERT_TRUE(write_file(drives + QStringLiteral("/G/list.txt"), "inside"));
    // A file is placed just outside the drive root, so a path that escaped would find something
    // real.
    ASSERT_TRUE(write_file(drives + QStringLiteral("/../secret/list.txt"), "outside"));
    const struct
    {
        const char16_t *path;
        const char *root;
    } refused[] = {
        {u"G:\\..\\..\\secret\\list.txt", "drive"},
        {u"G:\\songs\\..\\..\\secret\\list.txt", "drive"},
        {u"g:/../secret/list.txt", "drive"},
        {u"G:..\\secret\\list.txt", "drive"},
        {u"\\\\host\\share\\..\\..\\..\\secret\\list.txt", "network share"},
        {u"//host/../x", "network share"},
        {u"\\out\\..\\..\\secret\\list.txt", "program folder"},
    };
    for (const auto &c : refused) {
        QString error;
        EXPECT_TRUE(native_path(c.path, &error).isEmpty()) << QString::fromUtf16(c.path).toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.root)) && error.contains(QLatin1String("\"..\"")))
            << error.toStdString();
    }
    // Names that only look like it stay ordinary names.
    EXPECT_EQ(native_path(u"G:\\..songs\\a...txt"), drives + QStringLiteral("/G/..songs/a...txt"));
    EXPECT_EQ(native_path(u"G:\\.\\list.txt"), drives + QStringLiteral("/G/./list.txt"));
}

TEST(Paths, SystemProfileAndRuntimeFolder)
{
    EXPECT_EQ(system_profile_path(), qEnvironmentVariable("KTV_SYSTEM_PROFILE"));
    const QString run = runtime_dir();
    // The runtime folder lies under XDG_RUNTIME_DIR and must be unreadable to group and others.
    EXPECT_TRUE(run.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_EQ(QFile(run).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

namespace {

/** Points XDG_RUNTIME_DIR at another folder for the life of the object. */
class RuntimeBase
{
public:
    // The previous value is saved at construction and written back by the destructor, so each case
    // leaves the variable as it found it.
    explicit RuntimeBase(const QString &base) : m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base));
    }
    ~RuntimeBase() { qputenv("XDG_RUNTIME_DIR", m_saved); }

private:
    QByteArray m_saved;
};

}  // namespace

// Every case plants something, or nothing, at `<base>/ktv-<uid>` before runtime_dir looks there.
TEST(Paths, ARuntimeFolderSomeoneElseControlsIsRefused)
{
    // Anyone may create /tmp/ktv-<uid> first: such a folder is not used, and the reason names it.
    enum Made { Missing, Private, Readable, Writable, OtherOwner, Link, File };
    const struct
    {
        Made made;
        const char *says;  ///< nullptr: accepted
    } cases[] = {
        {Missing, nullptr},
        {Private, nullptr},
        {Readable, nullptr},  // this user's own: made private
        {Writable, "may be written by other users"},
        {OtherOwner, "belongs to another user"},
        {Link, "is not a folder"},
        {File, "is not a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.made));
        QTemporaryDir base;
        // The base is made world-writable with the sticky bit, so another user could have planted
        // the folder.
        ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 01777), 0);  // like /tmp
        const QString dir = base.path() + QStringLiteral("/ktv-") + QString::number(::getuid());
        const QByteArray native = QFile::encodeName(dir);
        QTemporaryDir elsewhere;
        switch (c.made) {
        case Missing:
            break;
        case Private:
        case Readable:
        case Writable:
        case OtherOwner:
            ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
            // Private starts at 0700, Readable at 0755 and Writable at 0777. OtherOwner starts at
            // 0700 and is then handed to another owner.
            ASSERT_EQ(::chmod(native.constData(), c.made == Private ? 0700 : c.made == Readable ? 0755 : c.made == Writable ? 0777 : 0700), 0);
            if (c.made == OtherOwner) {
                // Changing a folder's owner needs the superuser, so without it this case is
                // skipped.
                if (::getuid() != 0)
                    continue;  // only the superuser can make a folder another user's
                ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
            }
            break;
        case Link:
            // The link points at a separate temporary folder, which must stay empty afterwards.
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), native.constData()), 0);
            break;
        case File:
            ASSERT_TRUE(write_file(dir, "x"));
            break;
        }
        // The base is switched only after the folder is planted, so runtime_dir sees the finished
        // state.
        const RuntimeBase runtime(base.path());
        QString why;
        const QString got = runtime_dir(&why);
        // Accepted cases return the folder with no reason. It must be a real folder with mode
        // 0700, so the Readable one at 0755 is expected to have been tightened.
        if (!c.says) {
            EXPECT_EQ(got, dir);
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            struct stat st {};
            ASSERT_EQ(::lstat(native.constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            continue;
        }
        // A refused folder gives an empty path and a reason naming both the folder and the cause.
        // SingleInstance must report that same reason, fail to lock and fail to signal. It must
        // leave no lock file in the folder or through the link.
        EXPECT_EQ(got, QString());
        EXPECT_TRUE(why.contains(dir) && why.contains(QLatin1String(c.says))) << why.toStdString();
        // Nothing of the programs' goes into it, and nobody is asked to come forward through it.
        SingleInstance guard(QStringLiteral("barstation"));
        EXPECT_FALSE(guard.acquire());
        EXPECT_EQ(guard.error(), why);
        EXPECT_FALSE(guard.ask_holder_to_raise(100));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/barstation.lock")));
        EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/barstation.lock")));
        // Refused folders keep their modes: the bool in each product selects 0777 for Writable or
        // 0700 for OtherOwner.
        if (c.made == Writable || c.made == OtherOwner) {
            struct stat st {};
            ASSERT_EQ(::lstat(native.constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0777u * (c.made == Writable) + 0700u * (c.made == OtherOwner));
        }
    }
}

TEST(SafeCopy, AFullDiskKeepsTheOldCopy)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("value1.mdb"));
    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    ASSERT_TRUE(write_file(target, "old contents"));
    ASSERT_TRUE(write_file(source, QByteArray(3 << 20, 's')));
    // The limits are none at all, 1 MiB, and one byte short of the 3 MiB source, so even a copy
    // that nearly finishes must fail.
    for (const qint64 limit : {qint64(0), qint64(1 << 20), qint64(3 << 20) - 1}) {
        SCOPED_TRACE(limit);
        const std::optional<QString> error = ktv::test::with_file_size_limit(limit, [&] {
            QString why;
            // The lambda returns an empty string on success and the reason on failure, so a
            // non-empty value means the copy failed and said why.
            return safe_copy(source, target, CopyCheck::None, &why) ? QString() : why;
        });
        ASSERT_TRUE(error.has_value());
        EXPECT_FALSE(error->isEmpty());
        EXPECT_EQ(read_file(target), QByteArray("old contents"));
        // Only target and source remain, which shows the partial temporary file was removed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left
    }
}

TEST(SafeCopy, ReplacesOnlyWithACheckedWholeCopy)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("value1.mdb"));
    const QString junk = dir.filePath(QStringLiteral("junk.mdb"));
    const QString good = dir.filePath(QStringLiteral("good.mdb"));
    ASSERT_TRUE(write_file(target, "old contents"));
    ASSERT_TRUE(write_file(junk, QByteArray(5000, 'j')));
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(good).constData(), &db);
    sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    QString error;
    // 5,000 bytes of filler fail the database check, and a missing source fails too; in both cases
    // the old target is untouched.
    EXPECT_FALSE(safe_copy(junk, target, ktv::store::database_copy_check(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read_file(target), QByteArray("old contents"));

    EXPECT_FALSE(safe_copy(dir.filePath(QStringLiteral("missing")), target, CopyCheck::None, &error));
    EXPECT_EQ(read_file(target), QByteArray("old contents"));

    // A cancelled copy keeps the old file too.
    EXPECT_FALSE(safe_copy(good, target, ktv::store::database_copy_check(), &error, [](qint64 done, qint64) { return done == 0; }));
    EXPECT_EQ(read_file(target), QByteArray("old contents"));

    EXPECT_TRUE(safe_copy(good, target, ktv::store::database_copy_check(), &error)) << error.toStdString();
    EXPECT_EQ(read_file(target), read_file(good));
    // Three files remain, the target, junk and good, so the successful copy left no temporary
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);  // no temporary left
}

namespace {

/** A database file at \a path with one table "t" holding \a value, and \a filler rows of 1,000 bytes. */
bool make_database(const QString &path, int value, int filler = 0)
{
    // The old file is removed first so sqlite3_open creates a fresh database rather than adding to
    // one.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    QByteArray sql = "CREATE TABLE t(a); INSERT INTO t VALUES(" + QByteArray::number(value) + ");";
    if (filler > 0)
        sql += "CREATE TABLE filler(x); INSERT INTO filler WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
               "SELECT i + 1 FROM n WHERE i < " + QByteArray::number(filler) + ") SELECT randomblob(1000) FROM n;";
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

/** The value of "t" in the database at \a path, as a fresh connection reads it; -1 when it cannot. */
int value_in(const QString &path)
{
    sqlite3 *db = nullptr;
    int value = -1;
    // Opening without SQLITE_OPEN_CREATE makes a missing file fail instead of creating an empty
    // database, leaving -1.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT a FROM t", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

/**
 * Leaves a hot journal beside \a path, as a program that crashed in the
 * middle of a write does: the journal holds the database's pages before
 * the write, and the database file already holds some written pages.
 */
bool leave_hot_journal(const QString &path)
{
    const QString copy = path + QStringLiteral(".crashed");
    sqlite3 *db = nullptr;
    // cache_size=1 forces changed pages out to the file before commit, so the database file is
    // partly written and the rollback journal is live.
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA cache_size=1; BEGIN; UPDATE t SET a = a + 1000;"
                            "CREATE TABLE filler(x); INSERT INTO filler WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                            "SELECT i + 1 FROM n WHERE i < 2000) SELECT randomblob(500) FROM n;",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
    // The journal as it stands mid-write, kept before the connection rolls it back.
    ok = ok && QFile::exists(path + QStringLiteral("-journal")) && QFile::copy(path + QStringLiteral("-journal"), copy + QStringLiteral("-journal"))
        && QFile::copy(path, copy);
    sqlite3_close(db);
    // The mid-write copies are put back in place, so the file and its journal look as if the
    // program had crashed.
    ok = ok && QFile::remove(path) && QFile::rename(copy, path)
        && QFile::rename(copy + QStringLiteral("-journal"), path + QStringLiteral("-journal"));
    return ok;
}

}  // namespace

TEST(SafeCopy, ALeftoverJournalNeverReachesTheNewDatabase)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("star_pynew.mdb"));
    const QString source = dir.filePath(QStringLiteral("star_py.mdb"));
    const QString journal = target + QStringLiteral("-journal");
    ASSERT_TRUE(make_database(source, 7));

    // A hot journal of the old file, and a journal beside a file that is no database.
    for (const bool old_is_database : {true, false}) {
        SCOPED_TRACE(old_is_database ? "old database" : "old junk");
        ASSERT_TRUE(make_database(target, 1));
        ASSERT_TRUE(leave_hot_journal(target));
        if (!old_is_database)
            ASSERT_TRUE(write_file(target, QByteArray(8192, 'j')));
        ASSERT_TRUE(QFile::exists(journal));

        QString error;
        ASSERT_TRUE(safe_copy(source, target, ktv::store::database_copy_check(), &error)) << error.toStdString();
        // The journal is gone, and the target holds the source's bytes and value 7, so no journal
        // was replayed onto the new file.
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_EQ(value_in(target), 7);
        EXPECT_EQ(read_file(target), read_file(source));
    }
}

TEST(SafeCopy, ADatabaseInUseIsNotReplaced)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("value1.mdb"));
    const QString source = dir.filePath(QStringLiteral("new.mdb"));
    ASSERT_TRUE(make_database(source, 7));
    ASSERT_TRUE(make_database(target, 1));
    // Another connection in the middle of a write.
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(target).constData(), &writer), SQLITE_OK);
    // With cache_size=1, the open write transaction has already reached the file and holds it
    // locked when safe_copy runs.
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA cache_size=1; BEGIN; UPDATE t SET a = 2;", nullptr, nullptr, nullptr), SQLITE_OK);
    QString error;
    EXPECT_FALSE(safe_copy(source, target, ktv::store::database_copy_check(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("in use"))) << error.toStdString();
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    // After the writer commits, its value 2 stands, so the refused copy changed nothing.
    EXPECT_EQ(value_in(target), 2);
}

namespace {

/** Overwrites \a bytes at \a offset of the file, its size kept. */
bool patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size();
}

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

/** Makes the file look untouched for an hour, so only its stamp can tell a later change. */
bool age(const QString &path)
{
    QFile f(path);
    // The modification time is set an hour back, so any write during the copy changes it.
    return f.open(QIODevice::ReadWrite)
        && f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

}  // namespace

TEST(SafeCopy, ASourceChangedWhileItIsCopiedNeverReplacesTheGoodCopy)
{
    struct Case
    {
        const char *what;
        bool database;
        bool aged;  ///< the source last changed long before the copy
        // The change is made from the progress callback once at least 1 MiB has been copied.
        std::function<bool(const QString &source)> change;  ///< done once the first MB is copied
    };
    // 4,096 'x' bytes, which differ from the patterned source at any offset.
    const QByteArray other(4096, 'x');
    const Case cases[] = {
        {"bytes already copied are written again, source just made", false, false,
         [&](const QString &s) { return patch(s, 0, other); }},
        {"bytes already copied are written again, source old", false, true,
         [&](const QString &s) { return patch(s, 0, other); }},
        {"bytes not yet copied are written", false, true, [&](const QString &s) { return patch(s, 2 << 20, other); }},
        {"the source is cut short", false, true, [](const QString &s) { return QFile::resize(s, 1536 * 1024); }},
        {"the source is cut short and grows back to its size", false, true,
         [](const QString &s) {
             const qint64 size = QFileInfo(s).size();
             // Shrinking to 1 MiB and growing back leaves the size as before but zeroes everything
             // after the first MiB, so the size alone cannot show the change.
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.mdb"));
        const QString target = dir.filePath(QStringLiteral("value1.mdb"));
        if (c.database) {
            ASSERT_TRUE(make_database(source, 7, 3000));
            ASSERT_TRUE(make_database(target, 1, 3000));
        } else {
            QByteArray bytes(3 << 20, Qt::Uninitialized);
            // Each byte depends on its position and its 4,096-byte block, so an overwritten block
            // differs from the original.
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
        const bool copied = safe_copy(source, target, c.database ? ktv::store::database_copy_check() : CopyCheck::None, &error,
                                      [&](qint64 done, qint64) {
                                          // The `changed` flag makes the change happen once,
                                          // however many progress reports follow.
                                          if (done >= (1 << 20) && !changed) {
                                              changed = true;
                                              EXPECT_TRUE(c.change(source));
                                          }
                                          return true;
                                      });
        ASSERT_TRUE(changed);
        EXPECT_FALSE(copied);
        EXPECT_TRUE(error.contains(QLatin1String("changed while it was copied"))) << error.toStdString();
        EXPECT_EQ(read_file(target), good);
        // Only source and target remain, so the abandoned temporary was removed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left

        // Copied again once it holds still, the source replaces the old copy.
        ASSERT_TRUE(safe_copy(source, target, c.database ? ktv::store::database_copy_check() : CopyCheck::None, &error))
            << error.toStdString();
        EXPECT_EQ(read_file(target), read_file(source));
    }
}

TEST(SafeCopy, ACutShortDatabaseIsRefused)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    const QString target = dir.filePath(QStringLiteral("value1.mdb"));
    ASSERT_TRUE(make_database(source, 7, 3000));
    ASSERT_TRUE(make_database(target, 1, 3000));
    const qint64 size = QFileInfo(source).size();
    // The cuts are one 4,096-byte page short, half, half plus 100 bytes, and 100 bytes.
    for (const qint64 cut : {size - 4096, size / 2, size / 2 + 100, qint64(100)}) {
        SCOPED_TRACE(cut);
        // The source is rebuilt on each pass because the previous resize destroyed it.
        ASSERT_TRUE(make_database(source, 7, 3000));
        ASSERT_TRUE(QFile::resize(source, cut));
        QString error;
        EXPECT_FALSE(safe_copy(source, target, ktv::store::database_copy_check(), &error));
        EXPECT_EQ(value_in(target), 1);
    }
}

TEST(SafeCopy, ALeftoverWriteAheadLogNeverReachesTheNewDatabase)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    const QString target = dir.filePath(QStringLiteral("value1.mdb"));
    ASSERT_TRUE(make_database(source, 7, 3000));
    ASSERT_TRUE(make_database(target, 1, 3000));

    // A program that ended while its database was in WAL mode: the log holds
    // committed writes the file does not have yet.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(target).constData(), &db), SQLITE_OK);
    // wal_autocheckpoint=0 keeps the committed changes in the -wal file instead of moving them
    // into the database.
    ASSERT_TRUE(run(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; UPDATE t SET a = 2;"
                        "DELETE FROM filler WHERE rowid % 3 = 0;"));
    const QString wal = target + QStringLiteral("-wal");
    // Copies are taken while the connection is open; closing it checkpoints and removes the log,
    // and the copies then restore a leftover log with writes the file lacks.
    ASSERT_TRUE(QFile::copy(wal, wal + QStringLiteral(".kept")));
    ASSERT_TRUE(QFile::copy(target, target + QStringLiteral(".kept")));
    sqlite3_close(db);
    QFile::remove(target);
    // The shared-memory file is removed so only the file and its log remain, as after the program
    // ended.
    QFile::remove(target + QStringLiteral("-shm"));
    ASSERT_TRUE(QFile::rename(target + QStringLiteral(".kept"), target));
    ASSERT_TRUE(QFile::rename(wal + QStringLiteral(".kept"), wal));

    QString error;
    ASSERT_TRUE(safe_copy(source, target, ktv::store::database_copy_check(), &error)) << error.toStdString();
    // The old log must not survive beside the new file, which reads 7 from the source and not 2
    // from the log.
    EXPECT_FALSE(QFile::exists(wal));
    EXPECT_EQ(read_file(target), read_file(source));
    EXPECT_EQ(value_in(target), 7);
}


TEST(SafeCopy, KeepsTheExecuteBit)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("wncs.dll"));
    ASSERT_TRUE(write_file(src, "#!/bin/sh\n"));
    QFile::setPermissions(src, QFile::permissions(src) | QFileDevice::ExeOwner);
    const QString dst = dir.filePath(QStringLiteral("qv_mainplay"));
    ASSERT_TRUE(safe_copy(src, dst, CopyCheck::None));
    // The owner execute bit set on the source is present on the copy.
    EXPECT_TRUE(QFile::permissions(dst) & QFileDevice::ExeOwner);
}

TEST(Commands, RunWithoutAShell)
{
    // Runs of spaces separate arguments, double quotes keep spaces inside one argument, and `""`
    // gives an empty argument.
    EXPECT_EQ(split_command(QStringLiteral("hostnamectl  set-hostname")),
              (QStringList{QStringLiteral("hostnamectl"), QStringLiteral("set-hostname")}));
    EXPECT_EQ(split_command(QStringLiteral("\"/opt/my tool\" -x \"\"")),
              (QStringList{QStringLiteral("/opt/my tool"), QStringLiteral("-x"), QString()}));

    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("name"));
    // The hostname command is replaced by touch, so the name arrives as a single file argument and
    // the marker's existence proves it.
    qputenv("KTV_SET_HOSTNAME_CMD", QByteArray("/usr/bin/touch"));
    // A name with shell characters is one argument, never a command.
    EXPECT_TRUE(run_set_hostname(marker));
    EXPECT_TRUE(QFile::exists(marker));
    // A failing command makes run_set_hostname return false.
    qputenv("KTV_SET_HOSTNAME_CMD", QByteArray("/bin/false"));
    EXPECT_FALSE(run_set_hostname(QStringLiteral("room1; reboot")));
    // Left set to /bin/true for the tests that follow.
    qputenv("KTV_SET_HOSTNAME_CMD", QByteArray("/bin/true"));
}

TEST(Commands, SettingOrDefaultThenSplit)
{
    qunsetenv("KTV_TEST_SOME_CMD");
    // An unset variable gives the default, split. A set value replaces the default and is split
    // the same way, quoting included.
    EXPECT_EQ(ktv::platform::command_setting("KTV_TEST_SOME_CMD", "net usershare add"),
              (QStringList{QStringLiteral("net"), QStringLiteral("usershare"), QStringLiteral("add")}));
    qputenv("KTV_TEST_SOME_CMD", QByteArray("\"/opt/my player\" -q"));
    EXPECT_EQ(ktv::platform::command_setting("KTV_TEST_SOME_CMD", "aplay -q"),
              (QStringList{QStringLiteral("/opt/my player"), QStringLiteral("-q")}));
    qputenv("KTV_TEST_SOME_CMD", QByteArray());  // set empty: switched off
    EXPECT_TRUE(ktv::platform::command_setting("KTV_TEST_SOME_CMD", "aplay -q").isEmpty());
    qunsetenv("KTV_TEST_SOME_CMD");
}

TEST(Sound, FallsBackToTheAlert)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("keyin.wav"));
    // 44 bytes: "RIFF", a size, "WAVEfmt " and 28 zero bytes. This header is enough to count as
    // playable.
    ASSERT_TRUE(write_file(wav, QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(28, '\0')));
    const QString bad = dir.filePath(QStringLiteral("bad.wav"));
    ASSERT_TRUE(write_file(bad, "not a wave"));

    QStringList seen;
    int beeps = 0;
    set_sound_observer([&](const QString &f) { seen << f; });
    set_beep_hook([&] { ++beeps; });
    qputenv("KTV_SOUND_CMD", QByteArray(""));
    play_sound(wav);
    play_sound(bad);
    play_sound(QString());
    play_sound(dir.filePath(QStringLiteral("missing.wav")));
    // The observer records the file played, or an empty name when the sound falls back to the
    // beep. The bad header, the empty name and the missing file each gave one of the 3 beeps.
    EXPECT_EQ(seen, (QStringList{wav, QString(), QString(), QString()}));
    EXPECT_EQ(beeps, 3);
    set_sound_observer({});
    set_beep_hook({});
}

TEST(Sound, AFileRewrittenInPlaceIsCheckedAgain)
{
    // The header check is kept per file; a sound replaced under the same name counts
    // from the next play on, whichever way it changed.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("WAITE.wav"));
    const QByteArray wave = QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(28, '\0');
    QStringList seen;
    set_sound_observer([&](const QString &f) { seen << f; });
    qputenv("KTV_SOUND_CMD", QByteArray(""));
    // The same file is rewritten before each play, and each play must judge the current contents.
    // A wave replaced by a non-wave, or back again, is noticed whether or not the size changed.
    const struct { QByteArray bytes; bool playable; } steps[] = {
        {wave, true}, {wave, true}, {"not a wave at all, and longer", false}, {"RIFFxxxxWAVx", false}, {wave, true},
    };
    for (const auto &step : steps) {
        ASSERT_TRUE(write_file(file, step.bytes));
        seen.clear();
        play_sound(file);
        EXPECT_EQ(seen, QStringList{step.playable ? file : QString()}) << step.bytes.constData();
    }
    ASSERT_TRUE(QFile::remove(file));
    seen.clear();
    play_sound(file);
    // Once the file is removed, the next play falls back too.
    EXPECT_EQ(seen, QStringList{QString()});
    set_sound_observer({});
}

TEST(SingleInstance, SecondStartAsksTheFirstToComeForward)
{
    SingleInstance first(QStringLiteral("QV_VOD_CRL"));
    ASSERT_TRUE(first.acquire());
    QSignalSpy raised(&first, &SingleInstance::raise_requested);

    SingleInstance second(QStringLiteral("QV_VOD_CRL"));
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.ask_holder_to_raise());
    // The count test covers a signal that was delivered before wait() began.
    EXPECT_TRUE(raised.wait(10000) || raised.count() == 1);

    // Names with path characters stay inside the runtime folder.
    SingleInstance odd(QStringLiteral("../../etc/x"));
    // A name containing "../" still locks, and no lock file appears outside the runtime folder.
    EXPECT_TRUE(odd.acquire());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/x.lock")));
}

TEST(Keyboard, NumLockFromTheKeyboardLeds)
{
    // Each LED is a folder holding a brightness file. Num-lock is -1 when no numlock LED is
    // present and 1 if any numlock LED is on, even when another is off.
    struct Case { const char *name; QList<QPair<QString, QByteArray>> leds; int state; } cases[] = {
        {"no keyboard shows one", {{QStringLiteral("input0::capslock"), "1\n"}}, -1},
        {"off", {{QStringLiteral("input0::numlock"), "0\n"}}, 0},
        {"on", {{QStringLiteral("input0::numlock"), "1\n"}}, 1},
        {"one of two keyboards on", {{QStringLiteral("input0::numlock"), "0\n"}, {QStringLiteral("input3::numlock"), "1\n"}}, 1},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        for (const auto &[name, brightness] : c.leds)
            ASSERT_TRUE(write_file(dir.filePath(name + QStringLiteral("/brightness")), brightness));
        EXPECT_EQ(num_lock_state(dir.path()), c.state) << c.name;
    }
}
