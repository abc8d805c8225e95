// ktvtool sample-venue and gen-lists from the shell.
#include "ktvtool_run.h"
#include "test_files.h"

#include "profile/profile.h"
#include "store/database.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using ktv::test::scratch;

// Builds a one-room sample venue, then runs gen-lists first with only the code step and then with
// every step. Two output files are removed beforehand, so their presence afterward shows which run
// wrote them.
TEST(GenListsCommand, GeneratesARoomOfTheSampleVenue)
{
    QTemporaryDir tmp(scratch() + QStringLiteral("/cmd-XXXXXX"));
    const QString venue = tmp.path() + QStringLiteral("/venue");
    const ToolRun made = ktvtool({QStringLiteral("sample-venue"), venue, QStringLiteral("--songs"), QStringLiteral("300"),
                              QStringLiteral("--singers"), QStringLiteral("40"), QStringLiteral("--rooms"),
                              QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("4")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString room = venue + QStringLiteral("/rooms/room01");
    QFile::remove(room + QStringLiteral("/out/num_of_song.txt"));
    QFile::remove(room + QStringLiteral("/out/lang0.txt"));

    // The room is passed as the program folder. Only num_of_song.txt is written, and lang0.txt
    // stays absent.
    const ToolRun code = ktvtool({QStringLiteral("gen-lists"), QStringLiteral("--steps"), QStringLiteral("code")}, room);
    EXPECT_EQ(code.code, 0) << code.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(code.out), QStringLiteral("代号列表生成完毕！\n"));
    EXPECT_TRUE(QFileInfo(room + QStringLiteral("/out/num_of_song.txt")).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(room + QStringLiteral("/out/lang0.txt")));

    const ToolRun all = ktvtool({QStringLiteral("gen-lists")}, room);
    EXPECT_EQ(all.code, 0) << all.err.toStdString();
    // With every step, the completion lines come in this order: codes, word counts, singers,
    // languages.
    EXPECT_EQ(QString::fromUtf8(all.out), QStringLiteral("代号列表生成完毕！\n字数列表生成完毕！\n歌星列表生成完毕！\n语种列表生成完毕！\n"));
    EXPECT_TRUE(QFileInfo::exists(room + QStringLiteral("/out/lang0.txt")));
}

// Usage errors (an unknown step, an extra argument, a missing venue path, a song count that is not
// a number, zero rooms) exit 2. Failures found at run time exit 1.
TEST(GenListsCommand, BadUseAndFailuresExitNonZeroWithAMessage)
{
    QTemporaryDir tmp(scratch() + QStringLiteral("/cmd-XXXXXX"));
    struct Case
    {
        QStringList args;
        QString program_dir;
        int code;
        const char16_t *message;
    };
    // The temporary folder has no list folder, so gen-lists run from it fails with exit 1.
    const QString empty = tmp.path();
    const QList<Case> cases = {
        {{QStringLiteral("gen-lists")}, empty, 1, u"找不到列表文件夹"},
        {{QStringLiteral("gen-lists"), QStringLiteral("--steps"), QStringLiteral("code,tunes")}, empty, 2, u"tunes"},
        {{QStringLiteral("gen-lists"), QStringLiteral("extra")}, empty, 2, u"usage"},
        {{QStringLiteral("sample-venue")}, QString(), 2, u"usage"},
        {{QStringLiteral("sample-venue"), tmp.path() + QStringLiteral("/v"), QStringLiteral("--songs"),
          QStringLiteral("many")},
         QString(), 2, u"many"},
        {{QStringLiteral("sample-venue"), tmp.path() + QStringLiteral("/v"), QStringLiteral("--rooms"),
          QStringLiteral("0")},
         QString(), 2, u"--rooms"},
        {{QStringLiteral("sample-venue"), tmp.path()}, QString(), 1, u"not empty"},
    };
    // This file makes the temporary folder non-empty, so sample-venue refuses to build into it.
    QFile(tmp.path() + QStringLiteral("/busy.txt")).open(QIODevice::WriteOnly);
    for (const Case &c : cases) {
        // Each failure is labelled with the arguments of its case.
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ToolRun r = ktvtool(c.args, c.program_dir);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringView(c.message))) << r.err.toStdString();
    }
}

// A refused drive letter and a song whose title GBK cannot hold each produce a warning. Every step
// still finishes, and the exit code is 3.
TEST(GenListsCommand, RefusedDrivesAndSkippedSongsAreWarnedAndExitThree)
{
    QTemporaryDir tmp(scratch() + QStringLiteral("/cmd-XXXXXX"));
    const QString venue = tmp.path() + QStringLiteral("/venue");
    const ToolRun made = ktvtool({QStringLiteral("sample-venue"), venue, QStringLiteral("--songs"), QStringLiteral("300"),
                                  QStringLiteral("--singers"), QStringLiteral("40"), QStringLiteral("--rooms"),
                                  QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("4")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString room = venue + QStringLiteral("/rooms/room01");
    // Disk 2 given "..", and one song whose title GBK cannot hold.
    ASSERT_TRUE(ktv::Profile(room + QStringLiteral("/sys/roomdesk.ini")).write_str("Disk_number", "2", ".."));
    {
        QString error;
        auto db = ktv::store::Database::open(room + QStringLiteral("/song_qv.mdb"), ktv::store::OpenOptions{}, &error);
        ASSERT_TRUE(db) << error.toStdString();
        // The title holds an emoji, which has no GBK form, so this song cannot be written to the
        // lists.
        ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO song_lib(song_n, s_name, s_star, s_lang, dest_d, d_path, "
                                               "play_channel) VALUES ('99999', '笑😀', 'x', '国', 1, '\\z.dat', 1)")))
            << db->error().toStdString();
    }

    const ToolRun run = ktvtool({QStringLiteral("gen-lists")}, room);
    EXPECT_EQ(run.code, 3) << run.err.toStdString();
    // Every step ran to its end; the warnings and their count follow on stderr.
    EXPECT_EQ(QString::fromUtf8(run.out), QStringLiteral("代号列表生成完毕！\n字数列表生成完毕！\n歌星列表生成完毕！\n语种列表生成完毕！\n"));
    const QString err = QString::fromUtf8(run.err);
    EXPECT_TRUE(err.contains(QStringLiteral("warning: 歌盘 2 的盘符 \"..\""))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("warning: 歌号 99999"))) << err.toStdString();
    // The summary counts both warnings and the one song left out.
    EXPECT_TRUE(err.contains(QStringLiteral("lists written with 2 warning(s), 1 song(s) left out"))) << err.toStdString();
    const QByteArray codes = ktv::test::read_file(room + QStringLiteral("/out/num_of_song.txt"));
    // Neither the skipped song nor the refused drive appears in the code list, though it still
    // holds paths on drive G:.
    EXPECT_FALSE(codes.contains("\"99999\""));
    EXPECT_FALSE(codes.contains(".."));
    EXPECT_TRUE(codes.contains("\"G:\\"));
}
