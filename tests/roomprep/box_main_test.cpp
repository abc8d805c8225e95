/*
 * Exercises the room-side setup window box_main and the startup_guard check through
 * RecordingPrompts, which supplies scripted yes/no answers and records every information box,
 * question and dialog the code under test raises. Before each test, init wipes the program folder
 * and recreates its sys and out subfolders, so no settings or downloaded files carry over between
 * tests. Tests that point KTV_PROGRAM_DIR, KTV_DRIVE_ROOT or KTV_UNC_ROOT at a sample venue get
 * those variables reset by cleanup from the snapshot initTestCase took. Download tests stage
 * server files under unc_root()/QV_SERVER/mainpath and click buttons, then check prompts, settings
 * and local files. The last test checks that the window's output matches the ktvtool gen-lists
 * command byte for byte and row for row.
 */
#include "main_window/box_main.h"

#include "prep_fixture.h"
#include "recording_prompts.h"
#include "startup.h"

#include "library/generator.h"
#include "samplevenue.h"
#include "platform/paths.h"
#include "profile/profile.h"
#include "test_files.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using ktv::Profile;
using ktv::roomprep::box_main;

namespace {

using ktv::roomprep::test::child;
using ktv::roomprep::test::make_sample_room;
using ktv::roomprep::test::require_isolated_run;
using ktv::roomprep::test::settings_file;
using ktv::test::write_file;
// Binds the second argument of ktv::test::read_file to one fixed marker, so every read in this
// file uses the same fallback for a file that cannot be read.
QByteArray read_file(const QString &path) { return ktv::test::read_file(path, "<missing>"); }

// The exact question startup_guard asks when the room name and server name differ. Tests compare
// the full text, so any change in wording must be made here too.
const QString ask_room = QStringLiteral(
    "本程序只能在包厢中使用,不能在录歌服务器上使用。不是录歌的服务器都可以算包厢机。是包厢机吗？");
// Information texts, in the order a download with nothing reachable reports them. The
// partial-download tests pair index 1 with the singer register and index 3 with the song library.
const QStringList download_failures = {
    QStringLiteral("未下载到最新文件！可能会造成内部盘号不符，若点不出歌，请保证歌库服务器正常，并重新下载。"),
    QStringLiteral("未下载到最新文件！All Stars。"),
    QStringLiteral("未下载到最新文件！"),
    QStringLiteral("未下载到最新歌库！可能有新录入的歌曲在本包厢点不出！"),
};

/** Every file below \a dir with its bytes, by relative path. */
QMap<QString, QByteArray> files_below(const QString &dir)
{
    // A QMap keeps its keys sorted, so keys() of two trees compare in a fixed order whatever order
    // the iterator visits files.
    QMap<QString, QByteArray> files;
    // QDir::Files leaves out directory entries, and Subdirectories makes the walk recurse into
    // nested folders.
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to dir, so the same layout under two different roots gives equal keys.
        files.insert(QDir(dir).relativeFilePath(path), read_file(path));
    }
    return files;
}

/** Every row of every table of an SQLite file, as text, in a stable order. */
QStringList database_rows(const QString &path)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so a missing file fails here instead of being created
    // empty.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, and it must be closed.
        // Closing a null handle does nothing.
        sqlite3_close(db);
        // A missing or unreadable database gives a single marker row that includes its path, so
        // two such files still compare unequal.
        return {QStringLiteral("<cannot open %1>").arg(path)};
    }
    QStringList tables;
    sqlite3_stmt *stmt = nullptr;
    // Tables are listed by name so the row list does not depend on their creation order.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    for (const QString &table : tables) {
        // The table name is quoted to allow odd names. Ordering by rowid gives a repeatable row
        // order; a table without rowid makes prepare fail and falls to the unreadable marker.
        const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" ORDER BY rowid";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            rows << table + QStringLiteral(": <unreadable>");
            continue;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList fields;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                // A NULL column becomes a visible marker, so it is not confused with an empty text
                // value.
                fields << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
            }
            // Each row becomes "table:field|field|…", for example "stars:1|star1|old".
            rows << table + u':' + fields.join(u'|');
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

/** A pointer move as the window system delivers it. */
void move_pointer(QWidget *widget, QPoint pos)
{
    // The move carries no pressed buttons, like a hover. sendEvent delivers it synchronously, so a
    // check on the next line already sees its effect.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

}  // namespace

