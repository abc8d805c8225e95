/*
 * Runs the ktvtool song-server command against scratch folders and checks what it lays out: the
 * room desk ini with its share list, the other sys files, one songs folder per disk, a song
 * database that opens, and one printed share line per disk. A second run must leave existing files
 * byte-identical and only add folders for new disks. With --publish the tool runs the command
 * named in KTV_SHARE_CMD once per share, and a stub script records each run's arguments. Bad
 * arguments must end with exit code 2 and a prefixed message before any folder is made.
 */
#include "ktvtool_run.h"
#include "store/database.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// An unopenable or missing file gives an empty array, so a comparison against expected content
// fails as a plain mismatch.
QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** A share command that writes its arguments, one run a line, beside itself. */
QString recording_share_command(const QString &dir, int code)
{
    const QString script = dir + QStringLiteral("/share.sh");
    QFile f(script);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
    // function that returns a QString.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Each argument is printed followed by a bar, and echo then ends the line, so one invocation
    // becomes one line such as a|b|c| in share.sh.log; the script then exits with the given code.
    f.write("#!/bin/sh\nprintf '%s|' \"$@\" >> \"$0.log\"\necho >> \"$0.log\"\nexit " + QByteArray::number(code) + "\n");
    f.close();
    // Owner-execute permission lets the tool run the script directly, with the shebang choosing
    // /bin/sh.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

}  // namespace

TEST(SongServer, LaysOutTheSharesAndKeepsWhatIsThere)
{
    const QString dir = ktv::test::scratch(QStringLiteral("server"));
    // The lower-case letters e,f come out upper case in the ini (1=E, 2=F) and lower case in the
    // folder names (/e/songs, /f/songs).
    const ToolRun first = ktvtool({QStringLiteral("song-server"), dir, QStringLiteral("--disks"), QStringLiteral("e,f")});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_EQ(read_all(dir + QStringLiteral("/mainpath/sys/roomdesk.ini")),
              QByteArray("[BOXSVR]\r\nMY_NUM=QV_SERVER\r\nSERVER_NAME=QV_SERVER\r\n\r\n[Disk_share]\r\n1=E\r\n2=F\r\n"));
    EXPECT_TRUE(read_all(dir + QStringLiteral("/mainpath/sys/remox.ini")).contains("[ZOVE1]"));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/mainpath/sys/allstar.txt")));
    for (const char *songs : {"/e/songs", "/f/songs"})
        EXPECT_TRUE(QDir(dir + QLatin1String(songs)).exists()) << songs;
    QString error;
    EXPECT_TRUE(ktv::store::Database::open(dir + QStringLiteral("/mainpath/song_qv.mdb"), {}, &error)) << error.toStdString();
    // The C++ literal holds four backslashes, so the expected output begins with share
    // \\QV_SERVER\E; the path goes through encodeName because out holds bytes.
    EXPECT_TRUE(first.out.contains("share \\\\QV_SERVER\\E = " + QFile::encodeName(dir) + "/e\n")) << first.out.toStdString();

    // A second run with other disks adds their folders and replaces nothing.
    QFile ini(dir + QStringLiteral("/mainpath/sys/roomdesk.ini"));
    // Appending a section the tool never writes makes any rewrite of the file visible in the byte
    // comparison below.
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("[NETDISK]\r\nG=\\\\QV_DISK3\\G\r\n");
    ini.close();
    const QByteArray edited = read_all(ini.fileName());
    // E already exists from the first run and G is new.
    const ToolRun again = ktvtool({QStringLiteral("song-server"), dir, QStringLiteral("--disks"), QStringLiteral("E,G")});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(read_all(ini.fileName()), edited);
    // The output must not contain "made ", yet the folder for the new disk G is still created.
    EXPECT_FALSE(again.out.contains("made ")) << again.out.toStdString();
    EXPECT_TRUE(QDir(dir + QStringLiteral("/g/songs")).exists());
}

TEST(SongServer, PublishesEveryShareReadOnlyForGuests)
{
    const QString dir = ktv::test::scratch(QStringLiteral("published"));
    // The stub script is written into dir before any tool run, so the folder is made here.
    QDir().mkpath(dir);
    // Both passes expect the same log, so a failing share command for mainpath does not stop the E
    // share from being published.
    for (int code : {0, 1}) {
        const QString script = recording_share_command(dir, code);
        // The script appends to its log, so the log is removed first and each pass compares only
        // its own run.
        QFile::remove(script + QStringLiteral(".log"));
        qputenv("KTV_SHARE_CMD", QFile::encodeName(script));
        const ToolRun run = ktvtool({QStringLiteral("song-server"), dir + QStringLiteral("/srv"), QStringLiteral("--name"),
                                     QStringLiteral("SONGS"), QStringLiteral("--publish")});
        qunsetenv("KTV_SHARE_CMD");
        const QByteArray root = QFile::encodeName(dir) + "/srv";
        // With no --disks given, the run publishes two shares, mainpath and E; each line holds the
        // share name, its path, a caption, the Everyone:R grant and guest_ok=y.
        EXPECT_EQ(read_all(script + QStringLiteral(".log")),
                  "mainpath|" + root + "/mainpath|歌库|Everyone:R|guest_ok=y|\n"
                  "E|" + root + "/e|歌曲盘 E|Everyone:R|guest_ok=y|\n");
        EXPECT_EQ(run.code, code) << run.err.toStdString();
        EXPECT_EQ(run.err.contains("could not publish mainpath"), code != 0) << run.err.toStdString();
    }
}

TEST(SongServer, BadUseIsRefusedWithAReason)
{
    const QString dir = ktv::test::scratch(QStringLiteral("bad"));
    // The cases are: no folder, a repeated disk, two letters in one entry, --disks with no value,
    // a name containing a slash and an unknown option.
    const QStringList cases[] = {
        {QStringLiteral("song-server")},
        {QStringLiteral("song-server"), dir, QStringLiteral("--disks"), QStringLiteral("E,E")},
        {QStringLiteral("song-server"), dir, QStringLiteral("--disks"), QStringLiteral("EF")},
        {QStringLiteral("song-server"), dir, QStringLiteral("--disks")},
        {QStringLiteral("song-server"), dir, QStringLiteral("--name"), QStringLiteral("a/b")},
        {QStringLiteral("song-server"), dir, QStringLiteral("--bogus")},
    };
    for (const QStringList &args : cases) {
        const ToolRun run = ktvtool(args);
        EXPECT_EQ(run.code, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("ktvtool: song-server:") || run.err.startsWith("ktvtool: usage"))
            << run.err.toStdString();
    }
    // The refused runs above used dir as their folder, so its absence shows that none of them
    // created anything.
    EXPECT_FALSE(QFileInfo::exists(dir)) << "a refused run made no folder";
}
