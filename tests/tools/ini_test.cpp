#include "profile/profile.h"
#include "text/gbk.h"
#include "ktvtool_run.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(KtvtoolIni, GetPrintsWhatTheProgramsRead)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("roomdesk.ini"));
    ASSERT_EQ(ktvtool({QStringLiteral("ini-set"), ini, QStringLiteral("BOXSVR"), QStringLiteral("MY_NUM"),
                       QStringLiteral("八号包厢")}).code, 0);
    // Stored as GBK, read back raw.
    EXPECT_EQ(ktv::Profile(ini).read_str("BOXSVR", "MY_NUM", ""), ktv::gbk::from_unicode(u"八号包厢"));
    EXPECT_EQ(ktvtool({QStringLiteral("ini-get"), ini, QStringLiteral("boxsvr"), QStringLiteral("my_num")}).out,
              ktv::gbk::from_unicode(u"八号包厢") + '\n');
    EXPECT_EQ(ktvtool({QStringLiteral("ini-get"), ini, QStringLiteral("BOXSVR"), QStringLiteral("none"),
                       QStringLiteral("0")}).out, QByteArray("0\n"));
}

TEST(KtvtoolIni, BadUseFailsClearly)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("x.ini"));
    EXPECT_NE(ktvtool({QStringLiteral("ini-get"), ini}).code, 0);
    EXPECT_NE(ktvtool({QStringLiteral("ini-set"), ini, QStringLiteral("A"), QStringLiteral("B"),
                       QStringLiteral("1\n[X]")}).code, 0);
    EXPECT_FALSE(QFile::exists(ini));
    EXPECT_NE(ktvtool({QStringLiteral("no-such-command")}).code, 0);
    EXPECT_NE(ktvtool({}).code, 0);
}
