#include "platform/commands.h"
#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/safecopy.h"
#include "platform/singleinstance.h"
#include "platform/sound.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace ktv::platform;

namespace {

using ktv::test::read_file;
using ktv::test::write_file;

QString prog() { return qEnvironmentVariable("KTV_PROGRAM_DIR"); }

}  // namespace

TEST(Paths, ProgramPathsFindExistingFilesWhateverTheirCase)
{
    ASSERT_TRUE(write_file(prog() + QStringLiteral("/OUT/Num_Of_Song.TXT"), "x"));
    EXPECT_EQ(program_path(u"\\out\\num_of_song.txt"), prog() + QStringLiteral("/OUT/Num_Of_Song.TXT"));
    // A missing file keeps the spelling given, below the existing folder's own spelling.
    EXPECT_EQ(program_path(u"\\out\\w7.txt"), prog() + QStringLiteral("/OUT/w7.txt"));
    EXPECT_EQ(program_path(u"\\sys\\roomdesk.ini"), prog() + QStringLiteral("/sys/roomdesk.ini"));
}

TEST(Paths, DriveAndNetworkPathsGoThroughTheirMaps)
{
    const QString drives = qEnvironmentVariable("KTV_DRIVE_ROOT");
    const QString unc = qEnvironmentVariable("KTV_UNC_ROOT");
    QDir().mkpath(drives + QStringLiteral("/d"));
    ASSERT_TRUE(write_file(unc + QStringLiteral("/BarPC/RedoZaz/value1.mdb"), "db"));

    EXPECT_TRUE(drive_taken(u'D'));
    EXPECT_TRUE(drive_taken(u'd'));
    EXPECT_FALSE(drive_taken(u'G'));
    EXPECT_FALSE(drive_taken(u'1'));
    EXPECT_EQ(native_path(u"D:\\endtime.log"), drives + QStringLiteral("/d/endtime.log"));
    EXPECT_EQ(native_path(u"g:\\songs\\a.dat"), drives + QStringLiteral("/G/songs/a.dat"));
    EXPECT_EQ(native_path(u"\\\\barpc\\redozaz\\value1.mdb"), unc + QStringLiteral("/BarPC/RedoZaz/value1.mdb"));
    EXPECT_EQ(native_path(u"\\lists\\x.txt"), prog() + QStringLiteral("/lists/x.txt"));
}

TEST(Paths, SystemProfileAndRuntimeFolder)
{
    EXPECT_EQ(system_profile_path(), qEnvironmentVariable("KTV_SYSTEM_PROFILE"));
    const QString run = runtime_dir();
    EXPECT_TRUE(run.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_EQ(QFile(run).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(SafeCopy, ReplacesOnlyWithACheckedWholeCopy)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("value1.mdb"));
    const QString junk = dir.filePath(QStringLiteral("junk.mdb"));
    const QString good = dir.filePath(QStringLiteral("good.mdb"));
    ASSERT_TRUE(write_file(target, "old contents"));
    ASSERT_TRUE(write_file(junk, QByteArray(5000, 'j')));
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(good).constData(), &db);
    sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    QString error;
    EXPECT_FALSE(safe_copy(junk, target, CopyCheck::Database, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read_file(target), QByteArray("old contents"));

    EXPECT_FALSE(safe_copy(dir.filePath(QStringLiteral("missing")), target, CopyCheck::None, &error));
    EXPECT_EQ(read_file(target), QByteArray("old contents"));

    // A cancelled copy keeps the old file too.
    EXPECT_FALSE(safe_copy(good, target, CopyCheck::Database, &error, [](qint64 done, qint64) { return done == 0; }));
    EXPECT_EQ(read_file(target), QByteArray("old contents"));

    EXPECT_TRUE(safe_copy(good, target, CopyCheck::Database, &error)) << error.toStdString();
    EXPECT_EQ(read_file(target), read_file(good));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);  // no temporary left
}

TEST(SafeCopy, KeepsTheExecuteBit)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("wncs.dll"));
    ASSERT_TRUE(write_file(src, "#!/bin/sh\n"));
    QFile::setPermissions(src, QFile::permissions(src) | QFileDevice::ExeOwner);
    const QString dst = dir.filePath(QStringLiteral("qv_mainplay"));
    ASSERT_TRUE(safe_copy(src, dst, CopyCheck::None));
    EXPECT_TRUE(QFile::permissions(dst) & QFileDevice::ExeOwner);
}

