/*
 * Tests the store layer: the SQLite-backed Database files made from a Schema kind and a password,
 * Table cursors with named indexes, seek, find_first and add/edit/update/remove, the Statement
 * wrapper, Money amounts and password settings read from a Profile. The StoreTest fixture gives
 * each test a fresh temporary folder. make() creates a database file in it, song_library() fills
 * rows whose titles order differently by GBK and UTF-8 bytes, and walk() reads one field across a
 * whole cursor. Several tests also open a raw sqlite3 handle on the same file to hold locks or
 * change the schema. For those tests the order of BEGIN, COMMIT or ROLLBACK on that handle
 * relative to Database::open decides what the test sees.
 */
#include "store/database.h"

#include "billing/money.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/passwords.h"
#include "store/schema.h"
#include "store/statement.h"
#include "text/gbk.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace ktv;
using namespace ktv::store;

namespace {

// Each test gets its own QTemporaryDir, so file names such as value1.mdb repeat across tests
// without clashing; the folder and its files go away with the fixture.
class StoreTest : public ::testing::Test
{
protected:
    // The name is taken as Latin-1, so only ASCII file names are meant here.
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // Database::create makes a new file and refuses an existing one. A failure is recorded with
    // its error text, and the null pointer is returned rather than aborting the test. The password
    // defaults to empty.
    std::unique_ptr<Database> make(const char *name, Schema kind, const QString &password = {})
    {
        QString error;
        auto db = Database::create(path(name), kind, password, &error);
        EXPECT_TRUE(db) << error.toStdString();
        return db;
    }

    /** A song library whose titles sort differently by GBK bytes and by UTF-8 bytes. */
    std::unique_ptr<Database> song_library()
    {
        auto db = make("song_qv.mdb", Schema::SongLibrary);
        auto t = db->open_table(QStringLiteral("song_lib"));
        const struct { const char *code; const char *title; } rows[] = {
            {"10", "一"},     // GBK D2BB, UTF-8 E4B880
            {"9", "啊"},      // GBK B0A1, UTF-8 E5958A: first by GBK, last by UTF-8
            {"0012", "abc"},
            {"", "一"},       // same title as row 1: ties stay in row order
            {"10", "中国"},   // same code as row 1
        };
        // All five inserts run in one transaction that is committed below; each row follows the
        // add_new, set_field, update sequence that saves one new row.
        EXPECT_TRUE(db->begin());
        for (const auto &r : rows) {
            t->add_new();
            t->set_field(QStringLiteral("song_n"), QString::fromUtf8(r.code));
            t->set_field(QStringLiteral("s_name"), QString::fromUtf8(r.title));
            EXPECT_TRUE(t->update()) << t->error().toStdString();
        }
        EXPECT_TRUE(db->commit());
        return db;
    }

    // Starts from move_first, so any earlier cursor position is lost. It leaves the cursor at eof,
    // which later checks rely on.
    static QStringList walk(Table &t, const char *field)
    {
        QStringList seen;
        for (t.move_first(); !t.eof(); t.move_next())
            seen << t.text(QLatin1String(field));
        return seen;
    }

    QTemporaryDir m_dir;
};

// Turns UTF-8 literals into a QStringList so expected lists can hold Chinese text.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromUtf8(i);
    return out;
}

}  // namespace

TEST_F(StoreTest, IndexesVisitEveryRowOnceInTheirOrder)
{
    auto db = song_library();
    auto t = db->open_table(QStringLiteral("song_lib"));
    ASSERT_TRUE(t);
    // No index is set yet, so rows come back in the order they were written.
    EXPECT_EQ(walk(*t, "s_name"), list({"一", "啊", "abc", "一", "中国"}));  // row order without an index

    // The s_name index compares GBK bytes: "abc" (0x61...) is first, then 啊 (B0A1), then the two 一
    // rows (D2BB) in row order, then 中国.
    ASSERT_TRUE(t->set_index(QStringLiteral("s_name")));
    const QStringList by_gbk = walk(*t, "song_n");
    EXPECT_EQ(by_gbk, list({"0012", "9", "10", "", "10"}));  // abc, 啊, 一 (row 1), 一 (row 4), 中国
    // The order SQLite would give (BINARY on UTF-8) differs: 一 before 啊.
    ktv::store::Statement stmt(*db, "SELECT song_n FROM song_lib ORDER BY s_name, rowid");
    QStringList by_utf8;
    while (stmt.step() == ktv::store::Statement::Step::Row)
        by_utf8 << stmt.column_text(0);
    // Only inequality is checked, so the test holds however SQLite places 中国.
    EXPECT_NE(by_utf8, by_gbk);

    ASSERT_TRUE(t->set_index(QStringLiteral("song_num")));
    EXPECT_EQ(walk(*t, "s_name"), list({"一", "啊", "一", "中国", "abc"}));  // 0 (""), 9, 10, 10, 12
    // Changing the index reorders the walk but keeps all five rows.
    EXPECT_EQ(t->record_count(), 5);

    // calldate names no index of song_lib; the call fails and leaves the message in error().
    EXPECT_FALSE(t->set_index(QStringLiteral("calldate")));
    EXPECT_TRUE(t->error().contains(QLatin1String("no index calldate")));
}

