/*
 * Runs ktvtool's ini-get and ini-set on settings files in temporary folders and checks the file's
 * bytes afterward. Values are stored as GBK; Profile reads them back raw, and ini-get prints those
 * GBK bytes as they are. The failure cases expect exit 1, a reason on stderr and an unchanged
 * file. They cover pipes and folders given as files, characters with no GBK form, a write cut
 * short by a file-size limit, and files over 16 MB. The last test checks the file mode ini-set
 * leaves.
 */
#include "profile/profile.h"
#include "text/gbk.h"
#include "ktvtool_run.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(KtvtoolIni, GetPrintsWhatTheProgramsRead)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("roomdesk.ini"));
    ASSERT_EQ(ktvtool({QStringLiteral("ini-set"), ini, QStringLiteral("BOXSVR"), QStringLiteral("MY_NUM"),
                       QStringLiteral("八号包厢")}).code, 0);
    // Stored as GBK, read back raw.
    EXPECT_EQ(ktv::Profile(ini).read_str("BOXSVR", "MY_NUM", ""), ktv::gbk::from_unicode(u"八号包厢"));
    // Section and key are given here in lower case but still find the upper-case entry. The output
    // is GBK bytes followed by a newline.
    EXPECT_EQ(ktvtool({QStringLiteral("ini-get"), ini, QStringLiteral("boxsvr"), QStringLiteral("my_num")}).out,
              ktv::gbk::from_unicode(u"八号包厢") + '\n');
    // The fourth argument is given back when the key does not exist.
    EXPECT_EQ(ktvtool({QStringLiteral("ini-get"), ini, QStringLiteral("BOXSVR"), QStringLiteral("none"),
                       QStringLiteral("0")}).out, QByteArray("0\n"));
}

TEST(KtvtoolIni, BadUseFailsClearly)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("x.ini"));
    // ini-get without a section and key fails.
    EXPECT_NE(ktvtool({QStringLiteral("ini-get"), ini}).code, 0);
    // A value holding a line break and "[X]" is refused, and the file is never created.
    EXPECT_NE(ktvtool({QStringLiteral("ini-set"), ini, QStringLiteral("A"), QStringLiteral("B"),
                       QStringLiteral("1\n[X]")}).code, 0);
    EXPECT_FALSE(QFile::exists(ini));
    EXPECT_NE(ktvtool({QStringLiteral("no-such-command")}).code, 0);
    EXPECT_NE(ktvtool({}).code, 0);
}

TEST(KtvtoolIni, RefusesWhatItCannotReadOrWriteAndSaysWhy)
{
    QTemporaryDir dir;
    // Opening a FIFO for reading blocks until something writes to it.
    const QString pipe = dir.filePath(QStringLiteral("pipe.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        QStringList args;
        const char *says;
    } cases[] = {
        // Each would hang on the pipe, or rewrite it as a file holding one key.
        {{QStringLiteral("ini-get"), pipe, QStringLiteral("A"), QStringLiteral("k")}, "not a regular file"},
        {{QStringLiteral("ini-set"), pipe, QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("1")}, "not a regular file"},
        {{QStringLiteral("ini-get"), folder, QStringLiteral("A"), QStringLiteral("k")}, "folder"},
        {{QStringLiteral("ini-set"), folder, QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("1")}, "folder"},
    };
    for (const auto &c : cases) {
        const ToolRun run = ktvtool(c.args, QString(), 10000);
        EXPECT_EQ(run.code, 1) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.constData();
        // The refusal must come from the kind of file, not from anything read out of it.
        EXPECT_FALSE(run.err.contains("line break")) << run.err.constData();
    }
    // The pipe is not replaced by a regular file, and the folder is left alone.
    EXPECT_FALSE(QFileInfo(pipe).isFile());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(KtvtoolIni, RefusesCharactersWithoutAGbkForm)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("roomdesk.ini"));
    ASSERT_EQ(ktvtool({QStringLiteral("ini-set"), ini, QStringLiteral("BOXSVR"), QStringLiteral("MY_NUM"),
                       QStringLiteral("01")}).code, 0);
    const QByteArray before = ktv::test::read_file(ini);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA4");
    // A value, a key and a section name holding the emoji are each refused, and the message names
    // U+1F3A4.
    const QStringList refused[] = {
        {QStringLiteral("ini-set"), ini, QStringLiteral("BOXSVR"), QStringLiteral("MY_NUM"), QStringLiteral("K") + emoji},
        {QStringLiteral("ini-set"), ini, QStringLiteral("BOXSVR"), emoji, QStringLiteral("1")},
        {QStringLiteral("ini-set"), ini, emoji, QStringLiteral("MY_NUM"), QStringLiteral("1")},
    };
    for (const QStringList &args : refused) {
        const ToolRun run = ktvtool(args);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains("U+1F3A4") && run.err.contains("GBK")) << run.err.constData();
    }
    EXPECT_EQ(ktv::test::read_file(ini), before);

    // Bytes that are not UTF-8 on the command line: refused the same way.
    QProcess p;
    p.setProgram(QStringLiteral("/bin/sh"));
    // The shell passes ktvtool as $0 and the file as $1. The value holds byte 0xFF, which is not
    // valid UTF-8. It arrives as U+FFFD, which has no GBK form.
    p.setArguments({QStringLiteral("-c"), QStringLiteral("\"$0\" ini-set \"$1\" BOXSVR MY_NUM \"$(printf 'a\\377b')\""),
                    QStringLiteral(KTV_BIN_DIR "/ktvtool"), ini});
    p.start();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("U+FFFD"));
    EXPECT_EQ(ktv::test::read_file(ini), before);
}

