#include "library/diskassign.h"

#include "platform/paths.h"
#include "profile/profile.h"
#include "text/gbk.h"
#include "test_files.h"
#include "file_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

using ktv::Profile;
using namespace ktv::library;

namespace {

using ktv::test::write_file;

/** Letters in \a letters are taken; \a connected maps a letter to the share it is connected to. */
DriveQuery taken_letters(const std::string &letters, std::map<char, QByteArray> connected = {})
{
    DriveQuery query;
    query.taken = [letters](QChar c) { return letters.find(char(c.unicode())) != std::string::npos; };
    query.connected_to = [connected](QChar c, const QByteArray &unc) {
        const auto it = connected.find(char(c.unicode()));
        return it != connected.end() && it->second.compare(unc, Qt::CaseInsensitive) == 0;
    };
    return query;
}

/** Every Disk_number 1..20 and NETDISK A..Z entry of the room file, for comparing whole results. */
std::map<std::string, std::string> recorded(const Profile &room)
{
    std::map<std::string, std::string> out;
    for (int n = 1; n <= 20; ++n) {
        const QByteArray v = room.read_raw("Disk_number", QByteArray::number(n));
        if (!v.isNull())
            out["Disk_number/" + std::to_string(n)] = v.toStdString();
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        const QByteArray v = room.read_raw("NETDISK", QByteArray(1, c));
        if (!v.isNull())
            out[std::string("NETDISK/") + c] = v.toStdString();
    }
    return out;
}

/** Fresh drive and network maps for one test. */
class DriveMap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("KTV_DRIVE_ROOT", QFile::encodeName(m_dir.filePath(QStringLiteral("drives"))));
        qputenv("KTV_UNC_ROOT", QFile::encodeName(m_dir.filePath(QStringLiteral("unc"))));
    }
    QTemporaryDir m_dir;
};

struct AssignCase
{
    const char *name;
    QByteArray server_ini;  ///< the song server's own settings file
    QByteArray room_ini;    ///< the room's settings file before the assignment
    std::string taken;      ///< drive letters in use on the room computer
    std::map<char, QByteArray> connected = {};  ///< taken letters that are network drives, with their shares
    std::map<std::string, std::string> expected = {};
    QString message = {};   ///< message the assignment ends with, if any
};

}  // namespace