TEST_F(StoreTest, SeekFindsTheFirstEqualKeyOrReportsNoMatch)
{
    auto db = song_library();
    auto t = db->open_table(QStringLiteral("song_lib"));
    ASSERT_TRUE(t->set_index(QStringLiteral("song_num")));
    // Keys are converted to the index's type. "x" does not convert, so it finds nothing even
    // though the empty-code row orders as 0.
    struct Case { QVariant key; bool found; const char *title; } cases[] = {
        {10, true, "一"},                     // first of the two rows with code 10
        {QStringLiteral(" 12 "), true, "abc"},  // text converted to the key's type
        {9.0, true, "啊"},
        {11, false, ""},
        {QStringLiteral("x"), false, ""},
    };
    for (const Case &c : cases) {
        // seek returns whether it found a row, no_match() reports the opposite, and a miss leaves
        // the cursor at eof.
        EXPECT_EQ(t->seek(c.key), c.found) << c.key.toString().toStdString();
        EXPECT_EQ(t->no_match(), !c.found);
        if (c.found)
            EXPECT_EQ(t->text(QStringLiteral("s_name")), QString::fromUtf8(c.title));
        else
            EXPECT_TRUE(t->eof());
    }
    // Seek lands on the first of the two rows with code 10; move_next then goes on in index order
    // to the second, 中国.
    ASSERT_TRUE(t->seek(10));
    t->move_next();
    EXPECT_EQ(t->text(QStringLiteral("s_name")), QStringLiteral("中国"));

    ASSERT_TRUE(t->set_index(QStringLiteral("s_name")));
    EXPECT_TRUE(t->seek(QStringLiteral("一")));
    EXPECT_EQ(t->text(QStringLiteral("song_n")), QStringLiteral("10"));
    // Besides QString, a key in GBK bytes is accepted and compared as those bytes.
    EXPECT_TRUE(t->seek(gbk::from_unicode(u"啊")));  // GBK bytes as the programs hold them
    // Only whole titles match: 一 exists but the key 一二 does not, so there is no prefix match.
    EXPECT_FALSE(t->seek(QStringLiteral("一二")));
}

TEST_F(StoreTest, JournalDateSeekIgnoresLaterDates)
{
    // A journal file is created with the default journal password, which the reopen below must
    // give again.
    auto db = make("detail.mdb", Schema::Journal, QLatin1String(default_journal_password));
    auto t = db->open_table(QStringLiteral("cus_waste"));
    const struct { const char *date; const char *time; int room; } rows[] = {
        {"2026-01-07", "10:00:00", 1}, {"2026-01-05", "23:00:00", 2}, {"2026-01-05", "22:00:00", 3},
        {"2026-01-07", "01:00:00", 4},
    };
    for (const auto &r : rows) {
        t->add_new();
        t->set_field(QStringLiteral("box_num"), r.room);
        t->set_field(QStringLiteral("calldate"), QDate::fromString(QLatin1String(r.date), Qt::ISODate));
        t->set_field(QStringLiteral("calltime"), QLatin1String(r.time));
        t->set_field(QStringLiteral("calltype"), QStringLiteral("KK"));
        t->set_field(QStringLiteral("thisvalue"), 0);
        ASSERT_TRUE(t->update()) << t->error().toStdString();
    }
    // The file is closed and opened again exclusively, so the index and seeks below run on what
    // was written to disk.
    db.reset();
    OpenOptions options;
    options.exclusive = true;
    options.password = QLatin1String(default_journal_password);
    QString error;
    db = Database::open(path("detail.mdb"), options, &error);
    ASSERT_TRUE(db) << error.toStdString();
    t = db->open_table(QStringLiteral("cus_waste"));
    ASSERT_TRUE(t->set_index(QStringLiteral("calldate")));

    // No row has 2026-01-06; seek reports no match rather than moving to the next later date,
    // 2026-01-07.
    EXPECT_FALSE(t->seek(QStringLiteral("2026-01-06")));
    EXPECT_TRUE(t->no_match());
    // A key that does not parse as a date is also no match, not an error.
    EXPECT_FALSE(t->seek(QStringLiteral("not a date")));
    EXPECT_TRUE(t->no_match());

    // Seek lands on the first 01-05 row. Walking on gives rooms 2 and 3 in write order, even
    // though 23:00 comes before 22:00. The walk then continues into the 01-07 rows 1 and 4.
    ASSERT_TRUE(t->seek(QStringLiteral("2026-01-05")));
    QList<int> rooms;
    for (; !t->eof(); t->move_next())
        rooms << t->field(QStringLiteral("box_num")).toInt();
    EXPECT_EQ(rooms, (QList<int>{2, 3, 1, 4}));  // by date, rows of one date as written
    // A trailing space, slashes and unpadded month and day all parse to the same date.
    for (const char *key : {"2026-01-05 ", "2026/1/5", "2026-1-5"}) {  // the date part of an opening moment
        EXPECT_TRUE(t->seek(QLatin1String(key))) << key;
        EXPECT_EQ(t->field(QStringLiteral("box_num")).toInt(), 2) << key;
    }
    ASSERT_TRUE(t->seek(QDate(2026, 1, 7)));
    EXPECT_EQ(t->field(QStringLiteral("box_num")).toInt(), 1);
    // move_first goes to the first row in index order (room 2), not to the first row written (room
    // 1).
    t->move_first();
    EXPECT_EQ(t->field(QStringLiteral("box_num")).toInt(), 2);
    EXPECT_EQ(t->record_count(), 4);
}