TEST(KtvtoolIni, AFullDiskKeepsTheOldFileAndFails)
{
    // Before: the write failed, the cut temporary file took the good one's place, exit 0.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("roomdesk.ini"));
    // There are 200 extra lines, so half the file's size is a limit the rewrite reaches partway
    // through.
    QByteArray before = "[SYSTEM]\r\nshutpw=205364\r\n[Disk_number]\r\n";
    for (int n = 1; n <= 200; ++n)
        before += QByteArray::number(n) + "=G\r\n";
    ASSERT_TRUE(ktv::test::write_file(ini, before));
    // A limit of 0 fails the first write, and half the size fails partway. Either way the old
    // bytes stay, and no temporary file (hidden ones included) is left in the folder.
    for (const qint64 limit : {qint64(0), before.size() / 2}) {
        const ToolRun run = ktvtool({QStringLiteral("ini-set"), ini, QStringLiteral("SYSTEM"), QStringLiteral("shutpw"),
                                     QStringLiteral("7788")}, QString(), 30000, limit);
        EXPECT_EQ(run.code, 1) << limit;
        EXPECT_TRUE(run.err.contains("cannot write") && run.err.contains("File too large")) << run.err.constData();
        EXPECT_EQ(ktv::test::read_file(ini), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("roomdesk.ini")});
    }
}

TEST(KtvtoolIni, RefusesFilesTooLongToBeSettings)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("roomdesk.ini"));
    ASSERT_TRUE(ktv::test::write_file(ini, "[A]\r\nk=1\r\n"));
    // qint64(2) << 30 is 2147483648 bytes, far beyond the 16 MB limit.
    const qint64 size = qint64(2) << 30;  // sparse: it takes no disk
    ASSERT_EQ(::truncate(QFile::encodeName(ini).constData(), size), 0);
    const QStringList refused[] = {
        {QStringLiteral("ini-get"), ini, QStringLiteral("A"), QStringLiteral("k")},
        {QStringLiteral("ini-set"), ini, QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2")},
    };
    for (const QStringList &args : refused) {
        const ToolRun run = ktvtool(args, QString(), 30000);
        EXPECT_EQ(run.code, 1) << args.join(u' ').toStdString();
        // Both commands refuse before printing anything, and the file keeps its size.
        EXPECT_TRUE(run.err.contains("larger than 16 MB")) << run.err.constData();
        EXPECT_EQ(run.out, QByteArray());
    }
    EXPECT_EQ(QFileInfo(ini).size(), size);
}

TEST(KtvtoolIni, TheRoomSettingsFileIsWrittenOwnerOnly)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("roomdesk.ini"));
    const QString other = dir.filePath(QStringLiteral("remox.ini"));
    ASSERT_TRUE(ktv::test::write_file(other, "[A]\r\nk=1\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0644), 0);
    // ini is written twice: once when it is created and again when it is rewritten. other already
    // exists with mode 0644.
    for (const QString &file : {ini, ini, other}) {  // made, then rewritten
        ASSERT_EQ(ktvtool({QStringLiteral("ini-set"), file, QStringLiteral("SYSTEM"), QStringLiteral("shutpw"),
                           QStringLiteral("7788")}).code, 0);
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
    // roomdesk.ini is 0600 after both writes, while remox.ini keeps 0644 through its rewrite.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}
