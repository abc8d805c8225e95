/*
 * Drives ktvtool's init-bar and dump commands. init-bar fills a bar folder with box_all.ini and
 * the password-protected value1.mdb and detail.mdb, and refuses to replace them without --force.
 * dump prints one table as CSV with CR LF line ends, header first, in the order of the index named
 * by --index. The tests check the room count and seeded rows, the overwrite rule, a clear message
 * and empty output for every bad request, and CSV quoting and row order for a song library built
 * directly through the Database API.
 */
#include "profile/profile.h"
#include "store/database.h"
#include "ktvtool_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ktv::store;

namespace {

// ktvtool arguments are a QStringList, so the password constant from the store headers is wrapped
// once here.
const QString rooms_pwd = QLatin1String(default_rooms_password);

}  // namespace

TEST(KtvtoolStore, InitBarMakesAWorkingBarFolder)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("bar"));
    ToolRun r = ktvtool({QStringLiteral("init-bar"), dir, QStringLiteral("--rooms"), QStringLiteral("12")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The ALLBOX key of the BOX section must hold the room count; the 0 default makes a missing
    // key fail the comparison.
    EXPECT_EQ(ktv::Profile(dir + QStringLiteral("/box_all.ini")).read_int("BOX", "ALLBOX", 0), 12);

    r = ktvtool({QStringLiteral("dump"), dir + QStringLiteral("/value1.mdb"), QStringLiteral("boxx"),
                 QStringLiteral("--index"), QStringLiteral("PrimaryKey"), QStringLiteral("--password"), rooms_pwd});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 14);  // header, 12 rooms, nothing after the last CR LF
    // Only '\n' is split on, so each element keeps its trailing '\r'.
    EXPECT_EQ(lines[0], "box_num,box_alias,box_ip,timevalue1,timevalue2,timevalue3,timevalue4,bak\r");
    EXPECT_EQ(lines[1], "1,包房1,127.0.0.1,0,0,0,0, \r");
    EXPECT_EQ(lines[12], "12,包房12,127.0.0.1,0,0,0,0, \r");

    r = ktvtool({QStringLiteral("dump"), dir + QStringLiteral("/value1.mdb"), QStringLiteral("wine"),
                 QStringLiteral("--password"), rooms_pwd});
    EXPECT_TRUE(r.out.contains("1,青岛啤酒,15,")) << r.out.toStdString();
    // At least two newlines means the header plus at least one seeded row in each table.
    for (const char *table : {"disc", "cafe", "coco", "times"}) {
        r = ktvtool({QStringLiteral("dump"), dir + QStringLiteral("/value1.mdb"), QLatin1String(table),
                     QStringLiteral("--password"), rooms_pwd});
        EXPECT_EQ(r.code, 0) << table;
        EXPECT_GE(r.out.count('\n'), 2) << table;
    }
    // detail.mdb opens with the journal password rather than the rooms one.
    r = ktvtool({QStringLiteral("dump"), dir + QStringLiteral("/detail.mdb"), QStringLiteral("cus_waste"),
                 QStringLiteral("--index"), QStringLiteral("calldate"), QStringLiteral("--password"),
                 QLatin1String(default_journal_password)});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The expected output is the header alone, so cus_waste starts with no rows.
    EXPECT_EQ(r.out, "box_num,calldate,calltime,calltype,callvalue,callvaluename,callnum,thisvalue,callmoment\r\n");

    // Existing files are kept unless --force.
    r = ktvtool({QStringLiteral("init-bar"), dir, QStringLiteral("--rooms"), QStringLiteral("3")});
    // A second init-bar on the same folder without --force must fail rather than replace the
    // files.
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains("already exists")) << r.err.toStdString();
    r = ktvtool({QStringLiteral("init-bar"), dir, QStringLiteral("--rooms"), QStringLiteral("3"), QStringLiteral("--force")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = ktvtool({QStringLiteral("dump"), dir + QStringLiteral("/value1.mdb"), QStringLiteral("boxx"),
                 QStringLiteral("--password"), rooms_pwd});
    // Four newlines are the header and 3 rows, so --force replaced the earlier 12 rooms rather
    // than adding to them.
    EXPECT_EQ(r.out.count('\n'), 4);
}

TEST(KtvtoolStore, BadRequestsFailClearly)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // A real bar folder gives the dump cases an existing value1.mdb to fail against.
    ASSERT_EQ(ktvtool({QStringLiteral("init-bar"), dir, QStringLiteral("--rooms"), QStringLiteral("2")}).code, 0);
    const QString value1 = dir + QStringLiteral("/value1.mdb");
    QFile noise(dir + QStringLiteral("/noise.mdb"));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' give a file that exists but is not a database, so it reaches the "not a
    // database" case rather than "not found".
    noise.write(QByteArray(4096, 'x'));
    noise.close();

    // The room count must be a whole number from 1 to 100, so 0, 101 and 2x all fail; dump with no
    // password fails the same way as a wrong one.
    struct Case { QStringList args; const char *message; } cases[] = {
        {{QStringLiteral("init-bar"), dir + QStringLiteral("/b"), QStringLiteral("--rooms"), QStringLiteral("0")}, "1 to 100"},
        {{QStringLiteral("init-bar"), dir + QStringLiteral("/b"), QStringLiteral("--rooms"), QStringLiteral("101")}, "1 to 100"},
        {{QStringLiteral("init-bar"), dir + QStringLiteral("/b"), QStringLiteral("--rooms"), QStringLiteral("2x")}, "1 to 100"},
        {{QStringLiteral("init-bar"), dir + QStringLiteral("/b")}, "usage"},
        {{QStringLiteral("dump"), value1, QStringLiteral("boxx")}, "wrong password"},
        {{QStringLiteral("dump"), value1, QStringLiteral("boxx"), QStringLiteral("--password"), QStringLiteral("nope")}, "wrong password"},
        {{QStringLiteral("dump"), value1, QStringLiteral("nosuch"), QStringLiteral("--password"), rooms_pwd}, "no table nosuch"},
        {{QStringLiteral("dump"), value1, QStringLiteral("ktv_meta"), QStringLiteral("--password"), rooms_pwd}, "no table"},
        {{QStringLiteral("dump"), value1, QStringLiteral("boxx"), QStringLiteral("--index"), QStringLiteral("s_name"),
          QStringLiteral("--password"), rooms_pwd}, "no index s_name"},
        {{QStringLiteral("dump"), dir + QStringLiteral("/noise.mdb"), QStringLiteral("boxx")}, "not a database"},
        {{QStringLiteral("dump"), dir + QStringLiteral("/none.mdb"), QStringLiteral("boxx")}, "not found"},
        {{QStringLiteral("dump"), value1}, "usage"},
    };
    for (const Case &c : cases) {
        const ToolRun r = ktvtool(c.args);
        EXPECT_NE(r.code, 0) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        // On any failure nothing is written to standard output.
        EXPECT_TRUE(r.out.isEmpty());
    }
    // The refused init-bar runs into b must not have left a value1.mdb behind.
    EXPECT_FALSE(QDir(dir + QStringLiteral("/b")).exists(QStringLiteral("value1.mdb")));
}