TEST(Commands, RunWithoutAShell)
{
    EXPECT_EQ(split_command(QStringLiteral("hostnamectl  set-hostname")),
              (QStringList{QStringLiteral("hostnamectl"), QStringLiteral("set-hostname")}));
    EXPECT_EQ(split_command(QStringLiteral("\"/opt/my tool\" -x \"\"")),
              (QStringList{QStringLiteral("/opt/my tool"), QStringLiteral("-x"), QString()}));

    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("name"));
    qputenv("KTV_SET_HOSTNAME_CMD", QByteArray("/usr/bin/touch"));
    // A name with shell characters is one argument, never a command.
    EXPECT_TRUE(run_set_hostname(marker));
    EXPECT_TRUE(QFile::exists(marker));
    qputenv("KTV_SET_HOSTNAME_CMD", QByteArray("/bin/false"));
    EXPECT_FALSE(run_set_hostname(QStringLiteral("room1; reboot")));
    qputenv("KTV_SET_HOSTNAME_CMD", QByteArray("/bin/true"));
}

TEST(Commands, SettingOrDefaultThenSplit)
{
    qunsetenv("KTV_TEST_SOME_CMD");
    EXPECT_EQ(ktv::platform::command_setting("KTV_TEST_SOME_CMD", "net usershare add"),
              (QStringList{QStringLiteral("net"), QStringLiteral("usershare"), QStringLiteral("add")}));
    qputenv("KTV_TEST_SOME_CMD", QByteArray("\"/opt/my player\" -q"));
    EXPECT_EQ(ktv::platform::command_setting("KTV_TEST_SOME_CMD", "aplay -q"),
              (QStringList{QStringLiteral("/opt/my player"), QStringLiteral("-q")}));
    qputenv("KTV_TEST_SOME_CMD", QByteArray());  // set empty: switched off
    EXPECT_TRUE(ktv::platform::command_setting("KTV_TEST_SOME_CMD", "aplay -q").isEmpty());
    qunsetenv("KTV_TEST_SOME_CMD");
}

TEST(Sound, FallsBackToTheAlert)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("keyin.wav"));
    ASSERT_TRUE(write_file(wav, QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(28, '\0')));
    const QString bad = dir.filePath(QStringLiteral("bad.wav"));
    ASSERT_TRUE(write_file(bad, "not a wave"));

    QStringList seen;
    int beeps = 0;
    set_sound_observer([&](const QString &f) { seen << f; });
    set_beep_hook([&] { ++beeps; });
    qputenv("KTV_SOUND_CMD", QByteArray(""));
    play_sound(wav);
    play_sound(bad);
    play_sound(QString());
    play_sound(dir.filePath(QStringLiteral("missing.wav")));
    EXPECT_EQ(seen, (QStringList{wav, QString(), QString(), QString()}));
    EXPECT_EQ(beeps, 3);
    set_sound_observer({});
    set_beep_hook({});
}

TEST(SingleInstance, SecondStartAsksTheFirstToComeForward)
{
    SingleInstance first(QStringLiteral("QV_VOD_CRL"));
    ASSERT_TRUE(first.acquire());
    QSignalSpy raised(&first, &SingleInstance::raise_requested);

    SingleInstance second(QStringLiteral("QV_VOD_CRL"));
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.ask_holder_to_raise());
    EXPECT_TRUE(raised.wait(2000) || raised.count() == 1);

    // Names with path characters stay inside the runtime folder.
    SingleInstance odd(QStringLiteral("../../etc/x"));
    EXPECT_TRUE(odd.acquire());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/x.lock")));
}

TEST(Keyboard, NumLockFromTheKeyboardLeds)
{
    struct Case { const char *name; QList<QPair<QString, QByteArray>> leds; int state; } cases[] = {
        {"no keyboard shows one", {{QStringLiteral("input0::capslock"), "1\n"}}, -1},
        {"off", {{QStringLiteral("input0::numlock"), "0\n"}}, 0},
        {"on", {{QStringLiteral("input0::numlock"), "1\n"}}, 1},
        {"one of two keyboards on", {{QStringLiteral("input0::numlock"), "0\n"}, {QStringLiteral("input3::numlock"), "1\n"}}, 1},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        for (const auto &[name, brightness] : c.leds)
            ASSERT_TRUE(write_file(dir.filePath(name + QStringLiteral("/brightness")), brightness));
        EXPECT_EQ(num_lock_state(dir.path()), c.state) << c.name;
    }
}
