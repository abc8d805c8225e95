/*
 * Tests rebuild_singer_table, which fills the star_py table of a singer database with one row per
 * singer file found in a folder. The files are found by a wildcard pattern such as star*.txt, and
 * each row takes its name from a register of number, key and name records. SetUp gives every test
 * a newly created empty database, no output folder and no register. The helpers write singer files
 * and the register, and rows() reads the table back in star_name index order. The expected results
 * fix which files become rows and which are skipped: empty files, unreadable ones, one numbered
 * 40000, and any whose name is already in the table.
 */
#include "library/singertable.h"
#include "listfile/listrecord.h"
#include "platform/paths.h"
#include "store/database.h"
#include "text/gbk.h"
#include "test_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace ktv;

namespace {

/** The console's rebuild: the program folder's singer table and register; the rows written (0 on failure). */
int rebuild_in_program_folder(const QString &folder, const QString &pattern)
{
    // The folder is passed through unresolved (for example "\\out\\"), while the database and
    // register are given as program-folder paths. The tests therefore expect the rebuild to
    // resolve the folder itself.
    return ktv::library::rebuild_singer_table(ktv::platform::program_path(u"\\star_pynew.mdb"), folder, pattern,
                                              ktv::platform::program_path(u"\\sys\\allstar.txt"))
        .rows;
}

using ktv::test::g;
using ktv::test::write_file;

// One table row as the tests compare it; the defaulted == compares name, number and file together.
struct Row
{
    QString name;
    qint64 number;
    QString file;
    bool operator==(const Row &) const = default;
};

// Lets gtest print mismatched rows as name/number/file instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << r.name.toStdString() << "/" << r.number << "/" << r.file.toStdString();
}

/** The singer table's rows in the order of its index "star_name". */
std::vector<Row> rows()
{
    std::vector<Row> out;
    // The database is opened anew on each call, so it sees what the last rebuild left. If the
    // database, table or index cannot be opened, the result is an empty vector, which looks the
    // same as an empty table.
    auto db = store::Database::open(platform::program_path(u"\\star_pynew.mdb"), {});
    if (!db)
        return out;
    auto table = db->open_table(QStringLiteral("star_py"));
    // Ordering by the star_name index is what puts the empty-name rows first in every expected
    // list.
    if (!table || !table->set_index(QStringLiteral("star_name")))
        return out;
    for (table->move_first(); !table->eof(); table->move_next())
        out.push_back({table->text(QStringLiteral("star_name")), table->field(QStringLiteral("star_num")).toLongLong(),
                       table->text(QStringLiteral("star_file"))});
    return out;
}

class SingerTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // Removing and then creating the database gives each test an empty singer table, whatever
        // an earlier test left behind.
        QFile::remove(platform::program_path(u"\\star_pynew.mdb"));
        ASSERT_TRUE(store::Database::create(platform::program_path(u"\\star_pynew.mdb"), store::Schema::SingerTable,
                                            QString(), &error))
            << error.toStdString();
        QDir(platform::program_path(u"\\out")).removeRecursively();
        // With no register file, a test that never calls register_of exercises the
        // missing-register case.
        QFile::remove(platform::program_path(u"\\sys\\allstar.txt"));
    }

    // The default content is one four-field record, which makes the file count as non-empty;
    // passing "" gives a file with no songs.
    static void star_file(const char *name, const QByteArray &content = "\"1\",\"E:\\a.mpg\",\"t\",\"5\"\r\n")
    {
        ASSERT_TRUE(write_file(platform::program_path(QStringLiteral("\\out\\") + QString::fromLatin1(name)), content));
    }

    // Each register record is number, "star" plus number, and the GBK name. Numbers may repeat,
    // and the expected rows show that the first name given for a number is the one used.
    static void register_of(const std::vector<std::pair<const char *, const char16_t *>> &singers)
    {
        QByteArray out;
        for (const auto &[number, name] : singers)
            listfile::append_record(out, {number, QByteArray("star") + number, g(name)});
        ASSERT_TRUE(write_file(platform::program_path(u"\\sys\\allstar.txt"), out));
    }
};

}  // namespace

