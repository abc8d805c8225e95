/*
 * Runs the ktvtool program against a bar folder that init-bar makes inside a temporary directory,
 * then checks its exit code, its stdout and stderr text, and the files it leaves behind. Room
 * state is read from the START section of box_all.ini, where each open room's key holds its
 * opening time. The journal is checked by counting the rows of cus_waste in detail.mdb. Each test
 * depends on the order of its calls: a room must be opened before it can be billed or closed, and
 * every refusal is checked to have left the row count as it was.
 */
#include "platform/folderlock.h"
#include "profile/profile.h"
#include "store/database.h"
#include "ktvtool_run.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Turns a plain ASCII command word or number into a QString argument for ktvtool.
QString arg(const char *text) { return QString::fromLatin1(text); }

// Opens detail.mdb in the folder \a dir with the default journal password and gives the number of
// rows in cus_waste. It gives -1 when the database or the table cannot be opened, so a missing
// journal never looks like an empty one (0).
int journal_rows(const QString &dir)
{
    ktv::store::OpenOptions options;
    options.password = QString::fromLatin1(ktv::store::default_journal_password);
    auto db = ktv::store::Database::open(dir + QStringLiteral("/detail.mdb"), options);
    if (!db)
        return -1;
    auto t = db->open_table(QStringLiteral("cus_waste"));
    return t ? int(t->record_count()) : -1;
}

}  // namespace