TEST_F(StoreTest, CounterKeyIsReadableAtOnceAndNeverHandedOutAgain)
{
    // A rooms file with the default rooms password; the wine table's ID is filled from a counter.
    auto db = make("value1.mdb", Schema::Rooms, QLatin1String(default_rooms_password));
    auto wine = db->open_table(QStringLiteral("wine"));
    ASSERT_TRUE(wine->set_index(QStringLiteral("PrimaryKey")));
    QList<qint64> codes;
    for (const char *name : {"青岛啤酒", "百威啤酒", "喜力啤酒"}) {
        wine->add_new();
        // The code is readable right after add_new, before update saves the row.
        codes << wine->field(QStringLiteral("ID")).toLongLong();
        wine->set_field(QStringLiteral("name"), QString::fromUtf8(name));
        wine->set_field(QStringLiteral("price"), 15);
        ASSERT_TRUE(wine->update()) << wine->error().toStdString();
    }
    EXPECT_EQ(codes, (QList<qint64>{1, 2, 3}));

    // A new row saved with no values at all still gets its code (the catalogue editor's "add").
    wine->add_new();
    const qint64 bare = wine->field(QStringLiteral("ID")).toLongLong();
    EXPECT_EQ(bare, 4);
    ASSERT_TRUE(wine->update());

    // The bare row exists; its unset name reads as null, not as empty text.
    ASSERT_TRUE(wine->seek(4));
    EXPECT_TRUE(wine->field(QStringLiteral("name")).isNull());
    // Removing 4, the highest code, and then 2 still gives 5 next. The counter does not restart
    // from the highest remaining code, which is 3.
    ASSERT_TRUE(wine->remove());
    ASSERT_TRUE(wine->seek(2));
    ASSERT_TRUE(wine->remove());
    wine->add_new();
    EXPECT_EQ(wine->field(QStringLiteral("ID")).toLongLong(), 5);  // neither 2 nor 4 again
    // The row is discarded unsaved, but code 5 stays used up: after reopening, the next code is 6.
    wine->cancel_update();

    // Also after reopening the file.
    db.reset();
    OpenOptions options;
    options.password = QLatin1String(default_rooms_password);
    db = Database::open(path("value1.mdb"), options);
    ASSERT_TRUE(db);
    wine = db->open_table(QStringLiteral("wine"));
    wine->add_new();
    EXPECT_EQ(wine->field(QStringLiteral("ID")).toLongLong(), 6);
    wine->set_field(QStringLiteral("name"), QStringLiteral("燕京啤酒"));
    ASSERT_TRUE(wine->update());
    // A cursor opened on the reopened file has no index until one is set.
    ASSERT_TRUE(wine->set_index(QStringLiteral("PrimaryKey")));
    EXPECT_EQ(walk(*wine, "ID"), list({"1", "3", "6"}));
    // find_first takes a field=value condition and moves to the first match.
    EXPECT_TRUE(wine->find_first(QStringLiteral("ID=3")));
    EXPECT_EQ(wine->text(QStringLiteral("name")), QStringLiteral("喜力啤酒"));
    // money() returns a Money, so 3 × 15 is exact and prints with four decimals as 45.0000.
    EXPECT_EQ((3 * wine->money(QStringLiteral("price"))).to_text(), QStringLiteral("45.0000"));
    EXPECT_FALSE(wine->find_first(QStringLiteral("ID=2")));
    EXPECT_TRUE(wine->no_match());
    // Text after the comparison makes find_first fail; the table is still there, as the walk below
    // shows.
    EXPECT_FALSE(wine->find_first(QStringLiteral("ID=1; DROP TABLE wine")));

    // A second cursor on the same file sees the first one's changes, and the first keeps its row.
    auto other = db->open_table(QStringLiteral("WINE"));
    ASSERT_TRUE(other);
    ASSERT_TRUE(wine->seek(3));
    ASSERT_TRUE(other->find_first(QStringLiteral("ID=1")));
    ASSERT_TRUE(other->remove());
    // Removing row 1 through the other cursor leaves this cursor on row 3.
    EXPECT_EQ(wine->field(QStringLiteral("ID")).toInt(), 3);
    EXPECT_EQ(walk(*wine, "ID"), list({"3", "6"}));
}