TEST(DiskAssign, CasesOfTheAssignment)
{
    const QString no_server = missing_server_text();
    const AssignCase cases[] = {
        {.name = "no LASTDISK: search starts at G past fixed C..E and the CD-ROM F",
         .server_ini = "[Disk_share]\r\n1=D\r\n",
         .room_ini = "[BOXSVR]\r\nMY_NUM=ROOM01\r\nSERVER_NAME=QV_SERVER\r\n",
         .taken = "CDEF",
         .expected = {{"Disk_number/1", "G"}, {"NETDISK/G", "\\\\QV_SERVER\\D"}}},
        {.name = "two disks reached over the network on other hosts get consecutive free letters",
         .server_ini = "[Disk_share]\r\n1=D\r\n2=E\r\n[NETDISK]\r\nD=\\\\SONGS1\\disk_d\r\nE=\\\\songs2\\disk_e\r\n",
         .room_ini = "[BOXSVR]\r\nMY_NUM=ROOM01\r\nSERVER_NAME=QV_SERVER\r\n",
         .taken = "CDH",
         .expected = {{"Disk_number/1", "G"},
                      {"NETDISK/G", "\\\\SONGS1\\disk_d"},
                      {"Disk_number/2", "I"},
                      {"NETDISK/I", "\\\\songs2\\disk_e"}}},
        {.name = "a disk on this very computer gets its share name; the next disk may take the same letter",
         .server_ini = "[Disk_share]\r\n1=D\r\n2=E\r\n[NETDISK]\r\nD=\\\\room01\\songs_d\r\n",
         .room_ini = "[BOXSVR]\r\nMY_NUM=Room01\r\nSERVER_NAME=QV_SERVER\r\n",
         .taken = "C",
         .expected = {{"Disk_number/1", "songs_d"}, {"Disk_number/2", "G"}, {"NETDISK/G", "\\\\QV_SERVER\\E"}}},
        {.name = "an empty Disk_share/3 ends the list: disk 4 is never looked at",
         .server_ini = "[Disk_share]\r\n1=D\r\n2=E\r\n3=\r\n4=F\r\n",
         .room_ini = "[BOXSVR]\r\nSERVER_NAME=SRV\r\n[SYSTEM]\r\nLASTDISK=K\r\n",
         .taken = "",
         .expected = {{"Disk_number/1", "K"}, {"NETDISK/K", "\\\\SRV\\D"},
                      {"Disk_number/2", "L"}, {"NETDISK/L", "\\\\SRV\\E"}}},
        {.name = "no song server name: the letter is written, its share is not, the assignment stops",
         .server_ini = "[Disk_share]\r\n1=D\r\n2=E\r\n",
         .room_ini = "[BOXSVR]\r\nMY_NUM=ROOM01\r\n",
         .taken = "C",
         .expected = {{"Disk_number/1", "G"}},
         .message = no_server},
        {.name = "no free letter up to Z: nothing written, later disks still looked at, old keys stay",
         .server_ini = "[Disk_share]\r\n1=D\r\n2=E\r\n",
         .room_ini = "[SYSTEM]\r\nLASTDISK=Y\r\n[BOXSVR]\r\nSERVER_NAME=S\r\n[Disk_number]\r\n7=Q\r\n[NETDISK]\r\nQ=\\\\S\\X\r\n",
         .taken = "YZ",
         .expected = {{"Disk_number/7", "Q"}, {"NETDISK/Q", "\\\\S\\X"}}},
        {.name = "Z is the last letter tried: the disk after it gets none",
         .server_ini = "[Disk_share]\r\n1=D\r\n2=E\r\n",
         .room_ini = "[SYSTEM]\r\nLASTDISK=Y\r\n[BOXSVR]\r\nSERVER_NAME=S\r\n",
         .taken = "Y",
         .expected = {{"Disk_number/1", "Z"}, {"NETDISK/Z", "\\\\S\\D"}}},
        {.name = "letters already connected to the very shares are used again (a second download)",
         .server_ini = "[Disk_share]\r\n1=E\r\n2=F\r\n3=G\r\n[NETDISK]\r\nG=\\\\QV_DISK3\\G\r\n",
         .room_ini = "[BOXSVR]\r\nMY_NUM=01\r\nSERVER_NAME=QV_SERVER\r\n",
         .taken = "CDGHI",
         .connected = {{'G', "\\\\QV_SERVER\\E"}, {'H', "\\\\QV_SERVER\\F"}, {'I', "\\\\qv_disk3\\g"}},
         .expected = {{"Disk_number/1", "G"}, {"NETDISK/G", "\\\\QV_SERVER\\E"},
                      {"Disk_number/2", "H"}, {"NETDISK/H", "\\\\QV_SERVER\\F"},
                      {"Disk_number/3", "I"}, {"NETDISK/I", "\\\\QV_DISK3\\G"}}},
        {.name = "a letter connected to some other share stays taken",
         .server_ini = "[Disk_share]\r\n1=E\r\n",
         .room_ini = "[BOXSVR]\r\nSERVER_NAME=QV_SERVER\r\n",
         .taken = "G",
         .connected = {{'G', "\\\\QV_SERVER\\F"}},
         .expected = {{"Disk_number/1", "H"}, {"NETDISK/H", "\\\\QV_SERVER\\E"}}},
        {.name = "a lower-case LASTDISK counts as its capital",
         .server_ini = "[Disk_share]\r\n1=D\r\n",
         .room_ini = "[SYSTEM]\r\nLASTDISK=m\r\n[BOXSVR]\r\nSERVER_NAME=S\r\n",
         .taken = "",
         .expected = {{"Disk_number/1", "M"}, {"NETDISK/M", "\\\\S\\D"}}},
        {.name = "an empty or non-letter LASTDISK starts at G",
         .server_ini = "[Disk_share]\r\n1=D\r\n2=E\r\n",
         .room_ini = "[SYSTEM]\r\nLASTDISK=1\r\n[BOXSVR]\r\nSERVER_NAME=S\r\n",
         .taken = "",
         .expected = {{"Disk_number/1", "G"}, {"NETDISK/G", "\\\\S\\D"},
                      {"Disk_number/2", "H"}, {"NETDISK/H", "\\\\S\\E"}}},
        {.name = "a NETDISK path without a share after the host: the host still decides",
         .server_ini = "[Disk_share]\r\n1=D\r\n2=E\r\n[NETDISK]\r\nD=\\\\ROOM01\r\nE=\\\\OTHER\r\n",
         .room_ini = "[BOXSVR]\r\nMY_NUM=ROOM01\r\nSERVER_NAME=S\r\n",
         .taken = "",
         .expected = {{"Disk_number/1", ""}, {"Disk_number/2", "G"}, {"NETDISK/G", "\\\\OTHER"}}},
    };

    for (const AssignCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString server_path = dir.filePath(QStringLiteral("s_roomdesk.ini"));
        const QString room_path = dir.filePath(QStringLiteral("roomdesk.ini"));
        ASSERT_TRUE(write_file(server_path, c.server_ini));
        ASSERT_TRUE(write_file(room_path, c.room_ini));
        const Profile server(server_path);
        Profile room(room_path);

        const DiskAssignResult result = assign_disks(server, room, taken_letters(c.taken, c.connected));
        EXPECT_EQ(recorded(room), c.expected);
        EXPECT_EQ(result.message, c.message);
    }
}

