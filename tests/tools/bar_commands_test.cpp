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

QString arg(const char *text) { return QString::fromLatin1(text); }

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

TEST(KtvtoolBar, OpenBillAndCloseARoom)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("bar"));
    ASSERT_EQ(ktvtool({arg("init-bar"), dir, arg("--rooms"), arg("100")}).code, 0);
    const QString ini = dir + QStringLiteral("/box_all.ini");

    ToolRun r = ktvtool({arg("open-room"), dir, arg("100")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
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
    for (const Refusal &c : refusals) {
        r = ktvtool(c.args);
        EXPECT_NE(r.code, 0) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_EQ(journal_rows(dir), 1);

    // The bill prints the lines of the bill panel and writes nothing.
    r = ktvtool({arg("bill"), dir, arg("100")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral(u"包房100  消费明细\n\n\n总计金额：  0\n"));
    EXPECT_EQ(journal_rows(dir), 1);

    r = ktvtool({arg("close-room"), dir, arg("100")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(ktv::Profile(ini).read_text("START", "100", arg("missing")), QString());
    EXPECT_EQ(journal_rows(dir), 2);

    // A journal that is not there: a clear message, the room stays closed.
    ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/detail.mdb")));
    r = ktvtool({arg("open-room"), dir, arg("3")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("detail.mdb")) << r.err.toStdString();
    EXPECT_EQ(ktv::Profile(ini).read_text("START", "3", QString()), QString());
}

TEST(KtvtoolBar, RoomChangesWaitForNoStationAndAReplacedBarKeepsItsFiles)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("bar"));
    ASSERT_EQ(ktvtool({arg("init-bar"), dir, arg("--rooms"), arg("8")}).code, 0);
    const QString ini = dir + QStringLiteral("/box_all.ini");
    ASSERT_EQ(ktvtool({arg("open-room"), dir, arg("3")}).code, 0);

    // A station serves the folder (it holds the folder's lock): the commands that change it refuse.
    {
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
        EXPECT_EQ(ktv::Profile(ini).read_text("START", "4", QString()), QString());
        EXPECT_NE(ktv::Profile(ini).read_text("START", "3", QString()), QString());
        EXPECT_EQ(journal_rows(dir), 1);
        // Reading a bill changes nothing and goes on.
        EXPECT_EQ(ktvtool({arg("bill"), dir, arg("3")}).code, 0);
    }

    // With no station, --force makes the files anew and keeps the old ones beside them, dated.
    const ToolRun r = ktvtool({arg("init-bar"), dir, arg("--rooms"), arg("6"), arg("--force")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(journal_rows(dir), 0);
    const QStringList said = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 3) << r.out.toStdString();
    QStringList kept;
    for (const QString &line : said) {
        ASSERT_TRUE(line.startsWith(QStringLiteral("init-bar: the old file is kept as "))) << line.toStdString();
        kept << line.mid(line.lastIndexOf(u' ') + 1);
    }
    for (const char *name : {"value1.mdb.", "detail.mdb.", "box_all.ini."}) {
        const auto found = std::find_if(kept.begin(), kept.end(), [&](const QString &path) {
            return QFileInfo(path).fileName().startsWith(QLatin1String(name)) && QFileInfo(path).dir() == QDir(dir);
        });
        ASSERT_NE(found, kept.end()) << name << " in " << r.out.toStdString();
        EXPECT_TRUE(QFileInfo(*found).isFile()) << found->toStdString();
        if (QLatin1String(name) == QLatin1String("detail.mdb.")) {
            QTemporaryDir look;  // the kept journal, as the bar would read it
            ASSERT_TRUE(QFile::copy(*found, look.filePath(QStringLiteral("detail.mdb"))));
            EXPECT_EQ(journal_rows(look.path()), 1);
        }
        if (QLatin1String(name) == QLatin1String("box_all.ini.")) {
            EXPECT_NE(ktv::Profile(*found).read_text("START", "3", QString()), QString());
            EXPECT_EQ(ktv::Profile(*found).read_text("BOX", "ALLBOX", QString()), QStringLiteral("8"));
        }
    }
    EXPECT_EQ(ktv::Profile(ini).read_text("BOX", "ALLBOX", QString()), QStringLiteral("6"));
}
