// The settings the set-up dialog edits, as one value: read with the dialog's
// defaults for what the file cannot give, written whole or not at all.

#include "profile/profile.h"
#include "profile/roomsettings.h"
#include "text/gbk.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ktv::settings::RoomSettings;
using ktv::settings::read_room_settings;
using ktv::settings::write_room_settings;

namespace {

// Wraps the shared reader with a fixed fallback argument, so tests can compare a file's raw bytes
// in one call.
QByteArray read_file(const QString &path) { return ktv::test::read_file(path, "<missing>"); }

// Every value differs from the defaults expected in the second test, so a read that fell back to a
// default would fail the comparison. The non-ASCII bar name exercises GBK encoding.
RoomSettings sample()
{
    RoomSettings s;
    s.bar_name = QStringLiteral("吧台");
    s.bar_address = QStringLiteral("10.0.0.9");
    s.bar_by_address = true;
    s.screens_swapped = true;
    s.single_screen = false;
    s.remote_type = 2;
    s.wide_video = true;
    s.logo_x = 150;
    s.logo_y = 600;
    s.shutdown_password = QStringLiteral("1234");
    s.shutdown_key = QStringLiteral("K");
    s.server_name = QStringLiteral("SONGS");
    return s;
}

}  // namespace

// Also checks the key each field is stored under: bar_name under BOXSVR/REDOZAZ as GBK bytes,
// single_screen under SCREEN/SIN as "0", and shutdown_key under SYSTEM/PRE_SHUT.
TEST(RoomSettings, WrittenValueReadsBackAndKeepsOtherKeys)
{
    QTemporaryDir tmp(ktv::test::scratch() + QStringLiteral("/rs-XXXXXX"));
    const QString path = tmp.path() + QStringLiteral("/sys/roomdesk.ini");  // the folder is made
    // Starts non-empty, so the check two lines down shows that a successful write clears the
    // message.
    QString error = QStringLiteral("old");
    ASSERT_TRUE(write_room_settings(path, sample(), &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(read_room_settings(path), sample());
    const ktv::Profile ini(path);
    EXPECT_EQ(ini.read_raw("BOXSVR", "REDOZAZ"), ktv::gbk::from_unicode(QStringLiteral("吧台")));
    EXPECT_EQ(ini.read_raw("SCREEN", "SIN"), QByteArray("0"));
    EXPECT_EQ(ini.read_raw("SYSTEM", "PRE_SHUT"), QByteArray("K"));

    // A second write changes the values, not the other keys of the file.
    ASSERT_TRUE(ktv::Profile(path).write_str("BOXSVR", "MY_NUM", "07"));
    // Changes one flag and moves logo_x to 0. The read-back must match these values while MY_NUM,
    // written outside RoomSettings, survives the rewrite.
    RoomSettings next = sample();
    next.single_screen = true;
    next.logo_x = 0;
    ASSERT_TRUE(write_room_settings(path, next, &error));
    EXPECT_EQ(read_room_settings(path), next);
    EXPECT_EQ(ktv::Profile(path).read_raw("BOXSVR", "MY_NUM"), QByteArray("07"));
}

TEST(RoomSettings, WhatTheFileCannotGiveReadsAsTheDialogsDefaults)
{
    QTemporaryDir tmp(ktv::test::scratch() + QStringLiteral("/rs-XXXXXX"));
    const QString path = tmp.path() + QStringLiteral("/roomdesk.ini");
    const struct
    {
        const char *ini;
        RoomSettings expected;
    } rows[] = {
        {"", [] {
             RoomSettings s;
             s.bar_address = QStringLiteral("127.0.0.1");
             s.shutdown_key = QStringLiteral("Q");
             s.shutdown_password = QStringLiteral("205364");
             s.server_name = QStringLiteral("QV_SERVER");
             s.wide_video = false;
             return s;
         }()},
        {"[BOXSVR]\r\nIPORNAME=x\r\n[SCREEN]\r\nSIN=\r\nCNG=abc\r\nwidep=7\r\n"
         "[SYSTEM]\r\nREMOTYPE=5\r\nLOGOX=700\r\nLOGOY=-50\r\n",
         [] {
             RoomSettings s;
             s.bar_address = QStringLiteral("127.0.0.1");
             s.shutdown_key = QStringLiteral("Q");
             s.shutdown_password = QStringLiteral("205364");
             s.server_name = QStringLiteral("QV_SERVER");
             s.single_screen = false;
             s.wide_video = true;
             return s;
         }()},
    };
    for (const auto &row : rows) {
        ASSERT_TRUE(ktv::test::write_file(path, row.ini));
        // Streaming the INI text labels which row failed.
        EXPECT_EQ(read_room_settings(path), row.expected) << row.ini;
    }
}

// Both failures must return false and give a message. The file bytes must stay exactly as they
// were, so no value is written before the whole set is known to fit.
TEST(RoomSettings, NothingIsWrittenWhenAValueHasNoGbkFormOrTheFileCannotBeWritten)
{
    QTemporaryDir tmp(ktv::test::scratch() + QStringLiteral("/rs-XXXXXX"));
    const QString path = tmp.path() + QStringLiteral("/roomdesk.ini");
    const QByteArray before("[BOXSVR]\r\nREDOZAZ=OLD\r\n");
    ASSERT_TRUE(ktv::test::write_file(path, before));
    RoomSettings s = sample();
    // The music-note emoji is outside GBK, so this one field makes the whole write fail.
    s.server_name = QStringLiteral("歌\U0001F3B5");
    QString error;
    EXPECT_FALSE(write_room_settings(path, s, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("无法存入设置文件"))) << error.toStdString();
    // Byte equality shows that none of sample's encodable values reached the file either.
    EXPECT_EQ(read_file(path), before);

    // A folder where the file should be: the settings are not saved, and the message says where.
    const QString blocked = tmp.path() + QStringLiteral("/blocked.ini");
    // A directory named like the INI file, so opening it for writing fails.
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_FALSE(write_room_settings(blocked, sample(), &error));
    // The error variable still holds the first message, but only the new one can contain this
    // path.
    EXPECT_TRUE(error.contains(blocked)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("设置未保存"))) << error.toStdString();
}
