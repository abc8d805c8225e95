#include "library/download.h"

#include "platform/paths.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ktv::library;

namespace {

using ktv::test::write_file;
QByteArray read_file(const QString &path) { return ktv::test::read_file(path, "<missing>"); }

void make_database(const QString &path, const char *marker)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray sql = QByteArray("CREATE TABLE song_lib(song_n TEXT); INSERT INTO song_lib VALUES('") + marker + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

/** A program folder and a song server share, both fresh for each test. */
class Download : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_prog = m_dir.filePath(QStringLiteral("prog"));
        QDir().mkpath(m_prog + QStringLiteral("/sys"));
        qputenv("KTV_PROGRAM_DIR", QFile::encodeName(m_prog));
        qputenv("KTV_UNC_ROOT", QFile::encodeName(m_dir.filePath(QStringLiteral("unc"))));
        m_share = m_dir.filePath(QStringLiteral("unc/QV_SERVER/mainpath"));
        ASSERT_TRUE(write_file(m_prog + QStringLiteral("/sys/roomdesk.ini"), "[BOXSVR]\r\nMY_NUM=05\r\nSERVER_NAME=qv_server\r\n"));
    }

    void fill_share()
    {
        ASSERT_TRUE(write_file(m_share + QStringLiteral("/sys/roomdesk.ini"), "[Disk_share]\r\n1=D\r\n"));
        ASSERT_TRUE(write_file(m_share + QStringLiteral("/sys/allstar.txt"), "\"1\",\"star1\",\"new\"\r\n"));
        ASSERT_TRUE(write_file(m_share + QStringLiteral("/sys/remox.ini"), "[1]\r\nk=new\r\n"));
        make_database(m_share + QStringLiteral("/song_qv.mdb"), "new");
    }

    void fill_old_local_files()
    {
        ASSERT_TRUE(write_file(local(u"\\sys\\s_roomdesk.ini"), "old server settings"));
        ASSERT_TRUE(write_file(local(u"\\sys\\allstar.txt"), "old register"));
        ASSERT_TRUE(write_file(local(u"\\sys\\remox.ini"), "old key map"));
        make_database(local(u"\\song_qv.mdb"), "old");
    }

    QString local(QStringView rel) const { return ktv::platform::path_under(m_prog, rel); }

    /** Runs the download, answering the replace question with \a replace; cancels copy \a cancel_index. */
    DownloadResult run(bool replace = true, int cancel_index = -1)
    {
        int current = -1;
        DownloadHooks hooks;
        hooks.on_begin = [&](int index, int count, const QString &) {
            EXPECT_EQ(count, 4);
            current = index;
        };
        hooks.on_progress = [&](qint64, qint64) { return current != cancel_index; };
        hooks.confirm_replace = [&](const QString &target) {
            m_asked.append(QFileInfo(target).fileName());
            return replace;
        };
        hooks.on_failure = [&](const QString &text, const QString &reason) {
            EXPECT_FALSE(reason.isEmpty());
            m_failures.append(text);
        };
        return run_download(m_prog, hooks);
    }

    QTemporaryDir m_dir;
    QString m_prog;
    QString m_share;
    QStringList m_failures;
    QStringList m_asked;
};

}  // namespace

TEST_F(Download, CopiesTheFourFilesAskingBeforeEachReplacement)
{
    fill_share();
    fill_old_local_files();
    const DownloadResult result = run(true);
    EXPECT_EQ(result.copied, 4);
    EXPECT_EQ(result.failed, 0);
    EXPECT_TRUE(m_failures.isEmpty());
    EXPECT_EQ(m_asked, (QStringList{QStringLiteral("s_roomdesk.ini"), QStringLiteral("allstar.txt"),
                                    QStringLiteral("remox.ini"), QStringLiteral("song_qv.mdb")}));
    EXPECT_EQ(read_file(local(u"\\sys\\s_roomdesk.ini")), QByteArray("[Disk_share]\r\n1=D\r\n"));
    EXPECT_EQ(read_file(local(u"\\sys\\allstar.txt")), QByteArray("\"1\",\"star1\",\"new\"\r\n"));
    EXPECT_EQ(read_file(local(u"\\sys\\remox.ini")), QByteArray("[1]\r\nk=new\r\n"));
    EXPECT_EQ(read_file(local(u"\\song_qv.mdb")), read_file(m_share + QStringLiteral("/song_qv.mdb")));
    // The room's own settings file is never the target.
    EXPECT_TRUE(read_file(local(u"\\sys\\roomdesk.ini")).contains("MY_NUM=05"));
}