TEST_F(StoreTest, DeletingWhileWalkingAndEditingKeys)
{
    auto db = make("value1.mdb", Schema::Rooms);
    auto boxx = db->open_table(QStringLiteral("boxx"));
    QString error;
    // append_reset_rooms adds rooms 1 to 5, named 包房1 to 包房5.
    ASSERT_TRUE(append_reset_rooms(*boxx, 5, &error)) << error.toStdString();
    ASSERT_TRUE(boxx->set_index(QStringLiteral("PrimaryKey")));
    EXPECT_EQ(walk(*boxx, "box_alias"), list({"包房1", "包房2", "包房3", "包房4", "包房5"}));
    EXPECT_EQ(boxx->text(QStringLiteral("bak")), QString());  // at the end: no row, no crash

    // Moving room 2 to number 9 keeps the cursor on it, in its new place.
    ASSERT_TRUE(boxx->seek(2));
    boxx->edit();
    boxx->set_field(QStringLiteral("box_num"), 9);
    // After a key edit the cursor follows the row to its new place in the index.
    ASSERT_TRUE(boxx->update()) << boxx->error().toStdString();
    EXPECT_EQ(boxx->field(QStringLiteral("box_num")).toInt(), 9);
    EXPECT_EQ(walk(*boxx, "box_num"), list({"1", "3", "4", "5", "9"}));
    // A duplicate room number is refused and nothing changes.
    ASSERT_TRUE(boxx->seek(1));
    boxx->edit();
    boxx->set_field(QStringLiteral("box_num"), 3);
    EXPECT_FALSE(boxx->update());
    EXPECT_FALSE(boxx->error().isEmpty());

    // The reset's "delete every row": remove, move_next, until the end.
    int deleted = 0;
    // remove followed by move_next must not skip a row: all five rooms, including room 1 after its
    // refused edit, are counted.
    for (boxx->move_first(); !boxx->eof(); boxx->move_next())
        deleted += boxx->remove() ? 1 : 0;
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(boxx->record_count(), 0);
    // A fresh cursor sees the emptied table at once.
    auto again = db->open_table(QStringLiteral("boxx"));
    EXPECT_TRUE(again->eof());
}

TEST_F(StoreTest, SingerTableStatementsAndDuplicateKey)
{
    auto db = make("star_pynew.mdb", Schema::SingerTable);
    // singer_drop_statement drops star_py; the table can then no longer be opened.
    ASSERT_TRUE(db->execute(QLatin1String(singer_drop_statement))) << db->error().toStdString();
    EXPECT_FALSE(db->open_table(QStringLiteral("star_py")));
    // A second drop fails, and its message names the table.
    EXPECT_FALSE(db->execute(QLatin1String(singer_drop_statement)));  // no table left to drop
    EXPECT_TRUE(db->error().contains(QLatin1String("star_py")));
    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE star_py ") +
                            QStringLiteral("(star_name TEXT (16) CONSTRAINT star_name PRIMARY KEY, star_num integer , "
                                           "star_file text (16) );")))
        << db->error().toStdString();
    // The table is recreated with star_name as primary key. The file is reopened with default
    // options, which give no password.
    db.reset();
    db = Database::open(path("star_pynew.mdb"), OpenOptions());
    ASSERT_TRUE(db);

    auto t = db->open_table(QStringLiteral("star_py"));
    ASSERT_TRUE(t->set_index(QStringLiteral("star_name")));
    // Empty text is a value like any other, so a second "" is refused as a duplicate, just like a
    // second 一.
    const struct { const char *name; int num; bool saved; } rows[] = {
        {"一", 1, true}, {"啊", 2, true}, {"", 3, true}, {"一", 4, false}, {"", 5, false}, {"Beyond", 6, true},
    };
    for (const auto &r : rows) {
        t->add_new();
        t->set_field(QStringLiteral("star_name"), QString::fromUtf8(r.name));
        t->set_field(QStringLiteral("star_num"), r.num);
        t->set_field(QStringLiteral("star_file"), QStringLiteral("star%1.txt").arg(r.num));
        EXPECT_EQ(t->update(), r.saved) << r.num;
        if (!r.saved)
            EXPECT_TRUE(t->error().contains(QLatin1String("UNIQUE"))) << t->error().toStdString();
    }
    // GBK order of the saved names: "" (3), Beyond (6), 啊 B0A1 (2), 一 D2BB (1).
    EXPECT_EQ(walk(*t, "star_num"), list({"3", "6", "2", "1"}));
}