// Opens room 100, checks that refused commands change nothing, prints an empty bill, closes the
// room, and then tries to open a room with the journal gone. Each open-room and each close-room
// adds one journal row.
TEST(KtvtoolBar, OpenBillAndCloseARoom)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("bar"));
    // With 100 rooms, room 100 is the last valid room and room 101 is the first one out of range.
    ASSERT_EQ(ktvtool({arg("init-bar"), dir, arg("--rooms"), arg("100")}).code, 0);
    const QString ini = dir + QStringLiteral("/box_all.ini");

    ToolRun r = ktvtool({arg("open-room"), dir, arg("100")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The value under START is the room's opening time, so it must parse as yyyy-MM-dd HH:mm:ss.
    const QString opened = ktv::Profile(ini).read_text("START", "100", QString());
    EXPECT_TRUE(QDateTime::fromString(opened, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << opened.toStdString();
    EXPECT_EQ(journal_rows(dir), 1);

    // Refusals: already in the wanted state, above the room count, not a number; nothing written.
    struct Refusal { QStringList args; const char *message; } refusals[] = {
        {{arg("open-room"), dir, arg("100")}, "room 100 is already open"},
        {{arg("close-room"), dir, arg("7")}, "room 7 is not open"},
        {{arg("bill"), dir, arg("7")}, "room 7 is not open"},
        {{arg("open-room"), dir, arg("101")}, "there is no room 101"},
        {{arg("close-room"), dir, arg("0")}, "the room must be a number from 1"},
        {{arg("bill"), tmp.path(), arg("1")}, "not a bar folder"},
    };
    // Each refusal must exit non-zero and name its reason on stderr. The check after the loop
    // shows the journal still has its one row.
    for (const Refusal &c : refusals) {
        r = ktvtool(c.args);
        EXPECT_NE(r.code, 0) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_EQ(journal_rows(dir), 1);

    // The bill prints the lines of the bill panel and writes nothing.
    r = ktvtool({arg("bill"), dir, arg("100")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // An empty bill is the header line, two blank lines and a total of 0.
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral(u"包房100  消费明细\n\n\n总计金额：  0\n"));
    EXPECT_EQ(journal_rows(dir), 1);

    r = ktvtool({arg("close-room"), dir, arg("100")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The fallback "missing" would come back if the key were gone. The empty result shows that
    // close-room blanks the value and keeps the key.
    EXPECT_EQ(ktv::Profile(ini).read_text("START", "100", arg("missing")), QString());
    EXPECT_EQ(journal_rows(dir), 2);

    // A journal that is not there: a clear message, the room stays closed.
    ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/detail.mdb")));
    // With detail.mdb removed, open-room 3 fails with exit 1 and names the file. START 3 stays
    // empty, so the room is not marked open when the journal cannot be written.
    r = ktvtool({arg("open-room"), dir, arg("3")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("detail.mdb")) << r.err.toStdString();
    EXPECT_EQ(ktv::Profile(ini).read_text("START", "3", QString()), QString());
}

// While another process holds the folder's lock, the commands that write to the folder refuse.
// Once the lock is gone, init-bar --force rebuilds the files with 6 rooms and keeps the old ones
// beside them.
TEST(KtvtoolBar, RoomChangesWaitForNoStationAndAReplacedBarKeepsItsFiles)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("bar"));
    ASSERT_EQ(ktvtool({arg("init-bar"), dir, arg("--rooms"), arg("8")}).code, 0);
    const QString ini = dir + QStringLiteral("/box_all.ini");
    ASSERT_EQ(ktvtool({arg("open-room"), dir, arg("3")}).code, 0);

    // A station serves the folder (it holds the folder's lock): the commands that change it refuse.
    {
        // The lock is held until this block ends. The init-bar --force below is expected to
        // succeed after that point.
        ktv::platform::FolderLock station;
        ASSERT_TRUE(station.try_lock(dir));
        const QStringList refused[] = {
            {arg("open-room"), dir, arg("4")},
            {arg("close-room"), dir, arg("3")},
            {arg("init-bar"), dir, arg("--rooms"), arg("8"), arg("--force")},
        };
        for (const QStringList &args : refused) {
            const ToolRun r = ktvtool(args);
            EXPECT_EQ(r.code, 1) << args.join(u' ').toStdString();
            EXPECT_TRUE(r.err.contains("a bar station is running on")) << r.err.toStdString();
        }
        // Nothing changed: room 4 is still closed, room 3 is still open, and the journal still has
        // only the row from opening room 3.
        EXPECT_EQ(ktv::Profile(ini).read_text("START", "4", QString()), QString());
        EXPECT_NE(ktv::Profile(ini).read_text("START", "3", QString()), QString());
        EXPECT_EQ(journal_rows(dir), 1);
        // Reading a bill changes nothing and goes on.
        EXPECT_EQ(ktvtool({arg("bill"), dir, arg("3")}).code, 0);
    }

    // With no station, --force makes the files anew and keeps the old ones beside them, dated.
    const ToolRun r = ktvtool({arg("init-bar"), dir, arg("--rooms"), arg("6"), arg("--force")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The rebuilt journal starts empty.
    EXPECT_EQ(journal_rows(dir), 0);
    const QStringList said = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    // There is one line for each kept file: value1.mdb, detail.mdb and box_all.ini.
    ASSERT_EQ(said.size(), 3) << r.out.toStdString();
    QStringList kept;
    for (const QString &line : said) {
        ASSERT_TRUE(line.startsWith(QStringLiteral("init-bar: the old file is kept as "))) << line.toStdString();
        // The kept path is taken as the last space-separated word of the line.
        kept << line.mid(line.lastIndexOf(u' ') + 1);
    }
    // Each kept name is the old file name followed by a dot and a suffix, and the file must sit in
    // the bar folder itself.
    for (const char *name : {"value1.mdb.", "detail.mdb.", "box_all.ini."}) {
        const auto found = std::find_if(kept.begin(), kept.end(), [&](const QString &path) {
            return QFileInfo(path).fileName().startsWith(QLatin1String(name)) && QFileInfo(path).dir() == QDir(dir);
        });
        ASSERT_NE(found, kept.end()) << name << " in " << r.out.toStdString();
        EXPECT_TRUE(QFileInfo(*found).isFile()) << found->toStdString();
        if (QLatin1String(name) == QLatin1String("detail.mdb.")) {
            // journal_rows takes a folder and opens detail.mdb inside it, so the kept copy is
            // copied under that name into a fresh folder. Its one row is the one from opening room
            // 3.
            QTemporaryDir look;  // the kept journal, as the bar would read it
            ASSERT_TRUE(QFile::copy(*found, look.filePath(QStringLiteral("detail.mdb"))));
            EXPECT_EQ(journal_rows(look.path()), 1);
        }
        if (QLatin1String(name) == QLatin1String("box_all.ini.")) {
            EXPECT_NE(ktv::Profile(*found).read_text("START", "3", QString()), QString());
            // The old settings still show 8 rooms and room 3 open, while the new file says 6
            // rooms.
            EXPECT_EQ(ktv::Profile(*found).read_text("BOX", "ALLBOX", QString()), QStringLiteral("8"));
        }
    }
    EXPECT_EQ(ktv::Profile(ini).read_text("BOX", "ALLBOX", QString()), QStringLiteral("6"));
}

// Five journal rows are put into detail.mdb directly, then read back by report in its room, day
// and full forms. After that, a bill for an open room is priced by its time line.
TEST(KtvtoolBar, TheReportAndTheTimeLineOfABill)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("bar"));
    ASSERT_EQ(ktvtool({arg("init-bar"), dir, arg("--rooms"), arg("5")}).code, 0);
    {
        ktv::store::OpenOptions options;
        options.password = QString::fromLatin1(ktv::store::default_journal_password);
        auto db = ktv::store::Database::open(dir + QStringLiteral("/detail.mdb"), options);
        ASSERT_TRUE(db);
        // thisvalue is in ten-thousandths: 360000 + 199800 = 559800, which is 55.98, and 80000 is
        // 8. For room 1, KK is counted as its one opening and BB and CC as its two orders. Room
        // 2's DD row is at 07:00 on the 14th.
        ASSERT_TRUE(db->execute(QStringLiteral(
            "INSERT INTO cus_waste (box_num, calldate, calltime, calltype, callvalue, callvaluename, callnum, thisvalue) "
            "VALUES (1, '2026-12-13', '20:00:00', 'KK', 0, '', 0, 0), "
            "(1, '2026-12-13', '20:10:00', 'BB', 4, '燕京啤酒', 3, 360000), "
            "(1, '2026-12-14', '01:00:00', 'CC', 2, '花生, 大', 2, 199800), "
            "(1, '2026-12-14', '02:00:00', 'XX', 0, '', 0, 0), "
            "(2, '2026-12-14', '07:00:00', 'DD', 1, '可乐', 1, 80000)")));
    }
    // With --from alone, only room 1 is listed. Room 2's order at 07:00 on the 14th falls after
    // 06:00, when the next business day starts.
    ToolRun r = ktvtool({arg("report"), dir, arg("--from"), arg("2026-12-13"), arg("--by"), arg("room"), arg("--csv")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The CSV output starts with a byte order mark and ends its lines with CRLF.
    EXPECT_EQ(r.out, QStringLiteral(u"\uFEFF包房,开房次数,点单,呼叫服务,时长(分钟),时长金额,营业额,状态\r\n"
                                    u"1,1,2,0,0,0,55.98,\r\n").toUtf8());
    r = ktvtool({arg("report"), dir, arg("--from"), arg("2026-12-13"), arg("--to"), arg("2026-12-14"), arg("--by"),
                 arg("day")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The day runs from 06:00, so CC at 01:00 on the 14th counts toward the 13th (2 orders,
    // 55.98). DD at 07:00 is the 14th's only order, and that day has no opening.
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral(u"每日\n日期  开房次数  点单  营业额\n"
                                                       u"2026-12-13  1  2  55.98\n2026-12-14  0  1  8\n"));
    r = ktvtool({arg("report"), dir, arg("--from"), arg("2026-12-13")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith(QStringLiteral(u"营业报表  2026-12-13  (每日自 06:00 起)\n")))
        << r.out.toStdString();
    // This is the CC row, listed under catalogue 2: 199800 ten-thousandths is 19.98.
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral(u"\n小碟  2  花生, 大  2  1  19.98\n")))
        << r.out.toStdString();

    struct Refusal { QStringList args; const char *message; } refusals[] = {
        {{arg("report"), dir, arg("--by"), arg("week")}, "--by takes room, item, catalogue, hour or day"},
        {{arg("report"), dir, arg("--from"), arg("13/12/2026")}, "--from needs a date as YYYY-MM-DD"},
        {{arg("report"), dir, arg("--from"), arg("2026-12-14"), arg("--to"), arg("2026-12-13")}, "is before --from"},
        {{arg("report"), tmp.path()}, "not a bar folder"},
    };
    for (const Refusal &c : refusals) {
        r = ktvtool(c.args);
        EXPECT_NE(r.code, 0) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }

    // The time line: room 3 at 40 an hour all day, opened 1 h 50 min ago, billed by started quarter hours.
    const QString ini = dir + QStringLiteral("/box_all.ini");
    // CHARGE 1 switches on time charging, and ROUND 15 bills by started quarter hours.
    ASSERT_TRUE(ktv::Profile(ini).write_str("TIME", "CHARGE", "1"));
    ASSERT_TRUE(ktv::Profile(ini).write_str("TIME", "ROUND", "15"));
    ASSERT_TRUE(ktv::Profile(ini).write_text(
        "START", "3", QDateTime::currentDateTime().addSecs(-110 * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    {
        ktv::store::OpenOptions options;
        options.password = QString::fromLatin1(ktv::store::default_rooms_password);
        auto db = ktv::store::Database::open(dir + QStringLiteral("/value1.mdb"), options);
        ASSERT_TRUE(db);
        // Both periods are priced at 40 an hour and together cover the whole day, so the rate is
        // 40 whatever the time of day.
        ASSERT_TRUE(db->execute(QStringLiteral("UPDATE boxx SET timevalue1 = 40, timevalue2 = 40 WHERE box_num = 3")));
        ASSERT_TRUE(db->execute(QStringLiteral("UPDATE times SET times0 = '0:00', times1 = '12:00', "
                                               "times2 = '12:00', times3 = '24:00'")));
    }
    r = ktvtool({arg("bill"), dir, arg("3")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The room has been open 110 minutes. 110 / 15 is 7.33, which rounds up to 8 started quarters,
    // or 120 minutes, and 120 minutes at 40 an hour is 80.
    EXPECT_TRUE(QString::fromUtf8(r.out).endsWith(QStringLiteral(u"\n包房时长(分钟)* 120 =  80\n\n总计金额：  80\n")))
        << r.out.toStdString();

    {
        ktv::store::OpenOptions options;
        options.password = QString::fromLatin1(ktv::store::default_rooms_password);
        auto db = ktv::store::Database::open(dir + QStringLiteral("/value1.mdb"), options);
        // "noon" is not a time, so the period table cannot be read.
        ASSERT_TRUE(db && db->execute(QStringLiteral("UPDATE times SET times1 = 'noon'")));
    }
    r = ktvtool({arg("bill"), dir, arg("3")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The bill still exits 0 but leaves out the time line, so the total falls to 0. The reason is
    // given on stderr.
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral(u"包房3  消费明细\n\n\n总计金额：  0\n"));
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral(u"bill: no time line: 时段表无法识别：时段1的结束时间不是时刻：\"noon\"")))
        << r.err.toStdString();
}