TEST(DiskAssign, MissingServerFileAssignsNothing)
{
    QTemporaryDir dir;
    const QString room_path = dir.filePath(QStringLiteral("roomdesk.ini"));
    ASSERT_TRUE(write_file(room_path, "[BOXSVR]\r\nSERVER_NAME=S\r\n"));
    const Profile server(dir.filePath(QStringLiteral("missing.ini")));
    Profile room(room_path);
    const DiskAssignResult result = assign_disks(server, room, taken_letters(""));
    EXPECT_TRUE(result.disks.empty());
    EXPECT_TRUE(recorded(room).empty());
}

TEST(DiskAssign, AFailedWriteOfTheRoomFileIsReportedAndRecordsNothing)
{
    // A full disk while the room file is rewritten: the assignment says so, and
    // the file keeps every key it had (before: the failures went unseen).
    const struct
    {
        const char *name;
        QByteArray server_ini;
        QByteArray room_ini;
        QString message;
    } cases[] = {
        {"two disks", "[Disk_share]\r\n1=E\r\n2=F\r\n", "[BOXSVR]\r\nSERVER_NAME=S\r\n[Disk_number]\r\n1=K\r\n", {}},
        {"stopped for the server name", "[Disk_share]\r\n1=E\r\n", "[BOXSVR]\r\nMY_NUM=05\r\n", missing_server_text()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString room_path = dir.filePath(QStringLiteral("roomdesk.ini"));
        const QString server_path = dir.filePath(QStringLiteral("s_roomdesk.ini"));
        ASSERT_TRUE(write_file(room_path, c.room_ini) && write_file(server_path, c.server_ini));
        const std::optional<QString> said = ktv::test::with_file_size_limit(0, [&] {
            Profile room(room_path);
            const DiskAssignResult result = assign_disks(Profile(server_path), room, taken_letters(""));
            return result.message == c.message ? result.write_error : QStringLiteral("message: ") + result.message;
        });
        ASSERT_TRUE(said.has_value());
        EXPECT_TRUE(said->contains(room_path) && said->contains(QLatin1String("File too large"))) << said->toStdString();
        EXPECT_EQ(ktv::test::read_file(room_path), c.room_ini);

        // With room to write, the same assignment goes through and reports no failure.
        Profile room(room_path);
        const DiskAssignResult result = assign_disks(Profile(server_path), room, taken_letters(""));
        EXPECT_TRUE(result.write_error.isEmpty()) << result.write_error.toStdString();
        EXPECT_EQ(room.read_raw("Disk_number", "1"), QByteArray("G"));
    }
}

TEST_F(DriveMap, DriveClassesComeFromTheDriveMap)
{
    // C: and D: are folders (fixed drives), E: a link to a share (network drive),
    // f: spelled in lower case; G: is a plain file, which is no drive.
    const QString root = ktv::platform::drive_root();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/C")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/D")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/f")));
    ASSERT_TRUE(QDir().mkpath(ktv::platform::unc_root() + QStringLiteral("/srv/e")));
    ASSERT_TRUE(QFile::link(ktv::platform::unc_root() + QStringLiteral("/srv/e"), root + QStringLiteral("/E")));
    ASSERT_TRUE(write_file(root + QStringLiteral("/G"), "not a drive"));

    QTemporaryDir dir;
    ASSERT_TRUE(write_file(dir.filePath(QStringLiteral("s.ini")), "[Disk_share]\r\n1=D\r\n2=E\r\n"));
    ASSERT_TRUE(write_file(dir.filePath(QStringLiteral("r.ini")), "[SYSTEM]\r\nLASTDISK=C\r\n[BOXSVR]\r\nSERVER_NAME=S\r\n"));
    const Profile server(dir.filePath(QStringLiteral("s.ini")));
    Profile room(dir.filePath(QStringLiteral("r.ini")));
    assign_disks(server, room);
    EXPECT_EQ(room.read_raw("Disk_number", "1"), QByteArray("G"));
    EXPECT_EQ(room.read_raw("Disk_number", "2"), QByteArray("H"));
}