TEST_F(SingerTable, OneRowPerNonEmptySingerFile)
{
    // Number 12 is registered twice and only "王菲" appears, so the first register entry wins.
    // Number 30 has no file, so it produces no row.
    register_of({{"1", u"刘德华"}, {"2", u"张学友"}, {"12", u"王菲"}, {"12", u"后来的王菲"}, {"30", u"没有歌"}});
    star_file("star1.txt");
    star_file("star12.txt");
    star_file("star2.txt", "");  // no songs
    star_file("w1.txt");
    // Of the five files, star2.txt is empty and w1.txt does not match star*.txt. That leaves three
    // rows: numbers 1, 12 and 99, with 99 getting the empty name.
    star_file("star99.txt");  // not in the register: empty name

    const library::SingerTableResult first = library::rebuild_singer_table(
        platform::program_path(u"\\star_pynew.mdb"), platform::program_path(u"\\out\\"), QStringLiteral("star*.txt"),
        platform::program_path(u"\\sys\\allstar.txt"));
    EXPECT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.rows, 3);
    const std::vector<Row> expected = {
        {QString(), 99, QStringLiteral("star99.txt")},
        {QStringLiteral("刘德华"), 1, QStringLiteral("star1.txt")},
        {QStringLiteral("王菲"), 12, QStringLiteral("star12.txt")},
    };
    EXPECT_EQ(rows(), expected);

    // Rebuilt, never updated: a second run starts from an empty table.
    QFile::remove(platform::program_path(u"\\out\\star1.txt"));
    // With star1.txt gone only star12 and star99 remain. Exactly two rows afterwards shows the old
    // row for singer 1 did not survive the rebuild.
    EXPECT_EQ(rebuild_in_program_folder(u"\\out\\"_qs, QStringLiteral("star*.txt")), 2);
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(SingerTable, DuplicateNamesAndUnreadableFilesAreSkipped)
{
    register_of({{"1", u"刘德华"}, {"3", u"刘德华"}, {"5", u"张学友"}});
    star_file("star1.txt");
    star_file("star3.txt");      // same name as singer 1
    star_file("star7.txt");      // not in the register: empty name
    star_file("star8.txt");      // not in the register either: the empty name is taken
    star_file("star40000.txt");  // beyond a 16-bit singer number
    star_file("star5.txt");
    const QString unreadable = platform::program_path(u"\\out\\star5.txt");
    // With only the owner's write bit set, star5.txt cannot be read by an ordinary user. Root
    // still reads it, so the expected counts branch on what isReadable reports.
    QFile(unreadable).setPermissions(QFileDevice::WriteOwner);
    const bool root_reads_anyway = QFileInfo(unreadable).isReadable();

    const library::SingerTableResult result = library::rebuild_singer_table(
        platform::program_path(u"\\star_pynew.mdb"), platform::program_path(u"\\out\\"), QStringLiteral("star*.txt"),
        platform::program_path(u"\\sys\\allstar.txt"));
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    // Without root, the rows are 1 and 7, and four files are skipped: star3 (duplicate name),
    // star8 (duplicate empty name), star40000 and star5. With root, star5 becomes a third row and
    // three are skipped.
    EXPECT_EQ(result.rows, root_reads_anyway ? 3 : 2);
    EXPECT_EQ(result.skipped, root_reads_anyway ? 3 : 4);
    std::vector<Row> expected = {
        {QString(), 7, QStringLiteral("star7.txt")},
        {QStringLiteral("刘德华"), 1, QStringLiteral("star1.txt")},
    };
    if (root_reads_anyway)
        expected.push_back({QStringLiteral("张学友"), 5, QStringLiteral("star5.txt")});
    EXPECT_EQ(rows(), expected);
}

TEST_F(SingerTable, MissingRegisterGivesEmptyNames)
{
    star_file("star1.txt");
    star_file("star2.txt");
    // Both get the empty name; the second collides with the first and is left out.
    EXPECT_EQ(rebuild_in_program_folder(u"\\out\\"_qs, QStringLiteral("star*.txt")), 1);
    EXPECT_EQ(rows(), (std::vector<Row>{{QString(), 1, QStringLiteral("star1.txt")}}));
}

TEST_F(SingerTable, MissingDatabaseWritesNothing)
{
    // With the database removed, the rebuild writes no rows and must not create a new database
    // file.
    QFile::remove(platform::program_path(u"\\star_pynew.mdb"));
    star_file("star1.txt");
    EXPECT_EQ(rebuild_in_program_folder(u"\\out\\"_qs, QStringLiteral("star*.txt")), 0);
    EXPECT_FALSE(QFileInfo::exists(platform::program_path(u"\\star_pynew.mdb")));
    // The register path is given unresolved here; the result must report failure together with a
    // non-empty error text.
    const library::SingerTableResult result = library::rebuild_singer_table(
        platform::program_path(u"\\star_pynew.mdb"), u"\\out\\"_qs, QStringLiteral("star*.txt"), u"\\sys\\allstar.txt"_qs);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
}

TEST_F(SingerTable, EmptyFolderGivesAnEmptyTable)
{
    register_of({{"1", u"刘德华"}});
    star_file("star1.txt");
    ASSERT_EQ(rebuild_in_program_folder(u"\\out\\"_qs, QStringLiteral("star*.txt")), 1);
    // After the folder itself is deleted, the rebuild reports 0 rows and leaves the table empty,
    // dropping the row from the first run.
    QDir(platform::program_path(u"\\out")).removeRecursively();
    EXPECT_EQ(rebuild_in_program_folder(u"\\out\\"_qs, QStringLiteral("star*.txt")), 0);
    EXPECT_TRUE(rows().empty());
}