TEST_F(StoreTest, BadFilesGiveClearErrors)
{
    // The returned database is dropped at the end of this statement, so the file is closed before
    // its bytes are read.
    make("good.mdb", Schema::Rooms, QStringLiteral("secret"));
    QFile good(path("good.mdb"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    auto write = [this](const char *name, const QByteArray &data) {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
    };
    // The noise bytes come from a fixed formula, so every run writes the same file.
    QByteArray noise(8192, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    write("noise.mdb", noise);
    write("empty.mdb", QByteArray());
    // Half of the valid file: it still starts like a database but is reported as damaged.
    write("cut.mdb", bytes.left(bytes.size() / 2));
    QByteArray scribbled = bytes;
    for (qsizetype i = 4096 + 8; i < 3 * 4096; ++i)  // the pages after the schema page
        scribbled[i] = char(0xA5);
    write("scribbled.mdb", scribbled);
    {
        // Scoped so the file is closed before the opens below.
        std::unique_ptr<Database> plain = make("tableless.mdb", Schema::Rooms);
        ASSERT_TRUE(plain->execute(QStringLiteral("DROP TABLE boxx")));
    }

    // Passwords are case-sensitive, and an empty password is refused for a protected file. A file
    // that opens but lacks a table the schema needs reports the missing table.
    struct Case { const char *file; const char *password; const char *message; } cases[] = {
        {"good.mdb", "secret", nullptr},
        {"good.mdb", "Secret", "wrong password"},
        {"good.mdb", "", "wrong password"},
        {"missing.mdb", "secret", "not found"},
        {"noise.mdb", "", "not a database"},
        {"empty.mdb", "", "not a database"},
        {"cut.mdb", "secret", "damaged"},
        {"scribbled.mdb", "secret", "damaged"},
        {"tableless.mdb", "", "boxx is missing"},
    };
    for (const Case &c : cases) {
        OpenOptions options;
        options.password = QLatin1String(c.password);
        QString error;
        auto db = Database::open(path(c.file), options, &error);
        if (!c.message) {
            EXPECT_TRUE(db) << c.file << ": " << error.toStdString();
            continue;
        }
        EXPECT_FALSE(db) << c.file;
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.file << ": " << error.toStdString();
    }
    EXPECT_FALSE(Database::create(path("good.mdb"), Schema::Rooms, {}));  // never over an existing file
}

TEST_F(StoreTest, LockedFileFailsWithinTheTimeout)
{
    make("value1.mdb", Schema::Rooms);
    sqlite3 *other = nullptr;
    // A second connection outside Database takes an exclusive lock on the file.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path("value1.mdb")).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    OpenOptions options;
    options.exclusive = true;
    // The open waits about 200 ms for the lock and then gives up; the 5000 ms bound only shows
    // that it does not wait without end.
    options.busy_timeout_ms = 200;
    QElapsedTimer timer;
    timer.start();
    QString error;
    EXPECT_FALSE(Database::open(path("value1.mdb"), options, &error));
    EXPECT_TRUE(error.contains(QLatin1String("locked by another program"))) << error.toStdString();
    EXPECT_LT(timer.elapsed(), 5000);

    // Opened while free, a later write meets the lock the same way.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    auto db = Database::open(path("value1.mdb"), options, &error);
    ASSERT_TRUE(db) << error.toStdString();
    auto boxx = db->open_table(QStringLiteral("boxx"));
    // The lock is taken after the open, so the failure comes at the write instead.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    boxx->add_new();
    boxx->set_field(QStringLiteral("box_num"), 1);
    EXPECT_FALSE(boxx->update());
    EXPECT_TRUE(boxx->error().contains(QLatin1String("locked"))) << boxx->error().toStdString();
    EXPECT_TRUE(boxx->eof());  // the read fails too, without a hang
    // Releasing the lock and closing the raw handle leave the file to db alone.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // And an exclusive holder keeps other programs out for its operation only.
    EXPECT_FALSE(db->execute(QStringLiteral("DELETE FROM no_such_table")));
    // An open transaction holds the lock, so a second exclusive open fails until commit. After
    // that, another open succeeds while db stays open.
    EXPECT_TRUE(db->begin());
    auto second = Database::open(path("value1.mdb"), options, &error);
    EXPECT_FALSE(second);
    EXPECT_TRUE(db->commit());
    EXPECT_TRUE(Database::open(path("value1.mdb"), options, &error)) << error.toStdString();
}

TEST_F(StoreTest, TableOutlivingItsDatabaseFailsCleanly)
{
    auto db = make("value1.mdb", Schema::Rooms);
    auto wine = db->open_table(QStringLiteral("wine"));
    // The cursor is kept past its database: reads show eof and update fails with a message that
    // mentions "closed".
    db.reset();
    EXPECT_TRUE(wine->eof());
    wine->add_new();
    EXPECT_FALSE(wine->update());
    EXPECT_TRUE(wine->error().contains(QLatin1String("closed")));
}

TEST_F(StoreTest, StatementsAndTheCursorKeepEveryStorageClass)
{
    auto db = make("value1.mdb", Schema::Rooms);
    // v has no declared type, so each value keeps its own storage class: integer, real, text, blob
    // or NULL.
    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE mixed (k INTEGER PRIMARY KEY, v)"))) << db->error().toStdString();
    {
        // One prepared statement with numbered parameters is bound and run again for each row.
        Statement add(*db, "INSERT INTO mixed (k, v) VALUES (?1, ?2)");
        ASSERT_TRUE(add.ok()) << add.error().toStdString();
        EXPECT_TRUE(add.bind_int(1, 1) && add.bind_int(2, -7) && add.run());
        EXPECT_TRUE(add.bind_int(1, 2) && add.bind_double(2, 2.5) && add.run());
        EXPECT_TRUE(add.bind_int(1, 3) && add.bind_text(2, QStringLiteral("啊一")) && add.run());
        EXPECT_TRUE(add.bind_int(1, 4) && add.bind_utf8(2, QByteArrayView()) && add.run());  // empty text, not NULL
        add.clear_bindings();
        EXPECT_TRUE(add.bind_int(1, 5) && add.run());  // the value left unbound is NULL
        EXPECT_FALSE(add.bind_int(3, 0));              // no third parameter
        // Key 1 exists already: step reports Constraint. Masking with 0xff takes SQLite's primary
        // code out of an extended result code.
        add.bind_int(1, 1);
        EXPECT_EQ(add.step(), Statement::Step::Constraint);
        EXPECT_EQ(add.result_code() & 0xff, SQLITE_CONSTRAINT);
        // reset clears the failed step so the statement can run again.
        add.reset();
        EXPECT_TRUE(add.bind_int(1, 7) && add.bind_null(2) && add.run());  // usable again after the failure
    }
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO mixed VALUES (6, X'00FF0041')")));
    // The length 4 is given explicitly because the bytes include NULs.
    const QByteArray blob("\0\xff\0A", 4);

    using Type = Statement::Type;
    // Expected values in key order 1 to 7, one per row inserted above.
    const struct { Type type; QVariant value; } expected[] = {
        {Type::Integer, qlonglong(-7)}, {Type::Real, 2.5}, {Type::Text, QStringLiteral("啊一")},
        {Type::Text, QStringLiteral("")}, {Type::Null, QVariant()}, {Type::Blob, blob}, {Type::Null, QVariant()},
    };
    Statement read(*db, "SELECT k, v FROM mixed ORDER BY k");
    // The Statement and the cursor read the same rows side by side, one step each per pass.
    auto t = db->open_table(QStringLiteral("mixed"));
    ASSERT_TRUE(t) << db->error().toStdString();
    t->move_first();
    for (const auto &e : expected) {
        ASSERT_EQ(read.step(), Statement::Step::Row);
        ASSERT_FALSE(t->eof());
        const qint64 k = read.column_int(0);
        EXPECT_EQ(read.column_type(1), e.type) << k;
        switch (e.type) {
        case Type::Integer: EXPECT_EQ(read.column_int(1), e.value.toLongLong()); break;
        case Type::Real: EXPECT_EQ(read.column_double(1), e.value.toDouble()); break;
        case Type::Text: EXPECT_EQ(read.column_text(1), e.value.toString()); break;
        case Type::Blob: EXPECT_EQ(QByteArray(read.column_blob(1).data(), qsizetype(read.column_blob(1).size())), blob); break;
        // NULL read as text gives a null QString, unlike the empty text at key 4.
        case Type::Null: EXPECT_TRUE(read.column_text(1).isNull()) << k; break;
        }
        // The cursor's row cache gives the same values back.
        EXPECT_EQ(t->field(QStringLiteral("k")).toLongLong(), k);
        EXPECT_EQ(t->field(QStringLiteral("v")), e.value) << k;
        // Only the NULL rows give a null QVariant; the empty text at key 4 does not.
        EXPECT_EQ(t->field(QStringLiteral("v")).isNull(), e.type == Type::Null) << k;
        t->move_next();
    }
    // After seven rows the statement reports Done and the cursor reaches eof.
    EXPECT_EQ(read.step(), Statement::Step::Done);
    EXPECT_TRUE(t->eof());

    // A statement that does not prepare says why, also when it is stepped anyway.
    Statement bad(*db, "SELECT v FROM no_such_table");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.step(), Statement::Step::Error);
    // The prepare failure's code and message are kept and returned by later calls.
    EXPECT_EQ(bad.result_code(), SQLITE_ERROR);
    EXPECT_TRUE(bad.error().contains(QLatin1String("no such table: no_such_table"))) << bad.error().toStdString();
    EXPECT_FALSE(bad.run());
}

TEST(Money, ParsesPrintsAndMultipliesExactly)
{
    // At most four decimals are accepted: 1.23456 is refused rather than rounded, and a value too
    // large to hold is refused.
    struct Case { const char *text; bool ok; const char *printed; } cases[] = {
        {"12", true, "12.0000"},  {"12.5", true, "12.5000"}, {" -3.25 ", true, "-3.2500"},
        {"0.0001", true, "0.0001"}, {".5", true, "0.5000"},  {"1.23456", false, ""},
        {"12a", false, ""},         {"", false, ""},          {"1.2.3", false, ""},
        {"99999999999999999999", false, ""},
    };
    for (const Case &c : cases) {
        const std::optional<Money> m = Money::from_text(QString::fromLatin1(c.text));
        EXPECT_EQ(m.has_value(), c.ok) << c.text;
        if (m)
            EXPECT_EQ(m->to_text(), QLatin1String(c.printed)) << c.text;
    }
    Money total;
    // Ten times 0.1 is exactly 1, since amounts are held in whole units, not as doubles.
    for (int i = 0; i < 10; ++i)
        total += *Money::from_text(u"0.1");
    EXPECT_EQ(total, Money::from_whole(1));
    EXPECT_EQ((Money::from_whole(15) * 3).to_text(), QStringLiteral("45.0000"));
    // 2.3333 × 4 = 9.3332 exactly, with no rounding up to 9.3333.
    EXPECT_EQ((4 * *Money::from_text(u"2.3333")).to_text(), QStringLiteral("9.3332"));
    // Units are ten-thousandths: 0.1 + 0.2 as a double is just above 0.3 and rounds to 3000 units.
    EXPECT_EQ(Money::from_double(0.1 + 0.2).units(), 3000);
    // The short form drops trailing zeros, and the point too when nothing follows it.
    EXPECT_EQ(Money::from_text(u"30.5000")->to_short_text(), QStringLiteral("30.5"));
    EXPECT_EQ(Money::from_whole(30).to_short_text(), QStringLiteral("30"));
    EXPECT_GT(Money::from_units(std::numeric_limits<qint64>::max()) + Money::from_whole(1), Money());  // held, not wrapped
}

TEST_F(StoreTest, AmountsRoundTripThroughTheJournal)
{
    auto db = make("detail.mdb", Schema::Journal);
    auto t = db->open_table(QStringLiteral("cus_waste"));
    // Amounts are given as Money, as text, as an int and as a product; all are stored as amounts.
    const QVariant amounts[] = {QVariant::fromValue(*Money::from_text(u"0.1")), QStringLiteral("12.3456"), 45,
                                QVariant::fromValue(Money::from_whole(15) * 3)};
    for (const QVariant &a : amounts) {
        t->add_new();
        t->set_field(QStringLiteral("calldate"), QStringLiteral("2026-01-05"));
        t->set_field(QStringLiteral("thisvalue"), a);
        ASSERT_TRUE(t->update()) << t->error().toStdString();
    }
    t->add_new();
    // A comma as decimal mark is not an amount; the row is refused and does not show up in the
    // walk.
    t->set_field(QStringLiteral("thisvalue"), QStringLiteral("12,5"));
    EXPECT_FALSE(t->update());  // not an amount: refused, not stored as something else

    Money sum;
    QStringList shown;
    for (t->move_first(); !t->eof(); t->move_next()) {
        sum += t->money(QStringLiteral("thisvalue"));
        shown << t->text(QStringLiteral("thisvalue"));
    }
    EXPECT_EQ(shown, list({"0.1000", "12.3456", "45.0000", "45.0000"}));
    // 0.1 + 12.3456 + 45 + 45 = 102.4456, exact to the last unit.
    EXPECT_EQ(sum.to_text(), QStringLiteral("102.4456"));
}

TEST_F(StoreTest, PasswordsAreSettingsWithDocumentedDefaults)
{
    // The ini file does not exist yet, so both passwords fall back to their defaults.
    Profile box_all(path("box_all.ini"));
    EXPECT_EQ(rooms_password(box_all), QLatin1String("qetrz480315"));
    EXPECT_EQ(journal_password(box_all), QLatin1String("zq_536194"));
    // Section and key names match without regard to case: written in lower case, read back in
    // upper case.
    ASSERT_TRUE(box_all.write_str("database", "value1_pwd", "abc"));
    ASSERT_TRUE(box_all.write_str("DATABASE", "DETAIL_PWD", ""));
    EXPECT_EQ(rooms_password(box_all), QLatin1String("abc"));
    EXPECT_EQ(journal_password(box_all), QString());  // present but empty: not the default
    // A missing roomdesk.ini also gives the default rooms password.
    EXPECT_EQ(console_rooms_password(Profile(path("roomdesk.ini"))), QLatin1String("qetrz480315"));

    // A bar made in a folder whose box_all.ini names a password uses it.
    QString error;
    // Creates a bar with 2 rooms in the same folder; the passwords come from box_all.ini.
    ASSERT_TRUE(create_bar_files(m_dir.path(), 2, &error, true)) << error.toStdString();
    OpenOptions options;
    options.password = QStringLiteral("abc");
    EXPECT_TRUE(Database::open(path("value1.mdb"), options, &error)) << error.toStdString();
    // DETAIL_PWD is present but empty, so detail.mdb opens with no password.
    EXPECT_TRUE(Database::open(path("detail.mdb"), OpenOptions(), &error)) << error.toStdString();
    EXPECT_EQ(box_all.read_int("BOX", "ALLBOX", 0), 2);
    EXPECT_EQ(box_all.read_str("DATABASE", "VALUE1_PWD", ""), QByteArray("abc"));  // other lines kept
}

TEST_F(StoreTest, ScribbledFilesNeverCrash)
{
    QString error;
    ASSERT_TRUE(create_bar_files(m_dir.path(), 30, &error)) << error.toStdString();
    QFile good(path("value1.mdb"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    // Damage at many places, with and without the quick check: every open and walk
    // ends in rows or in a clear error.
    for (int round = 0; round < 40; ++round) {
        QByteArray damaged = bytes;
        // Each round damages a different place: round 0 covers 1 byte from offset 100, and round 2
        // covers 27 bytes from (2 × 7919 + 100) mod size.
        const qsizetype at = (qsizetype(round) * 7919 + 100) % damaged.size();
        for (qsizetype i = at; i < qMin(damaged.size(), at + 1 + round * 13); ++i)
            damaged[i] = char(i * 31 + round);
        QFile f(path("damaged.mdb"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        OpenOptions options;
        options.password = QLatin1String(default_rooms_password);
        // Even rounds run the quick check at open and odd rounds skip it, so damage may surface
        // either at open or during the walk.
        options.quick_check = round % 2 == 0;
        auto db = Database::open(path("damaged.mdb"), options, &error);
        if (!db) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        // Tables that do not open are skipped; the rest are walked with every field read as text.
        for (const char *name : {"boxx", "times", "wine", "disc", "cafe", "coco"}) {
            auto t = db->open_table(QLatin1String(name));
            if (!t)
                continue;
            t->set_index(QStringLiteral("PrimaryKey"));
            int rows = 0;
            // The walk is capped at 1000 rows, and the check below expects it to stop well before,
            // at the end of the data.
            for (t->move_first(); !t->eof() && rows < 1000; t->move_next(), ++rows) {
                for (const QString &field : t->field_names())
                    t->text(field);
            }
            EXPECT_LT(rows, 1000);
        }
    }
}

TEST(Store, LeadingNumberIsTheSongNumberOrderValue)
{
    // Leading whitespace and a sign are skipped, then digits with an optional fraction are read up
    // to the first other character. With no digits the value is 0, and "1 2" gives 1.
    const struct { const char *text; double value; } cases[] = {
        {"0012", 12}, {"12a", 12}, {"1.5x", 1.5}, {"a", 0}, {"", 0}, {" \t-3", -3},
        {"+4", 4}, {"-0", 0}, {"7.", 7}, {".5", 0.5}, {"1 2", 1},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ktv::store::leading_number(c.text), c.value) << c.text;
}

TEST_F(StoreTest, AnOlderJournalGetsTheNewColumnWhenOpenedForWritingAndOnlyThen)
{
    make("detail.mdb", Schema::Journal).reset();
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path("detail.mdb")).constData(), &other), SQLITE_OK);
    // Makes the file look like an older journal without callmoment. The row's thisvalue of 240000
    // units reads below as 24.
    ASSERT_EQ(sqlite3_exec(other,
                           "ALTER TABLE cus_waste DROP COLUMN callmoment; INSERT INTO cus_waste (box_num, calldate, "
                           "calltime, calltype, callvalue, callvaluename, callnum, thisvalue) VALUES "
                           "(5, '2026-12-13', '20:30:00', 'BB', 2, 'beer', 2, 240000)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Reads the column list through the raw handle, independent of Database.
    auto columns = [&]() {
        QStringList names;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(other, "SELECT name FROM pragma_table_info('cus_waste')", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return names;
    };
    const QStringList older = columns();
    ASSERT_FALSE(older.contains(QStringLiteral("callmoment")));

    struct Case { const char *what; bool read_only; bool locked; bool opens; bool upgraded; };
    // Order matters: a read-only open must not add the column, and neither may a writable open
    // that meets a lock. The first plain writable open adds it, and the next adds nothing more.
    const Case cases[] = {
        {"read-only open", true, false, true, false},
        {"writable open while another program writes", false, true, false, false},
        {"writable open", false, false, true, true},
        {"writable open again", false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // BEGIN IMMEDIATE takes the write lock, so the writable open cannot add the column and
        // fails.
        if (c.locked)
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        OpenOptions options;
        options.read_only = c.read_only;
        options.busy_timeout_ms = 200;
        QString error;
        auto db = Database::open(path("detail.mdb"), options, &error);
        // The lock is released right after the open, so the next case finds the file free.
        if (c.locked)
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        EXPECT_EQ(bool(db), c.opens) << error.toStdString();
        if (!c.opens)
            EXPECT_TRUE(error.contains(QLatin1String("locked by another program"))) << error.toStdString();
        // The upgrade appends callmoment as the last column.
        EXPECT_EQ(columns(), c.upgraded ? older + QStringList{QStringLiteral("callmoment")} : older);
        if (!db)
            continue;
        // The older row reads as it was; the new column is empty on it.
        auto t = db->open_table(QStringLiteral("cus_waste"));
        ASSERT_TRUE(t);
        t->move_first();
        ASSERT_FALSE(t->eof());
        EXPECT_EQ(t->money(QStringLiteral("thisvalue")), Money::from_whole(24));
        // callmoment reads as an empty QVariant on the older row, both when the column was added
        // and in the read-only case where it does not exist.
        EXPECT_EQ(t->field(QStringLiteral("callmoment")), QVariant());
    }
    sqlite3_close(other);
}