// Qt Test runs each private slot as a test, calling init before and cleanup after every one. A
// slot ending in _data supplies the rows for the slot of the same base name.
class BoxMainTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Runs before anything touches the disk, since init deletes the whole program folder.
        require_isolated_run();
        // Snapshots the three variables some tests redirect into a sample venue.
        for (const char *name : {"KTV_PROGRAM_DIR", "KTV_DRIVE_ROOT", "KTV_UNC_ROOT"})
            m_env.insert(QByteArray(name), qgetenv(name));
    }

    // Restores the snapshot after every test, so a redirected program folder or share root does
    // not leak into the next test.
    void cleanup()
    {
        // Tests on a sample venue point the maps elsewhere.
        for (auto it = m_env.cbegin(); it != m_env.cend(); ++it)
            qputenv(it.key().constData(), it.value());
    }

    void init()
    {
        // Starts each test with no settings file and no downloaded files. settings_file() and
        // program_path() resolve inside this folder.
        QDir(ktv::platform::program_dir()).removeRecursively();
        QDir().mkpath(ktv::platform::program_dir() + QStringLiteral("/sys"));
        QDir().mkpath(ktv::platform::program_dir() + QStringLiteral("/out"));
    }

    void guard_data()
    {
        // The raw settings file content; a null QByteArray means no file is written at all.
        QTest::addColumn<QByteArray>("ini");
        // Answers handed out, in order, to the questions startup_guard asks.
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("informed");
        QTest::addColumn<QStringList>("asked");
        // A refusal is one information box whose text starts with the room-only notice, and no
        // question.
        const QStringList refused{QStringLiteral("本程序只能在包厢中使用")};
        // With no file, both names read as empty and so count as equal, which is refused without
        // asking.
        QTest::newRow("no settings file: both names empty, refused")
            << QByteArray() << QList<bool>{} << false << refused << QStringList{};
        QTest::newRow("room name equals server name")
            << QByteArray("[BOXSVR]\r\nMY_NUM=QV_SERVER\r\nSERVER_NAME=QV_SERVER\r\n") << QList<bool>{} << false
            << refused << QStringList{};
        // Lowercase section and key are still read, but the values are compared case-sensitively,
        // so "qv_server" differs from "QV_SERVER" and the question is asked.
        QTest::newRow("names differ only in case: asked")
            << QByteArray("[boxsvr]\r\nmy_num=qv_server\r\nSERVER_NAME=QV_SERVER\r\n") << QList<bool>{true} << true
            << QStringList{} << QStringList{ask_room};
        QTest::newRow("a room, confirmed")
            << QByteArray("[BOXSVR]\r\nMY_NUM=05\r\nSERVER_NAME=QV_SERVER\r\n") << QList<bool>{true} << true
            << QStringList{} << QStringList{ask_room};
        // With no SERVER_NAME the names still differ, so the question comes; answering no stops
        // the program.
        QTest::newRow("a room, not confirmed")
            << QByteArray("[BOXSVR]\r\nMY_NUM=05\r\n") << QList<bool>{false} << false << QStringList{}
            << QStringList{ask_room};
    }

    void guard()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, runs);
        QFETCH(QStringList, informed);
        QFETCH(QStringList, asked);
        // Only a null ini skips the write; every other row writes its bytes as the whole settings
        // file.
        if (!ini.isNull())
            QVERIFY(write_file(settings_file(), ini));
        RecordingPrompts prompts;
        prompts.answers = answers;
        QCOMPARE(ktv::roomprep::startup_guard(prompts), runs);
        QCOMPARE(prompts.informed, informed);
        QCOMPARE(prompts.asked, asked);
    }

    void window_elements()
    {
        RecordingPrompts prompts;
        box_main window;
        QCOMPARE(window.objectName(), QStringLiteral("box_main"));
        QCOMPARE(window.windowTitle(), QStringLiteral("包厢端设置"));
        // Name, caption and exact geometry of every visible button; any layout change must be
        // mirrored here.
        const struct { const char *name; const char *text; QRect geometry; } buttons[] = {
            {"Command1", "下载歌库", {304, 16, 145, 73}}, {"Command4", "代", {304, 144, 33, 21}},
            {"Command5", "字", {341, 144, 33, 21}},       {"Command6", "星", {379, 144, 33, 21}},
            {"Command7", "语", {416, 144, 33, 21}},       {"Command2", "生成列表", {304, 168, 145, 73}},
            {"Command3", "退出", {304, 256, 145, 73}},
        };
        for (const auto &b : buttons) {
            QPushButton *button = child<QPushButton>(window, b.name);
            QCOMPARE(button->text(), QString::fromUtf8(b.text));
            QCOMPARE(button->geometry(), b.geometry);
        }
        // Command8 exists but stays hidden; assignment_without_server_name_says_so still reaches
        // it through click().
        QVERIFY(child<QPushButton>(window, "Command8")->isHidden());
        QCOMPARE(child<QLabel>(window, "Picture1")->geometry(), QRect(16, 0, 246, 364));
        QCOMPARE(child<QLabel>(window, "Image1")->geometry(), QRect(88, 0, 155, 54));
        QVERIFY(child<QLabel>(window, "Image1")->isHidden());
        QCOMPARE(child<QLabel>(window, "l_doing")->y(), 376);

        QStringList menus;
        // Flattens the menu bar into one list: top menus as they are, items indented by two
        // spaces, separators as "-". A single compare then checks both text and order.
        for (QAction *menu : window.menuBar()->actions()) {
            menus << menu->text();
            for (QAction *item : menu->menu()->actions())
                menus << (item->isSeparator() ? QStringLiteral("-") : QStringLiteral("  ") + item->text());
        }
        // The first menu title's trailing spaces are part of the expected text.
        QCOMPARE(menus, (QStringList{QStringLiteral("(&F)系统   "), QStringLiteral("  (&S)包厢设置"), QStringLiteral("-"),
                                     QStringLiteral("  (&X)退出"), QStringLiteral("(&H)帮助"), QStringLiteral("  使用方法"),
                                     QStringLiteral("-"), QStringLiteral("  关于澜屿KTV点歌系统")}));
    }

    void picture_hint_and_settings()
    {
        RecordingPrompts prompts;
        box_main window;
        // The window must be shown and exposed, or isVisible on the hint label would be false
        // whatever the hover code does.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel *picture = child<QLabel>(window, "Picture1");
        QLabel *image = child<QLabel>(window, "Image1");
        // Hovering Picture1 shows the Image1 hint and switches the picture's cursor to the
        // what's-this shape.
        move_pointer(picture, QPoint(20, 200));
        QVERIFY(image->isVisible());
        QCOMPARE(picture->cursor().shape(), Qt::WhatsThisCursor);
        // Picture1 spans x 16 to 262 and y 0 to 364, so (290, 380) lies outside it; leaving the
        // picture hides the hint and restores the arrow.
        move_pointer(window.centralWidget(), QPoint(290, 380));
        QVERIFY(!image->isVisible());
        QCOMPARE(picture->cursor().shape(), Qt::ArrowCursor);

        // Clicking the picture opens the settings dialog, which the recorder logs as "ini_set".
        QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(20, 200));
        QCOMPARE(prompts.dialogs, QStringList{QStringLiteral("ini_set")});
        // The hint is forced visible so it can be clicked. The image click and the settings menu
        // item each open the same dialog once more, giving three in total.
        image->show();
        QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(10, 10));
        window.findChild<QAction *>(QStringLiteral("menu_settings"))->trigger();
        QCOMPARE(prompts.dialogs.size(), 3);
    }

    void quit_button_and_menu_close_the_window()
    {
        RecordingPrompts prompts;
        // Pass 0 uses the quit button and pass 1 the quit menu item, each on a fresh window.
        for (int how = 0; how < 2; ++how) {
            box_main window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            if (how == 0)
                child<QPushButton>(window, "Command3")->click();
            else
                window.findChild<QAction *>(QStringLiteral("menu_quit"))->trigger();
            // QTRY_VERIFY keeps the event loop running until the timeout, so a close that is only
            // queued still counts.
            QTRY_VERIFY(!window.isVisible());
        }
    }

    void download_with_the_server_unreachable()
    {
        // A server name is set but nothing exists under the share root, so every copy in the
        // download fails.
        QVERIFY(write_file(settings_file(), "[BOXSVR]\r\nMY_NUM=05\r\nSERVER_NAME=QV_SERVER\r\n"));
        // The server's settings from an earlier download still drive the assignment.
        QVERIFY(write_file(ktv::platform::program_path(u"\\sys\\s_roomdesk.ini"), "[Disk_share]\r\n1=E\r\n"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\sys\\allstar.txt"), "\"1\",\"star1\",\"old\"\r\n"));
        RecordingPrompts prompts;
        box_main window;
        window.show();
        child<QPushButton>(window, "Command1")->click();
        // All four failure notices come in order, then the prompt to generate the lists; nothing
        // was downloaded, so nothing is asked.
        QCOMPARE(prompts.informed, download_failures + QStringList{QStringLiteral("请生成列表")});
        QVERIFY(prompts.asked.isEmpty());
        // Drive assignment still runs from the old table: disk 1 gets letter G, mapped to share E
        // on the server named in the settings.
        QCOMPARE(Profile(settings_file()).read_raw("Disk_number", "1"), QByteArray("G"));
        QCOMPARE(Profile(settings_file()).read_raw("NETDISK", "G"), QByteArray("\\\\QV_SERVER\\E"));
        // A failed download leaves the local register untouched.
        QCOMPARE(read_file(ktv::platform::program_path(u"\\sys\\allstar.txt")), QByteArray("\"1\",\"star1\",\"old\"\r\n"));
        // After a download, focus moves to the generate button as the next step.
        QCOMPARE(window.focusWidget(), child<QPushButton>(window, "Command2"));
        QVERIFY(!window.busy());
    }

    void download_asks_before_replacing_and_keeps_declined_files()
    {
        const QString share = ktv::platform::unc_root() + QStringLiteral("/QV_SERVER/mainpath");
        QVERIFY(write_file(share + QStringLiteral("/sys/roomdesk.ini"), "[Disk_share]\r\n1=E\r\n"));
        QVERIFY(write_file(share + QStringLiteral("/sys/allstar.txt"), "\"1\",\"star1\",\"new\"\r\n"));
        QVERIFY(write_file(share + QStringLiteral("/sys/remox.ini"), "[k]\r\nnew=1\r\n"));
        // A 3000-byte file stands in for a damaged library on the server. The test expects the
        // local library to survive even though the user agrees to replace it.
        QVERIFY(write_file(share + QStringLiteral("/song_qv.mdb"), QByteArray(3000, 'x')));  // torn copy on the server
        QVERIFY(write_file(settings_file(), "[BOXSVR]\r\nMY_NUM=05\r\nSERVER_NAME=QV_SERVER\r\n"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\sys\\allstar.txt"), "old register"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\sys\\remox.ini"), "old key map"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\song_qv.mdb"), "old library"));

        RecordingPrompts prompts;
        // Answers go to the questions in the order they are asked: register, key map, library.
        prompts.answers = {false, true, true};  // keep the register, replace the key map and the library
        box_main window;
        window.show();
        child<QPushButton>(window, "Command1")->click();
        // Only files that already exist locally are asked about. The disk table is not among them:
        // it is written as s_roomdesk.ini.
        QCOMPARE(prompts.asked.size(), 3);
        QVERIFY(prompts.asked[0].contains(QStringLiteral("allstar.txt")));
        QVERIFY(prompts.asked[2].contains(QStringLiteral("song_qv.mdb")));
        // The declined register and the rejected library each bring their failure notice; the disk
        // table and the key map bring none.
        QCOMPARE(prompts.informed, (QStringList{download_failures[1], download_failures[3], QStringLiteral("请生成列表")}));
        // The server's roomdesk.ini lands locally as s_roomdesk.ini, with its bytes unchanged.
        QCOMPARE(read_file(ktv::platform::program_path(u"\\sys\\s_roomdesk.ini")), QByteArray("[Disk_share]\r\n1=E\r\n"));
        QCOMPARE(read_file(ktv::platform::program_path(u"\\sys\\allstar.txt")), QByteArray("old register"));
        QCOMPARE(read_file(ktv::platform::program_path(u"\\sys\\remox.ini")), QByteArray("[k]\r\nnew=1\r\n"));
        QCOMPARE(read_file(ktv::platform::program_path(u"\\song_qv.mdb")), QByteArray("old library"));
        // Disk 1 is again assigned G from the freshly downloaded table.
        QCOMPARE(Profile(settings_file()).read_raw("Disk_number", "1"), QByteArray("G"));
    }

    void a_cancelled_copy_does_not_cancel_the_next_ones()
    {
        // No library exists on the server here, which is where the notice at index 3 comes from.
        const QString share = ktv::platform::unc_root() + QStringLiteral("/QV_SERVER/mainpath");
        QVERIFY(write_file(share + QStringLiteral("/sys/roomdesk.ini"), "[Disk_share]\r\n1=E\r\n"));
        QVERIFY(write_file(share + QStringLiteral("/sys/allstar.txt"), "\"1\",\"star1\",\"new\"\r\n"));
        QVERIFY(write_file(share + QStringLiteral("/sys/remox.ini"), "[k]\r\nnew=1\r\n"));
        QVERIFY(write_file(settings_file(), "[BOXSVR]\r\nMY_NUM=05\r\nSERVER_NAME=QV_SERVER\r\n"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\sys\\allstar.txt"), "old register"));

        RecordingPrompts prompts;
        box_main window;
        window.show();
        // The user presses the progress window's cancel while the register is being replaced.
        prompts.on_ask = [&] {
            auto *progress = window.findChild<QProgressDialog *>();
            QVERIFY(progress);
            progress->cancel();
        };
        child<QPushButton>(window, "Command1")->click();
        // One question only: remox.ini does not exist locally, so it is copied without asking and
        // despite the earlier cancel.
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.informed, (QStringList{download_failures[1], download_failures[3], QStringLiteral("请生成列表")}));
        QCOMPARE(read_file(ktv::platform::program_path(u"\\sys\\allstar.txt")), QByteArray("old register"));
        QCOMPARE(read_file(ktv::platform::program_path(u"\\sys\\remox.ini")), QByteArray("[k]\r\nnew=1\r\n"));
    }

    void jobs_are_locked_out_and_a_close_waits_while_one_runs()
    {
        // Only the register is on the server, so the download asks exactly one question, which
        // keeps the job open while on_ask runs.
        const QString share = ktv::platform::unc_root() + QStringLiteral("/QV_SERVER/mainpath");
        QVERIFY(write_file(share + QStringLiteral("/sys/allstar.txt"), "\"1\",\"star1\",\"new\"\r\n"));
        QVERIFY(write_file(settings_file(), "[BOXSVR]\r\nMY_NUM=05\r\nSERVER_NAME=QV_SERVER\r\n"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\sys\\allstar.txt"), "old register"));

        RecordingPrompts prompts;
        box_main window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Filled in by on_ask, because the window cannot be checked for visibility from outside
        // while the job is still running.
        bool visible_during_job = false;
        // Re-enters the window from inside the running download: generate, another download, the
        // settings menu and a close must all be refused or postponed.
        prompts.on_ask = [&] {
            // While the download waits for an answer: other jobs are refused, a close waits.
            QVERIFY(window.busy());
            child<QPushButton>(window, "Command2")->click();
            child<QPushButton>(window, "Command1")->click();
            window.findChild<QAction *>(QStringLiteral("menu_settings"))->trigger();
            window.close();
            visible_during_job = window.isVisible();
        };
        child<QPushButton>(window, "Command1")->click();
        // A second question would mean the nested download had started.
        QCOMPARE(prompts.asked.size(), 1);  // the second download never started
        QVERIFY(visible_during_job);
        // No dialog means the settings menu was refused during the job.
        QVERIFY(prompts.dialogs.isEmpty());
        // An empty status label means the nested generate click did nothing.
        QCOMPARE(child<QLabel>(window, "l_doing")->text(), QString());  // no generation ran
        QCOMPARE(read_file(ktv::platform::program_path(u"\\sys\\allstar.txt")), QByteArray("\"1\",\"star1\",\"new\"\r\n"));
        QVERIFY(prompts.informed.endsWith(QStringLiteral("请生成列表")));
        // The close that was postponed during the job takes effect once the job ends.
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(!window.busy());
    }

    void assignment_without_server_name_says_so()
    {
        // Settings with a room name but no server name, and a disk table with two disks.
        QVERIFY(write_file(settings_file(), "[BOXSVR]\r\nMY_NUM=05\r\n"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\sys\\s_roomdesk.ini"), "[Disk_share]\r\n1=E\r\n2=F\r\n"));
        RecordingPrompts prompts;
        box_main window;
        // The hidden Command8 runs only the drive assignment.
        child<QPushButton>(window, "Command8")->click();
        QCOMPARE(prompts.informed, QStringList{QStringLiteral("服务器名不能为空,请设置!")});
        // Disk 1 is still assigned G before the missing server name stops the run; disk 2 gets no
        // letter, and no NETDISK entry is written.
        QCOMPARE(Profile(settings_file()).read_raw("Disk_number", "1"), QByteArray("G"));
        QVERIFY(Profile(settings_file()).read_raw("Disk_number", "2").isNull());
        QVERIFY(Profile(settings_file()).read_raw("NETDISK", "G").isNull());
    }

    void generation_failure_is_shown_in_l_doing()
    {
        // No song library at all.
        RecordingPrompts prompts;
        box_main window;
        window.show();
        // With no song library at all, the full generation fails.
        child<QPushButton>(window, "Command2")->click();
        const QString text = child<QLabel>(window, "l_doing")->text();
        // The prefix is five characters, so a length above six requires at least two characters of
        // reason after it.
        QVERIFY2(text.startsWith(QStringLiteral("生成失败：")) && text.size() > 6, qPrintable(text));
        QVERIFY(!window.busy());
        // The single-list button Command4 reports its failure the same way.
        child<QPushButton>(window, "Command4")->click();
        QVERIFY(child<QLabel>(window, "l_doing")->text().startsWith(QStringLiteral("生成失败：")));
        // Generation failures appear only in the label, not as information boxes.
        QVERIFY(prompts.informed.isEmpty());
    }

    /** The disk table and the singer register are the ones of the window's start. */
    void a_long_failure_text_starts_inside_the_window()
    {
        // A program folder deep enough for its path to be wider than the window.
        const QString deep = QDir::current().filePath(
            QStringLiteral("a_rather_long_folder_name/another_long_folder_name/and_one_more_long_folder/room01"));
        // The out folder has to exist so that generation reaches the point where it fails with a
        // text naming this path.
        QVERIFY(QDir().mkpath(deep + QStringLiteral("/out")));
        // cleanup puts the previous value back after this test.
        qputenv("KTV_PROGRAM_DIR", QFile::encodeName(deep));
        RecordingPrompts prompts;
        box_main window;
        window.show();
        QLabel *doing = child<QLabel>(window, "l_doing");
        child<QPushButton>(window, "Command4")->click();
        QVERIFY(doing->text().startsWith(QStringLiteral("生成失败：")));
        QVERIFY(doing->text().contains(deep));
        // The label may be wider than the central widget, yet it stays anchored at x 0 so the text
        // begins at the left edge. The tooltip carries the full text.
        QVERIFY(doing->width() > window.centralWidget()->width());
        QCOMPARE(doing->x(), 0);
        QCOMPARE(doing->toolTip(), doing->text());
    }

    void tables_are_loaded_once_when_the_window_loads()
    {
        QTemporaryDir scratch;
        // Builds a sample room under the scratch folder. An empty return means the build failed.
        const QString room = make_sample_room(scratch.filePath(QStringLiteral("venue")), 200, 20, 10);
        QVERIFY(!room.isEmpty());

        RecordingPrompts prompts;
        // The window is built first; the changes below come after it has loaded its tables.
        box_main window;
        // Changed after the window loaded: a new letter for disk 1, an empty register.
        Profile(room + QStringLiteral("/sys/roomdesk.ini")).write_str("Disk_number", "1", "X");
        QVERIFY(write_file(room + QStringLiteral("/sys/allstar.txt"), QByteArray()));
        child<QPushButton>(window, "Command2")->click();

        const QByteArray codes = read_file(room + QStringLiteral("/out/num_of_song.txt"));
        // Song codes carry paths on letter G, as loaded, and none on X.
        QVERIFY(codes.contains("\"G:\\"));
        QVERIFY(!codes.contains("\"X:\\"));
        // More than three singer lists show that the register read at load was used, not the
        // emptied one.
        QVERIFY(QDir(room + QStringLiteral("/out")).entryList({QStringLiteral("star*.txt")}, QDir::Files).size() > 3);
    }

    /** On a fresh room, "生成列表" uses the disk table and the register that "下载歌库" brought. */
    void generation_after_a_download_uses_what_it_brought()
    {
        QTemporaryDir scratch;
        const QString venue = scratch.filePath(QStringLiteral("venue"));
        const QString room = make_sample_room(venue, 200, 20, 10);
        QVERIFY(!room.isEmpty());
        // The drive and share roots point into the venue, so the download finds the server copy
        // and the drives the sample room built.
        qputenv("KTV_DRIVE_ROOT", QFile::encodeName(venue + QStringLiteral("/drives")));
        qputenv("KTV_UNC_ROOT", QFile::encodeName(venue + QStringLiteral("/unc")));
        // No disk letters and no singer register yet.
        Profile settings(room + QStringLiteral("/sys/roomdesk.ini"));
        QByteArray letter;
        // Blanks every disk letter from 1 to 20 and remembers the first one found, so the test can
        // check that the download restores it.
        for (int n = 1; n <= 20; ++n) {
            if (settings.contains("Disk_number", QByteArray::number(n))) {
                // Only the first letter found is kept; later ones leave it unchanged.
                letter = letter.isEmpty() ? settings.read_raw("Disk_number", QByteArray::number(n)) : letter;
                QVERIFY(settings.write_str("Disk_number", QByteArray::number(n), ""));
            }
        }
        QVERIFY(!letter.isEmpty());
        // With no local register, the download has nothing to ask about it.
        QVERIFY(QFile::remove(room + QStringLiteral("/sys/allstar.txt")));

        RecordingPrompts prompts;
        box_main window;
        window.show();
        child<QPushButton>(window, "Command1")->click();
        // Everything downloads and nothing is asked, so the only box is the prompt to generate.
        QCOMPARE(prompts.informed, QStringList{QStringLiteral("请生成列表")});
        // The download brought back the letter that was blanked above.
        QCOMPARE(settings.read_raw("Disk_number", "1"), letter);
        child<QPushButton>(window, "Command2")->click();
        // Generation ran on the table and register the download just wrote, not on the blanked
        // ones.
        QCOMPARE(child<QLabel>(window, "l_doing")->text(), QStringLiteral("语种列表生成完毕！"));
        const QByteArray codes = read_file(room + QStringLiteral("/out/num_of_song.txt"));
        QVERIFY(codes.contains("\"" + letter + ":\\"));
        QVERIFY(QDir(room + QStringLiteral("/out")).entryList({QStringLiteral("star*.txt")}, QDir::Files).size() > 3);
    }

    /** A singer table that cannot be rebuilt fails the singer step in the window too. */
    void a_failed_singer_table_rebuild_is_the_failure_text()
    {
        QTemporaryDir scratch;
        const QString room = make_sample_room(scratch.filePath(QStringLiteral("venue")), 200, 20, 10);
        QVERIFY(!room.isEmpty());
        // Both singer databases are removed, so the rebuild of the singer table cannot succeed.
        QFile::remove(room + QStringLiteral("/star_py.mdb"));
        QFile::remove(room + QStringLiteral("/star_pynew.mdb"));

        RecordingPrompts prompts;
        box_main window;
        window.show();
        // Both the single singer list and the full generation must report a failure that names
        // star_pynew.mdb.
        for (const char *button : {"Command6", "Command2"}) {
            child<QPushButton>(window, button)->click();
            const QString text = child<QLabel>(window, "l_doing")->text();
            QVERIFY2(text.startsWith(QStringLiteral("生成失败：")) && text.contains(QStringLiteral("star_pynew.mdb")),
                     qPrintable(text));
        }
        // The failed singer step stops the run before any language list is written.
        QVERIFY(!QFile::exists(room + QStringLiteral("/out/lang0.txt")));
    }

    /** Warnings of a run that succeeded reach the window: the end text counts them, a box names them. */
    void generation_warnings_are_shown()
    {
        QTemporaryDir scratch;
        const QString room = make_sample_room(scratch.filePath(QStringLiteral("venue")), 200, 20, 10);
        QVERIFY(!room.isEmpty());
        // A quote after the letter makes disk 1's letter invalid, which produces a warning instead
        // of a failure.
        QVERIFY(Profile(room + QStringLiteral("/sys/roomdesk.ini")).write_str("Disk_number", "1", "G\""));

        RecordingPrompts prompts;
        box_main window;
        window.show();
        child<QPushButton>(window, "Command2")->click();
        // The end text counts the warnings; here there is one.
        QCOMPARE(child<QLabel>(window, "l_doing")->text(), QStringLiteral("语种列表生成完毕！（有 1 条警告）"));
        // The warnings also come in one information box that starts with the count and quotes the
        // bad letter.
        QCOMPARE(prompts.informed.size(), 1);
        QVERIFY2(prompts.informed[0].startsWith(QStringLiteral("列表已生成，但有 1 条警告："))
                     && prompts.informed[0].contains(QStringLiteral("歌盘 1 的盘符 \"G\"\"")),
                 qPrintable(prompts.informed[0]));
        // The bad letter is not written into the song codes.
        QVERIFY(!read_file(room + QStringLiteral("/out/num_of_song.txt")).contains("G\""));
    }

    /** A sample venue: "下载歌库" then "生成列表" give what the admin command gives. */
    void download_and_generate_on_a_sample_venue()
    {
        QTemporaryDir scratch;
        const QString venue = scratch.filePath(QStringLiteral("venue"));
        const QString room = make_sample_room(venue, 400, 40, 20);
        QVERIFY(!room.isEmpty());
        qputenv("KTV_DRIVE_ROOT", QFile::encodeName(venue + QStringLiteral("/drives")));
        qputenv("KTV_UNC_ROOT", QFile::encodeName(venue + QStringLiteral("/unc")));
        // Kept so the disk table can be checked for being unchanged after the window has run.
        const QByteArray disks_before = read_file(room + QStringLiteral("/sys/roomdesk.ini"));

        RecordingPrompts prompts;
        {
            box_main window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            child<QPushButton>(window, "Command1")->click();
            // Every local file already existed, so all four downloads ask before replacing.
            QCOMPARE(prompts.asked.size(), 4);  // every local file existed
            QCOMPARE(prompts.informed, QStringList{QStringLiteral("请生成列表")});
            QCOMPARE(window.focusWidget(), child<QPushButton>(window, "Command2"));
            child<QPushButton>(window, "Command2")->click();
            QCOMPARE(child<QLabel>(window, "l_doing")->text(), QStringLiteral("语种列表生成完毕！"));
            // After generating, focus moves to the quit button.
            QCOMPARE(window.focusWidget(), child<QPushButton>(window, "Command3"));
        }
        // The drives were already connected to the very shares: the letters stay.
        QCOMPARE(read_file(room + QStringLiteral("/sys/roomdesk.ini")), disks_before);
        // Each downloaded file must match its server copy; the server's roomdesk.ini is stored
        // locally as s_roomdesk.ini.
        for (const char *name : {"roomdesk.ini", "allstar.txt", "remox.ini"}) {
            const QString server_file = venue + QStringLiteral("/server/sys/") + QLatin1String(name);
            const QString local = room + QStringLiteral("/sys/")
                + (qstrcmp(name, "roomdesk.ini") == 0 ? QStringLiteral("s_roomdesk.ini") : QLatin1String(name));
            QCOMPARE(read_file(local), read_file(server_file));
        }

        // The same room generated by the admin command.
        const QString reference = scratch.filePath(QStringLiteral("reference"));
        QProcess copy;
        // cp -a copies the whole room into a new folder, keeping file attributes, so the reference
        // starts from the same inputs.
        copy.start(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), room, reference});
        QVERIFY(copy.waitForFinished());
        // The output folder and the rebuilt singer database are removed, so the command has to
        // produce them itself.
        QDir(reference + QStringLiteral("/out")).removeRecursively();
        QDir().mkpath(reference + QStringLiteral("/out"));
        QFile::remove(reference + QStringLiteral("/star_pynew.mdb"));
        // KTV_BIN_DIR is a build-time macro naming the folder where ktvtool is built.
        const QString ktvtool = QStringLiteral(KTV_BIN_DIR "/ktvtool");
        QVERIFY2(QFileInfo(ktvtool).isExecutable(), "build ktvtool first");
        QProcess gen;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the program folder points at the reference; all other variables are inherited from
        // the test process.
        env.insert(QStringLiteral("KTV_PROGRAM_DIR"), reference);
        gen.setProcessEnvironment(env);
        gen.start(ktvtool, {QStringLiteral("gen-lists")});
        // Allows up to 60 seconds for the command-line generation.
        QVERIFY(gen.waitForFinished(60000));
        QCOMPARE(gen.exitCode(), 0);

        const QMap<QString, QByteArray> ours = files_below(room + QStringLiteral("/out"));
        const QMap<QString, QByteArray> theirs = files_below(reference + QStringLiteral("/out"));
        // Both runs must produce the same set of files before their contents are compared one by
        // one.
        QCOMPARE(ours.keys(), theirs.keys());
        QVERIFY(ours.contains(QStringLiteral("num_of_song.txt")));
        QVERIFY(ours.contains(QStringLiteral("w16.txt")));
        QVERIFY(ours.contains(QStringLiteral("ying0.txt")));
        QVERIFY(ours.keys().filter(QStringLiteral("star")).size() > 5);
        for (auto it = ours.cbegin(); it != ours.cend(); ++it)
            QVERIFY2(it.value() == theirs.value(it.key()), qPrintable(it.key()));
        QVERIFY(!ours.value(QStringLiteral("num_of_song.txt")).isEmpty());
        // The databases are compared by their table rows through database_rows, not by their
        // bytes.
        QCOMPARE(database_rows(room + QStringLiteral("/star_pynew.mdb")),
                 database_rows(reference + QStringLiteral("/star_pynew.mdb")));
        QCOMPARE(database_rows(room + QStringLiteral("/song_qv.mdb")), database_rows(reference + QStringLiteral("/song_qv.mdb")));
    }

private:
    // Values of the three redirected variables as they were when the run started; cleanup writes
    // them back.
    QMap<QByteArray, QByteArray> m_env;
};

// Creates the QApplication that the widget tests need and runs every private slot. The moc include
// is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(BoxMainTest)
#include "box_main_test.moc"