TEST(KtvtoolStore, DumpQuotesAndOrders)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("song_qv.mdb"));
    {
        // The block destroys t and db before ktvtool reads the file.
        auto db = Database::create(file, Schema::SongLibrary, {});
        ASSERT_TRUE(db);
        auto t = db->open_table(QStringLiteral("song_lib"));
        // Rows go in out of song-number order (2, 1, 3), with names holding a quote and comma, and
        // an embedded CR LF.
        const char *rows[][2] = {{"2", "一"}, {"1", "Say \"hi\", ok"}, {"3", "啊\r\nb"}};
        for (const auto &r : rows) {
            t->add_new();
            t->set_field(QStringLiteral("song_n"), QString::fromUtf8(r[0]));
            t->set_field(QStringLiteral("s_name"), QString::fromUtf8(r[1]));
            t->set_field(QStringLiteral("num_word"), 1);
            // update stores the row begun by add_new with the fields set since.
            ASSERT_TRUE(t->update());
        }
    }
    const QByteArray header = "song_n,s_name,s_star,s_lang,dest_d,d_path,play_channel,num_word\r\n";
    ToolRun r = ktvtool({QStringLiteral("dump"), file, QStringLiteral("song_lib"), QStringLiteral("--index"), QStringLiteral("song_num")});
    // By song_num the rows come out 1, 2, 3; a field with a quote, comma or line break is wrapped
    // in quotes and its inner quotes doubled, so Say "hi", ok becomes "Say ""hi"", ok", while
    // plain fields and empty fields stay bare.
    EXPECT_EQ(r.out, header + "1,\"Say \"\"hi\"\", ok\",,,,,,1\r\n2,一,,,,,,1\r\n3,\"啊\r\nb\",,,,,,1\r\n");
    r = ktvtool({QStringLiteral("dump"), file, QStringLiteral("song_lib"), QStringLiteral("--index"), QStringLiteral("s_name")});
    // By s_name the order becomes 1, 3, 2, which differs from the song-number order and so shows
    // that --index chooses the order.
    EXPECT_EQ(r.out, header + "1,\"Say \"\"hi\"\", ok\",,,,,,1\r\n3,\"啊\r\nb\",,,,,,1\r\n2,一,,,,,,1\r\n");
}
