/*
 * Checks publish_share, which publishes a folder under a share name and comment by running either
 * a default command or the one given in KTV_SHARE_CMD. It reports true only when that program
 * exits with zero. The first test swaps in a recording runner through set_share_runner to see the
 * exact argument lists; the second uses the real runner with real programs. KTV_SHARE_CMD is
 * process-wide, so each test clears it again at the end.
 */
#include "platform/share.h"

#include <gtest/gtest.h>

using namespace ktv::platform;

TEST(Share, PublishesThroughTheShareCommandWithoutAShell)
{
    QList<QStringList> runs;
    set_share_runner([&](const QString &program, const QStringList &args) {
        runs.append(QStringList{program} + args);
        // The first run reports exit 0 and every later run 255, so the first publish must succeed
        // and the second must fail.
        return runs.size() == 1 ? 0 : 255;
    });
    const QString folder = QStringLiteral("/srv/bar station");  // a blank stays inside one argument
    qunsetenv("KTV_SHARE_CMD");
    EXPECT_TRUE(publish_share(QStringLiteral("RedoZaz"), folder, QStringLiteral(u"吧台服务")));
    // The quoted program path contains a blank, yet it must arrive as a single program followed by
    // "add"; only the first three items are compared.
    qputenv("KTV_SHARE_CMD", "\"/opt/my tools/share\" add");
    EXPECT_FALSE(publish_share(QStringLiteral("RedoZaz"), folder, QStringLiteral(u"吧台服务")));
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0], (QStringList{QStringLiteral("net"), QStringLiteral("usershare"), QStringLiteral("add"),
                                    QStringLiteral("RedoZaz"), folder, QStringLiteral(u"吧台服务"),
                                    QStringLiteral("Everyone:R"), QStringLiteral("guest_ok=y")}));
    EXPECT_EQ(runs[1].mid(0, 3), (QStringList{QStringLiteral("/opt/my tools/share"), QStringLiteral("add"), QStringLiteral("RedoZaz")}));

    // An empty command switches sharing off.
    qputenv("KTV_SHARE_CMD", "");
    EXPECT_FALSE(publish_share(QStringLiteral("RedoZaz"), folder, QStringLiteral(u"吧台服务")));
    // The count stays at two, which shows an empty command never reaches the runner.
    EXPECT_EQ(runs.size(), 2);
    qunsetenv("KTV_SHARE_CMD");
    // An empty function restores the real runner, which the next test depends on.
    set_share_runner({});
}

TEST(Share, TheRealRunnerReportsTheCommandsOutcome)
{
    struct Case
    {
        const char *command;
        bool published;
    } cases[] = {{"/bin/true", true}, {"/bin/false", false}, {"/nonexistent/share-tool", false}};
    for (const Case &c : cases) {
        qputenv("KTV_SHARE_CMD", c.command);
        EXPECT_EQ(publish_share(QStringLiteral("RedoZaz"), QStringLiteral("/tmp"), QStringLiteral("x")), c.published)
            << c.command;
    }
    qunsetenv("KTV_SHARE_CMD");
}