TEST_F(Download, MissingTargetsAreCopiedWithoutAQuestion)
{
    fill_share();
    EXPECT_EQ(run(false).copied, 4);
    EXPECT_TRUE(m_asked.isEmpty());
}

TEST_F(Download, EachFailureHasItsOwnTextAndKeepsTheOldFile)
{
    const QStringList all_four = {
        QStringLiteral("未下载到最新文件！可能会造成内部盘号不符，若点不出歌，请保证歌库服务器正常，并重新下载。"),
        QStringLiteral("未下载到最新文件！All Stars。"),
        QStringLiteral("未下载到最新文件！"),
        QStringLiteral("未下载到最新歌库！可能有新录入的歌曲在本包厢点不出！"),
    };
    struct Case
    {
        const char *name;
        std::function<void(Download &)> prepare;
        bool replace;
        int cancel_index;
        QStringList failures;
    };
    const Case cases[] = {
        {"server unreachable: four messages in order", [](Download &) {}, true, -1, all_four},
        {"replacement declined: each copy counts as cancelled", [](Download &t) { t.fill_share(); }, false, -1, all_four},
        {"copy of the register cancelled in the progress window",
         [](Download &t) { t.fill_share(); }, true, 1, {all_four[1]}},
        {"damaged library on the server: refused by the database check",
         [](Download &t) {
             t.fill_share();
             ASSERT_TRUE(write_file(t.m_share + QStringLiteral("/song_qv.mdb"), QByteArray(4096, 'x')));
         },
         true, -1, {all_four[3]}},
        {"no song server name", [](Download &t) {
             t.fill_share();
             ASSERT_TRUE(write_file(t.m_prog + QStringLiteral("/sys/roomdesk.ini"), "[BOXSVR]\r\nSERVER_NAME=\r\n"));
         },
         true, -1, all_four},
        {"a server name that climbs out of the network map",
         [](Download &t) {
             t.fill_share();
             // ..\mainpath would be the network map's parent folder: put a tempting copy there.
             ASSERT_TRUE(write_file(t.m_dir.filePath(QStringLiteral("mainpath/sys/allstar.txt")), "outside"));
             ASSERT_TRUE(write_file(t.m_prog + QStringLiteral("/sys/roomdesk.ini"), "[BOXSVR]\r\nSERVER_NAME=..\r\n"));
         },
         true, -1, all_four},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.filePath(QStringLiteral("unc"))).removeRecursively();
        m_failures.clear();
        m_asked.clear();
        ASSERT_TRUE(write_file(m_prog + QStringLiteral("/sys/roomdesk.ini"), "[BOXSVR]\r\nSERVER_NAME=QV_SERVER\r\n"));
        fill_old_local_files();
        const QByteArray old_db = read_file(local(u"\\song_qv.mdb"));
        c.prepare(*this);

        const DownloadResult result = run(c.replace, c.cancel_index);
        EXPECT_EQ(m_failures, c.failures);
        EXPECT_EQ(result.failed, c.failures.size());
        EXPECT_EQ(result.copied, 4 - c.failures.size());
        if (c.failures.contains(all_four[0])) {
            EXPECT_EQ(read_file(local(u"\\sys\\s_roomdesk.ini")), QByteArray("old server settings"));
        }
        if (c.failures.contains(all_four[1])) {
            EXPECT_EQ(read_file(local(u"\\sys\\allstar.txt")), QByteArray("old register"));
        }
        if (c.failures.contains(all_four[2])) {
            EXPECT_EQ(read_file(local(u"\\sys\\remox.ini")), QByteArray("old key map"));
        }
        if (c.failures.contains(all_four[3])) {
            EXPECT_EQ(read_file(local(u"\\song_qv.mdb")), old_db);
        }
        // No temporary copy is left beside the targets.
        const QStringList leftovers = QDir(m_prog + QStringLiteral("/sys")).entryList(QStringList{QStringLiteral(".*part*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(leftovers.isEmpty());
    }
}

TEST(DownloadNames, ServerNamesThatCanBeAHost)
{
    EXPECT_TRUE(valid_server_name(QStringLiteral("QV_SERVER")));
    EXPECT_TRUE(valid_server_name(QStringLiteral("歌库1")));
    for (const char *bad : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(valid_server_name(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(download_source(QStringLiteral("S"), download_items().at(3)), QStringLiteral("\\\\S\\mainpath\\song_qv.mdb"));
}
