#include "profile/profile.h"
#include "store/database.h"
#include "ktvtool_run.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