TEST_F(DriveMap, ConnectDriveLinksTheLetterToTheShare)
{
    const QString share = ktv::platform::unc_root() + QStringLiteral("/qv_server/d");
    ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/songs")));
    ASSERT_TRUE(write_file(share + QStringLiteral("/songs/00001.mpg"), "video"));

    QString error;
    ASSERT_TRUE(connect_drive(QLatin1Char('g'), QStringLiteral("\\\\QV_SERVER\\D"), &error)) << error.toStdString();
    EXPECT_TRUE(ktv::platform::drive_taken(QLatin1Char('G')));
    EXPECT_TRUE(QFileInfo::exists(ktv::platform::native_path(u"G:\\songs\\00001.mpg")));

    // Connecting again replaces the link; a local drive is never replaced.
    ASSERT_TRUE(QDir().mkpath(ktv::platform::unc_root() + QStringLiteral("/other/e")));
    EXPECT_TRUE(connect_drive(QLatin1Char('G'), QStringLiteral("\\\\OTHER\\E"), &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(ktv::platform::drive_dir(QLatin1Char('G'))).symLinkTarget().endsWith(QStringLiteral("/other/e")));
    ASSERT_TRUE(QDir().mkpath(ktv::platform::drive_root() + QStringLiteral("/C")));
    EXPECT_FALSE(connect_drive(QLatin1Char('C'), QStringLiteral("\\\\OTHER\\E"), &error));
    EXPECT_TRUE(QFileInfo(ktv::platform::drive_root() + QStringLiteral("/C")).isDir());
    EXPECT_FALSE(QFileInfo(ktv::platform::drive_root() + QStringLiteral("/C")).isSymLink());

    // Paths that would leave the network map, or are no share at all, are refused.
    for (const char *bad : {"\\\\..\\x", "\\\\srv\\..\\..\\etc", "\\\\srv", "C:\\x", "\\\\a/b\\c"})
        EXPECT_FALSE(connect_drive(QLatin1Char('K'), QString::fromLatin1(bad), &error)) << bad;
    EXPECT_FALSE(connect_drive(QLatin1Char('1'), QStringLiteral("\\\\srv\\d"), &error));
}

TEST_F(DriveMap, ConnectRecordedDrivesFollowsTheRoomFile)
{
    ASSERT_TRUE(QDir().mkpath(ktv::platform::unc_root() + QStringLiteral("/srv/d")));
    ASSERT_TRUE(QDir().mkpath(ktv::platform::unc_root() + QStringLiteral("/srv/e")));
    QTemporaryDir dir;
    ASSERT_TRUE(write_file(dir.filePath(QStringLiteral("r.ini")),
               "[NETDISK]\r\nG=\\\\SRV\\D\r\nH=\\\\SRV\\E\r\nI=\\\\..\\bad\r\n"));
    const Profile room(dir.filePath(QStringLiteral("r.ini")));
    QStringList errors;
    EXPECT_EQ(connect_recorded_drives(room, &errors), 2);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(ktv::platform::drive_taken(QLatin1Char('G')));
    EXPECT_TRUE(ktv::platform::drive_taken(QLatin1Char('H')));
    EXPECT_FALSE(ktv::platform::drive_taken(QLatin1Char('I')));
}

TEST_F(DriveMap, ALetterLinkedToTheDisksShareIsUsedAgain)
{
    const QString root = ktv::platform::drive_root();
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QDir().mkpath(ktv::platform::unc_root() + QStringLiteral("/qv_server/e")));
    ASSERT_TRUE(QDir().mkpath(ktv::platform::unc_root() + QStringLiteral("/qv_server/f")));
    // A relative link, as a venue set-up script would make it.
    ASSERT_TRUE(QFile::link(QStringLiteral("../unc/qv_server/f"), root + QStringLiteral("/G")));

    QTemporaryDir dir;
    ASSERT_TRUE(write_file(dir.filePath(QStringLiteral("s.ini")), "[Disk_share]\r\n1=E\r\n2=F\r\n"));
    ASSERT_TRUE(write_file(dir.filePath(QStringLiteral("r.ini")), "[BOXSVR]\r\nSERVER_NAME=QV_SERVER\r\n"));
    const Profile server(dir.filePath(QStringLiteral("s.ini")));
    Profile room(dir.filePath(QStringLiteral("r.ini")));
    EXPECT_FALSE(drive_connected_to(QLatin1Char('G'), "\\\\QV_SERVER\\E"));
    EXPECT_TRUE(drive_connected_to(QLatin1Char('G'), "\\\\QV_SERVER\\F"));
    assign_disks(server, room);
    // Disk 1 needs E, which G is not: it gets H; disk 2 needs F, but the search has passed G.
    EXPECT_EQ(room.read_raw("Disk_number", "1"), QByteArray("H"));
    EXPECT_EQ(room.read_raw("Disk_number", "2"), QByteArray("I"));
}
