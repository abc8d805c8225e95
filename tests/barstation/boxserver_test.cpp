/*
 * Tests the bar station's main window (boxserver) end to end: the room board, menus and controls,
 * the serving switch, room calls over TCP and their answers, opening and closing rooms, bills and
 * printing, the journal database under damage and locks, and the single-instance guard. Rooms are
 * played by test clients that connect to a station listening on a localhost port the system
 * chooses. Recording prompts answer questions and keep messages, and hooks record share commands
 * and sounds instead of running or playing them. init() resets all of these before each test, so
 * every test starts with Yes answers and empty records.
 */
#include "main_window/boxserver.h"
#include "main_window/roomcell.h"
#include "station_files/stationsettings.h"
#include "station_files/national.h"
#include "station_files/stationdata.h"
#include "billing/moment.h"
#include "station_fixture.h"

#include "platform/paths.h"
#include "platform/share.h"
#include "platform/singleinstance.h"
#include "platform/sound.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/database.h"
#include "store/passwords.h"
#include "ui/recordingprompts.h"
#include "room_client.h"

#include <QAction>
#include <QComboBox>
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ktv;
using namespace ktv::barstation;

using ktv::barstation::test::journal;
using ktv::barstation::test::JournalEntry;
using ktv::barstation::test::make_venue;
using ktv::barstation::test::set_box_ip;
using ktv::test::Room;

class BoxServerTest : public QObject
{
    Q_OBJECT

private:
    // Questions, the yes/no answer and critical messages are reached through these references into
    // the recording prompts, so tests can read and set them by short names.
    ktv::ui::RecordingPrompts m_prompts;
    QStringList &m_questions = m_prompts.asked;
    bool &m_answer_yes = m_prompts.answer;
    QStringList &m_critical = m_prompts.critical;
    // Each share command the station would have run, kept as the program followed by its
    // arguments.
    QList<QStringList> m_share_runs;
    // Exit code the share hook reports; a test raises it to see how the station takes a failing
    // share.
    int m_share_result = 0;
    // Files the station asked to play, in the order asked.
    QStringList m_sounds;
    // Test rooms stay alive here until init() clears them, so their sockets outlive the helper
    // that connected them.
    std::vector<std::unique_ptr<Room>> m_rooms;

    std::unique_ptr<boxserver> make_station()
    {
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        // Port 0 lets the system pick a free port, which is read back with room_server()->port().
        options.port = 0;
        return std::make_unique<boxserver>(options);
    }

    Room *connect_room(boxserver &station, int slot)
    {
        m_rooms.push_back(std::make_unique<Room>(station.room_server()->port()));
        // Returns null when the station does not report the slot as connected within qWaitFor's
        // default wait; the room is kept in m_rooms either way.
        if (!QTest::qWaitFor([&]() { return station.room_server()->connected(slot); }))
            return nullptr;
        return m_rooms.back().get();
    }

    template <typename T>
    static T *child(QObject &parent, const char *name)
    {
        return parent.findChild<T *>(QString::fromLatin1(name));
    }

    static void click_entry(QListWidget *list, int row)
    {
        QListWidgetItem *item = list->item(row);
        QVERIFY(item);
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The runner hook records each share command and returns m_share_result instead of running
        // anything.
        platform::set_share_runner([this](const QString &program, const QStringList &args) {
            m_share_runs.append(QStringList{program} + args);
            return m_share_result;
        });
        platform::set_sound_observer([this](const QString &file) { m_sounds.append(file); });
    }

    void init()
    {
        m_questions.clear();
        m_critical.clear();
        m_share_runs.clear();
        m_share_result = 0;
        m_sounds.clear();
        // Questions are answered Yes unless a test sets otherwise.
        m_answer_yes = true;
        // Destroys the rooms of the previous test before the next station starts.
        m_rooms.clear();
    }

    // Room counts at the edges of the ten-per-row layout: none, one, a full row, the first room of
    // a new row, and so on up to a hundred.
    void board_layout_data()
    {
        QTest::addColumn<int>("rooms");
        QTest::newRow("no rooms") << 0;
        QTest::newRow("one room") << 1;
        QTest::newRow("one row") << 10;
        QTest::newRow("second row begins") << 11;
        QTest::newRow("five rows") << 50;
        QTest::newRow("sixth row begins") << 51;
        QTest::newRow("sixty") << 60;
        QTest::newRow("last row short of one") << 99;
        QTest::newRow("hundred") << 100;
    }

    void board_layout()
    {
        QFETCH(int, rooms);
        make_venue(rooms);
        Profile ini(boxall_path());
        // Room 3 is marked open in box_all.ini before the station starts, so the board must pick
        // this up while it is being built.
        QVERIFY(ini.write_str("START", "3", "2026-12-13 20:15:00"));
        // Room 57 is marked open as well when it exists, to check a room on the sixth row.
        if (rooms >= 57)
            QVERIFY(ini.write_str("START", "57", "2026-12-13 21:00:00"));
        auto station = make_station();
        station->show();

        // Cell 0 is the legend rather than a room, and it stands at the board's origin (16, 376).
        RoomCell *legend = station->cell(0);
        QVERIFY(legend);
        QCOMPARE(legend->text(), QStringLiteral(u"空房"));
        QCOMPARE(legend->geometry(), QRect(16, 376, 41, 17));
        QVERIFY(legend->isVisible());
        // There is no cell after the last room; with no rooms, cell 1 is already missing.
        QCOMPARE(station->cell(rooms + 1), nullptr);
        QCOMPARE(station->room_server()->slot_count(), rooms);
        for (int i = 1; i <= rooms; ++i) {
            RoomCell *c = station->cell(i);
            QVERIFY(c);
            // row = (i - 1) / 10 and col = i - 10 * row, so col runs from 1 to 10 and column 0 of
            // the first row belongs to the legend. Room 11 gives row 1, col 1, at (57, 393); room
            // 10 gives row 0, col 10, at (426, 376).
            const int row = (i - 1) / 10, col = i - 10 * row;
            QCOMPARE(c->geometry(), QRect(16 + 41 * col, 376 + 17 * row, 41, 17));
            QVERIFY2(c->isVisible(), qPrintable(QString::number(i)));
            QCOMPARE(c->text(), QString::number(i));
            QCOMPARE(c->toolTip(), QStringLiteral(u"包房") + QString::number(i));
            // Only rooms with a START entry count as open and are coloured red; all the others are
            // white.
            const bool open = i == 3 || i == 57;
            QCOMPARE(c->colour(), open ? RoomCell::red : RoomCell::white);
            QCOMPARE(station->room_open(i), open);
        }
    }

    void window_menus_and_status_bar()
    {
        make_venue(5);
        auto station = make_station();
        QCOMPARE(station->windowTitle(), QStringLiteral(u"澜屿KTV包房服务器"));
        struct Item { const char *name; const char16_t *caption; } items[] = {
            {"asdf20", u"KTV包房总数"}, {"asdf2", u"各包房参数"}, {"asdf31", u"通知信息编辑"},
            {"asdf33", u"有服务时音响"}, {"asdf39", u"退出"}, {"asdf4", u"可供各种酒"},
            {"asdf5", u"可供小碟"}, {"asdf51", u"可供咖啡"}, {"asfd52", u"可供饮料"},
            {"asdf6", u"其他"}, {"asdf8", u"服务员"}, {"asdf81", u"通知包厢更新"},
            {"asdf10", u"火警"}, {"asdf12", u"信息"}, {"kkk1", u"开房"}, {"kkk2", u"销房"},
            {"abbb1", u"澜屿吧台服务系统"}, {"abbb3", u"帮助"},
        };
        for (const Item &item : items) {
            QAction *a = child<QAction>(*station, item.name);
            QVERIFY2(a, item.name);
            QCOMPARE(a->text(), QString::fromUtf16(item.caption));
        }
        struct Menu { const char *name; const char16_t *caption; } menus[] = {
            {"asdf1", u"设置    "}, {"asdf3", u"服务    "}, {"asdf9", u"通知    "}, {"kkk0", u"KTV   "}, {"abbbb", u"关于"},
        };
        QStringList bar_titles;
        // The menu-bar titles must match in this order, trailing spaces included.
        for (QAction *a : station->menuBar()->actions())
            bar_titles << a->text();
        QStringList expected;
        for (const Menu &m : menus) {
            QVERIFY2(child<QMenu>(*station, m.name), m.name);
            expected << QString::fromUtf16(m.caption);
        }
        QCOMPARE(bar_titles, expected);
        // Each of these names must be a separator action.
        for (const char *sep : {"asdf30", "asdf32", "asdf34", "asdf7", "asdf80", "asdf11", "abbb2"})
            QVERIFY2(child<QAction>(*station, sep) && child<QAction>(*station, sep)->isSeparator(), sep);

        QCOMPARE(child<QGroupBox>(*station, "f_detail")->title(), QStringLiteral(u" 详细要求 "));
        // The detail, opening, closing and bill panels all start hidden. isVisibleTo is used
        // because the window itself has not been shown yet.
        QVERIFY(!child<QGroupBox>(*station, "f_detail")->isVisibleTo(station.get()));
        QVERIFY(!child<QGroupBox>(*station, "f_kaifan")->isVisibleTo(station.get()));
        QVERIFY(!child<QGroupBox>(*station, "f_xiaofan")->isVisibleTo(station.get()));
        QVERIFY(!child<QGroupBox>(*station, "f_BOXdetail")->isVisibleTo(station.get()));
        QCOMPARE(child<QListWidget>(*station, "l_called")->geometry(), QRect(248, 24, 313, 207));
        QCOMPARE(child<QListWidget>(*station, "List1")->geometry(), QRect(248, 256, 313, 100));
        // The second status panel shows today's date.
        QVERIFY(child<QLabel>(*station, "SBar1_panel2")->text().contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));

        // On an 800-pixel screen all four panels stay in view, whatever the message line holds.
        station->setGeometry(0, 0, 800, 600);
        station->show();
        // A 300-character message checks that the first panel cannot push the other panels out of
        // the status bar.
        station->show_status(QString(300, u'x'));
        QWidget *bar = child<QWidget>(*station, "SBar1");
        QLabel *num = child<QLabel>(*station, "SBar1_panel4");
        QTRY_VERIFY(num->isVisible());
        // QTRY is used because the layout settles after show(); the number panel's right edge must
        // fall inside the bar.
        QTRY_VERIFY2(num->geometry().right() < bar->width(), qPrintable(QString::number(num->geometry().right())));
        QCOMPARE(station->width(), 800);  // the window does not grow past the screen
        // The message panel keeps at least 450 pixels, while the number panel stays at exactly 96.
        QVERIFY(child<QLabel>(*station, "SBar1_panel1")->width() >= 450);
        QCOMPARE(num->width(), 96);
        station->hide();

        // The program folder is offered to the rooms as a read-only guest share
        // (the runner hook keeps the command from running).
        const bool share_cmd_set = qEnvironmentVariableIsSet("KTV_SHARE_CMD");
        const QByteArray share_cmd = qgetenv("KTV_SHARE_CMD");
        qunsetenv("KTV_SHARE_CMD");
        m_share_runs.clear();
        auto shared = make_station();
        // Building a station runs exactly one share command.
        QCOMPARE(m_share_runs.size(), 1);
        QCOMPARE(m_share_runs[0], (QStringList{QStringLiteral("net"), QStringLiteral("usershare"), QStringLiteral("add"),
                                               QStringLiteral("RedoZaz"), platform::program_dir(), QStringLiteral(u"吧台服务"),
                                               QStringLiteral("Everyone:R"), QStringLiteral("guest_ok=y")}));
        QVERIFY(shared->status_text().isEmpty());
        // A share that cannot be published changes nothing: the station starts and says nothing.
        m_share_result = 255;
        auto second = make_station();
        QCOMPARE(m_share_runs.size(), 2);
        QVERIFY(second->status_text().isEmpty());
        // The station still listens, on a nonzero port.
        QVERIFY(second->room_server()->port() != 0);
        // Sharing switched off: nothing runs, nothing is said.
        qputenv("KTV_SHARE_CMD", "");
        auto unshared = make_station();
        // The count stays at 2: an empty setting runs nothing.
        QCOMPARE(m_share_runs.size(), 2);
        QVERIFY(unshared->status_text().isEmpty());
        if (share_cmd_set)
            qputenv("KTV_SHARE_CMD", share_cmd);
        else
            qunsetenv("KTV_SHARE_CMD");
    }

    void controls_stand_where_they_belong()
    {
        make_venue(5);
        auto station = make_station();
        struct Control
        {
            const char *name;
            QRect geometry;  // an empty size: only the position is fixed
            const char16_t *caption;
        } controls[] = {
            {"Frame1", {16, 0, 209, 97}, u"本机工作状态"},
            {"OP_work(0)", {8, 24, 89, 33}, u"停止服务"},
            {"OP_work(1)", {8, 56, 89, 33}, u"正在服务"},
            {"i_serve", {144, 40, 32, 32}, nullptr},
            {"i_stop", {144, 40, 32, 32}, nullptr},
            {"Label2", {248, 8, 73, 25}, u"等待服务："},
            {"l_called", {248, 24, 313, 207}, nullptr},
            {"Label3", {248, 240, 113, 25}, u"已完成的服务："},
            {"List1", {248, 256, 313, 100}, nullptr},
            {"f_detail", {16, 104, 209, 249}, u" 详细要求 "},
            {"Image1", {8, 32, 104, 181}, nullptr},
            {"Label4", {80, 40, 0, 0}, nullptr},
            {"Label5", {80, 69, 0, 0}, nullptr},
            {"Label6", {104, 96, 0, 0}, nullptr},
            {"Label7", {64, 126, 0, 0}, nullptr},
            {"Label8", {96, 155, 0, 0}, nullptr},
            {"Label9", {64, 184, 0, 0}, nullptr},
            {"Label10", {16, 208, 0, 0}, nullptr},
            {"Label11", {16, 232, 0, 0}, nullptr},
            {"Command1", {120, 216, 81, 25}, nullptr},
            {"lbox(0)", {16, 376, 41, 17}, u"空房"},
            {"f_kaifan", {272, 64, 121, 129}, u"开房"},
            {"f_xiaofan", {392, 64, 121, 129}, u"销房"},
        };
        for (const Control &c : controls) {
            QWidget *w = child<QWidget>(*station, c.name);
            QVERIFY2(w, c.name);
            if (c.geometry.isEmpty())
                QCOMPARE(w->pos(), c.geometry.topLeft());
            else
                QCOMPARE(w->geometry(), c.geometry);
            // Controls without a caption skip the text check.
            if (!c.caption)
                continue;
            const QString caption = QString::fromUtf16(c.caption);
            // The caption is compared as a group box title or a radio button's text, and otherwise
            // as a label's text.
            if (auto *box = qobject_cast<QGroupBox *>(w))
                QCOMPARE(box->title(), caption);
            else if (auto *option = qobject_cast<QRadioButton *>(w))
                QCOMPARE(option->text(), caption);
            else
                QCOMPARE(qobject_cast<QLabel *>(w)->text(), caption);
        }
        QCOMPARE(child<QGroupBox>(*station, "f_BOXdetail")->size(), QSize(225, 489));
        // The two price-and-item labels are hidden until a call is shown.
        QVERIFY(!child<QLabel>(*station, "Label10")->isVisibleTo(station.get()));
        QVERIFY(!child<QLabel>(*station, "Label11")->isVisibleTo(station.get()));
        // The window fills the screen; its client area starts below the menu bar.
        QCOMPARE(station->size(), station->screen()->geometry().size());
        QCOMPARE(child<QWidget>(*station, "Frame1")->parentWidget(), station->centralWidget());
    }

    void serving_switch_and_closing()
    {
        make_venue(5);
        auto station = make_station();
        station->show();
        auto *stop = child<QRadioButton>(*station, "OP_work(0)");
        auto *serve = child<QRadioButton>(*station, "OP_work(1)");
        QMenu *settings = child<QMenu>(*station, "asdf1");
        QMenu *service = child<QMenu>(*station, "asdf3");
        QMenu *rooms = child<QMenu>(*station, "kkk0");
        // Every one of these must hold together: serve checked and stop not, the settings and
        // service menus disabled, the rooms menu enabled, only the serving icon shown, and exit
        // not allowed.
        auto serving_state = [&]() {
            return serve->isChecked() && !stop->isChecked() && !settings->menuAction()->isEnabled()
                && !service->menuAction()->isEnabled() && rooms->menuAction()->isEnabled()
                && child<QLabel>(*station, "i_serve")->isVisible() && !child<QLabel>(*station, "i_stop")->isVisible()
                && !station->exit_allowed();
        };
        // A new station starts in the serving state.
        QVERIFY(serving_state());

        // Closing while serving is refused without a word.
        QVERIFY(!station->close());
        QVERIFY(station->isVisible());
        QVERIFY(m_questions.isEmpty());

        // With the answer No, clicking stop asks its question and then leaves everything serving.
        m_answer_yes = false;
        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(m_questions, QStringList{QStringLiteral(u"确认客人都不需要服务了？")});
        QVERIFY(serving_state());

        Room *room = connect_room(*station, 1);
        QVERIFY(room);
        // A waiter call from room 02 fills the pending list, which stopping must then empty.
        room->send("WAITE[02]AA()0");
        QTRY_COMPARE(child<QListWidget>(*station, "l_called")->count(), 1);
        // An entry put into the done list by hand shows that stopping keeps that list.
        child<QListWidget>(*station, "List1")->addItem(QStringLiteral("kept"));

        m_answer_yes = true;
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(stop->isChecked());
        QVERIFY(settings->menuAction()->isEnabled());
        QVERIFY(service->menuAction()->isEnabled());
        QVERIFY(!rooms->menuAction()->isEnabled());
        QVERIFY(child<QLabel>(*station, "i_stop")->isVisible());
        QVERIFY(station->exit_allowed());
        QCOMPARE(child<QListWidget>(*station, "l_called")->count(), 0);
        QCOMPARE(child<QListWidget>(*station, "List1")->count(), 1);
        // The connected room first heard "ENTER" for its call, then "NWORK" when the station
        // stopped, and was then disconnected.
        QTRY_COMPARE(room->received, QByteArray("ENTERNWORK"));
        QTRY_COMPARE(room->socket.state(), QAbstractSocket::UnconnectedState);

        // Stopped: a new connection hears "NWORK" and is closed.
        m_rooms.push_back(std::make_unique<Room>(station->room_server()->port()));
        Room *late = m_rooms.back().get();
        QTRY_COMPARE(late->socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(late->received, QByteArray("NWORK"));

        // Serving again, and the room comes back.
        QTest::mouseClick(serve, Qt::LeftButton);
        QVERIFY(serving_state());
        // Once serving resumes, a room can take slot 1 again.
        QVERIFY(connect_room(*station, 1));

        QTest::mouseClick(stop, Qt::LeftButton);
        // Only after stopping does close() succeed.
        QVERIFY(station->close());
        QVERIFY(!station->isVisible());
    }

    void answering_a_call_records_it()
    {
        // make_venue's second argument leaves room 5 open, so orders from room 05 are accepted.
        make_venue(8, 5);
        auto station = make_station();
        station->show();
        auto *pending = child<QListWidget>(*station, "l_called");
        auto *answered = child<QListWidget>(*station, "List1");
        auto *panel = child<QGroupBox>(*station, "f_detail");
        auto *button = child<QPushButton>(*station, "Command1");
        auto label = [&](const char *name) { return child<QLabel>(*station, name)->text(); };

        // The drinks sound is the program's own; the waiter sound names a file that is not there.
        const QString wine_wav = platform::program_dir() + QStringLiteral("/wav/WINE.wav");
        QDir().mkpath(platform::program_dir() + QStringLiteral("/wav"));
        QFile wav(wine_wav);
        QVERIFY(wav.open(QIODevice::WriteOnly));
        // Only a 16-byte RIFF/WAVE header: enough for the file to exist, since the sound hook
        // records the path without playing it.
        wav.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
        wav.close();
        // The waiter sound is set in box_all.ini's WAV section to a path that does not exist.
        QVERIFY(write_boxall_ini(QStringLiteral("WAV"), QStringLiteral("WAITE"), QStringLiteral("/nowhere/w.wav")));

        Room *room = connect_room(*station, 1);
        QVERIFY(room);
        room->send("WINE_[05]BB(2)3");
        QTRY_COMPARE(pending->count(), 1);
        // The entry shows the kind's caption, a field of 1 and the message body that follows the
        // five-character prefix.
        QCOMPARE(pending->item(0)->text(), QStringLiteral(u"酒水项|1|[05]BB(2)3"));
        // The room hears "ENTER" as soon as its call is listed.
        QTRY_COMPARE(room->received, QByteArray("ENTER"));
        QCOMPARE(m_sounds, QStringList{wine_wav});

        click_entry(pending, 0);
        QVERIFY(panel->isVisible());
        QCOMPARE(station->current_call(), QStringLiteral(u"酒水项|1|[05]BB(2)3"));
        // The panel splits "[05]BB(2)3" into room 05, type BB and quantity 3, and shows item 2's
        // name and price 12, with the item number 2 in Label11.
        QCOMPARE(label("Label4"), QStringLiteral("05"));
        QCOMPARE(label("Label5"), QStringLiteral(u"包房5"));
        QCOMPARE(label("Label6"), QStringLiteral("BB"));
        QCOMPARE(label("Label7"), QStringLiteral(u"燕京啤酒"));
        QCOMPARE(label("Label8"), QStringLiteral("3"));
        QCOMPARE(label("Label9"), QStringLiteral("1"));
        QCOMPARE(label("Label10"), QStringLiteral("12"));
        QCOMPARE(label("Label11"), QStringLiteral("2"));
        QCOMPARE(button->text(), QStringLiteral(u"响应"));

        // Answering sends "_WINE" after the earlier "ENTER", moves the entry to the done list,
        // hides the panel and writes one journal row.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(room->received, QByteArray("ENTER_WINE"));
        QCOMPARE(pending->count(), 0);
        QCOMPARE(answered->count(), 1);
        QCOMPARE(answered->item(0)->text(), QStringLiteral(u"酒水项|1|[05]BB(2)3"));
        QVERIFY(!panel->isVisible());
        QList<JournalEntry> rows = journal();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].box_num, 5);
        QCOMPARE(rows[0].calldate, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(rows[0].calltime.size(), 8);
        QCOMPARE(rows[0].calltype, QStringLiteral("BB"));
        QCOMPARE(rows[0].callvalue, 2);
        QCOMPARE(rows[0].callvaluename, QStringLiteral(u"燕京啤酒"));
        QCOMPARE(rows[0].callnum, 3);
        QCOMPARE(rows[0].thisvalue, QStringLiteral("36.0000"));  // 3 x 12, fixed point
        // The time must survive a round trip through HH:mm:ss, so it is stored in exactly that
        // form.
        QCOMPARE(rows[0].calltime, QTime::fromString(rows[0].calltime, QStringLiteral("HH:mm:ss")).toString(QStringLiteral("HH:mm:ss")));

        // A waiter call from an empty room: no item, nothing to pay.
        room->send("WAITE[05]AA()0");
        QTRY_COMPARE(pending->count(), 1);
        QCOMPARE(m_sounds, (QStringList{wine_wav, QString()}));  // the system alert instead
        click_entry(pending, 0);
        // An empty item shows a single space as its name and 0 as its price, and the journal row
        // stores the same values.
        QCOMPARE(label("Label7"), QStringLiteral(" "));
        QCOMPARE(label("Label10"), QStringLiteral("0"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(room->received, QByteArray("ENTER_WINEENTER_WINE"));
        rows = journal();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].calltype, QStringLiteral("AA"));
        QCOMPARE(rows[1].callvalue, 0);
        QCOMPARE(rows[1].callvaluename, QStringLiteral(" "));
        QCOMPARE(rows[1].callnum, 0);
        QCOMPARE(rows[1].thisvalue, QStringLiteral("0.0000"));
        // Answering leaves nothing selected in the pending list.
        QVERIFY(pending->selectedItems().isEmpty());

        // An answered entry shows with "关闭", which only closes the panel.
        click_entry(answered, 1);
        QCOMPARE(button->text(), QStringLiteral(u"关闭"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        QCOMPARE(answered->count(), 2);
        // Closing the panel writes nothing to the journal and sends nothing to the room.
        QCOMPARE(journal().size(), 2);
        QCOMPARE(room->received, QByteArray("ENTER_WINEENTER_WINE"));
    }

    void an_answer_that_cannot_reach_the_room_stays_pending()
    {
        make_venue(8, 5);
        auto station = make_station();
        station->show();
        auto *pending = child<QListWidget>(*station, "l_called");
        auto *answered = child<QListWidget>(*station, "List1");

        Room *room = connect_room(*station, 1);
        QVERIFY(room);
        room->send("CAFE_[05]EE(1)1");
        QTRY_COMPARE(pending->count(), 1);
        // The room leaves before the answer, and the station must see its slot free before the
        // button is clicked.
        room->socket.disconnectFromHost();
        QTRY_VERIFY(!station->room_server()->connected(1));

        click_entry(pending, 0);
        QTest::mouseClick(child<QPushButton>(*station, "Command1"), Qt::LeftButton);
        // An answer that cannot be delivered gives this status, keeps the call pending, leaves the
        // panel open and writes no journal row.
        QCOMPARE(station->status_text(), QStringLiteral(u"没有包厢呼叫、包厢端故障或退出。"));
        QCOMPARE(pending->count(), 1);
        QCOMPARE(answered->count(), 0);
        QVERIFY(child<QGroupBox>(*station, "f_detail")->isVisible());
        QVERIFY(journal().isEmpty());

        // Another room in the freed slot does not receive the old call's answer.
        Room *other = connect_room(*station, 1);
        QVERIFY(other);
        // Once the station has handled the new client's message, a second click must still refuse.
        // The call belongs to the room that left, not to whichever client now holds slot 1.
        other->send("LINKE_06");
        QTRY_VERIFY(station->status_text().contains(u"6"));
        QTest::mouseClick(child<QPushButton>(*station, "Command1"), Qt::LeftButton);
        QCOMPARE(station->status_text(), QStringLiteral(u"没有包厢呼叫、包厢端故障或退出。"));
        QVERIFY(other->received.isEmpty());
    }

    void an_answer_the_journal_cannot_hold_is_not_sent()
    {
        make_venue(8);
        auto station = make_station();
        station->show();
        auto *pending = child<QListWidget>(*station, "l_called");
        Room *room = connect_room(*station, 1);
        QVERIFY(room);
        room->send("WAITE[05]AA()0");
        QTRY_COMPARE(pending->count(), 1);
        QTRY_COMPARE(room->received, QByteArray("ENTER"));

        QFile detail(journal_db_path());
        // With detail.mdb renamed away, the journal write fails after the call has been listed.
        QVERIFY(detail.rename(journal_db_path() + QStringLiteral(".away")));
        click_entry(pending, 0);
        QTest::mouseClick(child<QPushButton>(*station, "Command1"), Qt::LeftButton);
        // The status names the file, and the call and the panel both stay. The later check that
        // the room holds exactly "ENTER_WINE" shows that nothing was sent on the failed try.
        QVERIFY2(station->status_text().startsWith(QStringLiteral(u"消费记录未能写入detail.mdb：")),
                 qPrintable(station->status_text()));
        QCOMPARE(pending->count(), 1);
        QCOMPARE(child<QListWidget>(*station, "List1")->count(), 0);
        QVERIFY(child<QGroupBox>(*station, "f_detail")->isVisible());

        // With the file back the same call is answered once.
        QVERIFY(detail.rename(journal_db_path()));
        // The panel still shows the call, so a single click answers it.
        QTest::mouseClick(child<QPushButton>(*station, "Command1"), Qt::LeftButton);
        QTRY_COMPARE(room->received, QByteArray("ENTER_WINE"));
        QCOMPARE(pending->count(), 0);
        QCOMPARE(journal().size(), 1);
    }

    void the_answer_goes_to_the_entry_the_panel_shows()
    {
        make_venue(8, 5);
        auto station = make_station();
        station->show();
        auto *pending = child<QListWidget>(*station, "l_called");
        auto *button = child<QPushButton>(*station, "Command1");
        Room *room = connect_room(*station, 1);
        QVERIFY(room);
        room->send("WINE_[05]BB(2)3");
        QTRY_COMPARE(pending->count(), 1);
        room->send("WAITE[05]AA()0");
        QTRY_COMPARE(pending->count(), 2);
        // Both calls have been acknowledged with "ENTER" before any answering starts.
        QTRY_COMPARE(room->received, QByteArray("ENTERENTER"));

        // The first entry is shown; the arrow key moves the selection to the second.
        click_entry(pending, 0);
        QCOMPARE(child<QLabel>(*station, "Label6")->text(), QStringLiteral("BB"));
        pending->setFocus();
        // The down arrow selects the second entry, while the panel still shows the first.
        QTest::keyClick(pending, Qt::Key_Down);
        QCOMPARE(pending->selectedItems().size(), 1);
        QCOMPARE(pending->selectedItems().first()->text(), QStringLiteral(u"服务员|1|[05]AA()0"));

        // The button first shows what it would answer, then answers exactly that.
        QTest::mouseClick(button, Qt::LeftButton);
        // While the selection differs from the panel, the first click only shows the selected
        // entry; nothing is answered and nothing is written.
        QCOMPARE(child<QLabel>(*station, "Label6")->text(), QStringLiteral("AA"));
        QCOMPARE(pending->count(), 2);
        QVERIFY(journal().isEmpty());
        // The second click answers the waiter call that is now shown and leaves the drink order
        // pending.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(room->received, QByteArray("ENTERENTER_WINE"));
        QCOMPARE(pending->count(), 1);
        QCOMPARE(pending->item(0)->text(), QStringLiteral(u"酒水项|1|[05]BB(2)3"));
        QCOMPARE(child<QListWidget>(*station, "List1")->item(0)->text(), QStringLiteral(u"服务员|1|[05]AA()0"));
        const QList<JournalEntry> rows = journal();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].calltype, QStringLiteral("AA"));
        QVERIFY(pending->selectedItems().isEmpty());
    }

    void a_busy_rooms_file_neither_stalls_nor_opens_the_sender_check()
    {
        make_venue(8);
        // Room 6's address is set to one the local test client cannot have, so a message claiming
        // room 6 must be refused.
        QVERIFY(set_box_ip(6, QStringLiteral("10.9.8.7")));
        auto station = make_station();
        station->show();
        auto *pending = child<QListWidget>(*station, "l_called");
        Room *room = connect_room(*station, 1);
        QVERIFY(room);

        // The file changes and another program holds it while the room speaks.
        QVERIFY(set_box_ip(7, QStringLiteral("10.9.8.8")));
        store::OpenOptions options;
        options.exclusive = true;
        options.password = QString::fromLatin1(store::default_rooms_password);
        auto holder = store::Database::open(rooms_db_path(), options);
        QVERIFY(holder);
        QVERIFY(holder->begin());
        QElapsedTimer timer;
        timer.start();
        room->send("WAITE[06]AA()0");
        QTRY_COMPARE(station->status_text(), QStringLiteral(u"包房6的消息不是来自10.9.8.7，已拒绝。"));
        // The refusal must come within 1.5 seconds, so the busy file is not waited on for long; it
        // is judged by the address already known.
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(pending->count(), 0);
        holder->rollback();
        holder.reset();

        // Once the room's address is changed, the next message is read with it.
        QVERIFY(set_box_ip(6, QStringLiteral("127.0.0.1")));
        room->send("WAITE[06]AA()0");
        QTRY_COMPARE(pending->count(), 1);
        QTRY_COMPARE(room->received, QByteArray("ENTER"));
    }

    void a_taken_port_is_reported()
    {
        make_venue(3);
        // Another server holds a port first, so the station's attempt to listen on that same port
        // fails.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = other.serverPort();
        boxserver station(options);
        // The status names the port and the reason, and the board is still built (cell 3 exists).
        QVERIFY2(station.status_text().startsWith(QStringLiteral(u"端口") + QString::number(other.serverPort())
                                                  + QStringLiteral(u"无法监听：")),
                 qPrintable(station.status_text()));
        QVERIFY(station.cell(3));

        // Nothing is served: the switch, the icons and the menus say stopped, and the window may close.
        station.show();
        auto *stop = child<QRadioButton>(station, "OP_work(0)");
        auto *serve = child<QRadioButton>(station, "OP_work(1)");
        auto stopped = [&]() {
            return stop->isChecked() && !serve->isChecked() && child<QLabel>(station, "i_stop")->isVisible()
                && !child<QLabel>(station, "i_serve")->isVisible() && !child<QMenu>(station, "kkk0")->menuAction()->isEnabled()
                && child<QMenu>(station, "asdf1")->menuAction()->isEnabled() && station.exit_allowed();
        };
        QVERIFY(stopped());
        QVERIFY(m_questions.isEmpty());

        // Serving asked for while the port is still taken: stopped again, with the reason.
        station.show_status(QString());
        QTest::mouseClick(serve, Qt::LeftButton);
        QVERIFY(stopped());
        QVERIFY2(station.status_text().startsWith(QStringLiteral(u"端口") + QString::number(other.serverPort())),
                 qPrintable(station.status_text()));
        // A failed switch gives its reason without asking any question.
        QVERIFY(m_questions.isEmpty());
        QVERIFY(station.close());
    }

    void a_missing_rooms_database_leaves_the_station_working()
    {
        make_venue(3);
        // Without value1.mdb the station still starts, with a status that names the file, and
        // keeps its board, but the cells have no tooltips.
        QVERIFY(QFile::remove(rooms_db_path()));
        auto station = make_station();
        station->show();
        QVERIFY(station->status_text().startsWith(QStringLiteral("value1.mdb: ")));
        QVERIFY(station->cell(3) && station->cell(3)->isVisible());
        QVERIFY(station->cell(3)->toolTip().isEmpty());

        auto *pending = child<QListWidget>(*station, "l_called");
        Room *room = connect_room(*station, 1);
        QVERIFY(room);
        room->send("WAITE[02]AA()0");
        QTRY_COMPARE(pending->count(), 1);
        click_entry(pending, 0);
        // The room name is empty, the item name a single space and the price 0, yet the answer
        // still goes out and is journaled.
        QCOMPARE(child<QLabel>(*station, "Label5")->text(), QString());
        QCOMPARE(child<QLabel>(*station, "Label7")->text(), QStringLiteral(" "));
        QCOMPARE(child<QLabel>(*station, "Label10")->text(), QStringLiteral("0"));
        QTest::mouseClick(child<QPushButton>(*station, "Command1"), Qt::LeftButton);
        QTRY_COMPARE(room->received, QByteArray("ENTER_WINE"));
        QCOMPARE(journal().size(), 1);
    }

    void orders_need_an_open_room_and_double_click_shows_its_bill_panel()
    {
        make_venue(8, 5);
        auto station = make_station();
        station->show();
        Room *room = connect_room(*station, 1);
        QVERIFY(room);
        // Room 4 is not open, so its order is refused with a status and never listed.
        room->send("WINE_[04]BB(2)3");
        QTRY_COMPARE(station->status_text(), QStringLiteral(u"包房4需要酒水等，请先开房！"));
        QCOMPARE(child<QListWidget>(*station, "l_called")->count(), 0);

        auto *bill = child<QGroupBox>(*station, "f_BOXdetail");
        // Double-clicking a closed room shows no bill; double-clicking an open room shows the bill
        // panel.
        QTest::mouseDClick(station->cell(4), Qt::LeftButton);
        QVERIFY(!bill->isVisible());
        QTest::mouseDClick(station->cell(5), Qt::LeftButton);
        QVERIFY(bill->isVisible());
        QCOMPARE(bill->title(), QStringLiteral(u"包房 5  消费明细"));
        // The bill panel stands 7 pixels in from the screen's right edge and 13 from the top; on a
        // 1920-pixel-wide screen it starts at x 1688.
        QCOMPARE(bill->pos(), QPoint(station->screen()->geometry().width() - 225 - 7, 13));
    }

    void a_second_start_ends_with_its_message()
    {
        // The first guard holds the name. A second guard with the same name must be refused with
        // the message, and the first then receives one raise request.
        platform::SingleInstance first(QStringLiteral("barstation"));
        QVERIFY(first.acquire());
        QSignalSpy raised(&first, &platform::SingleInstance::raise_requested);
        platform::SingleInstance second(QStringLiteral("barstation"));
        QVERIFY(!check_single_instance(second));
        QCOMPARE(m_critical, QStringList{QStringLiteral(u"这程序已执行")});
        QTRY_COMPARE(raised.size(), 1);
    }

    void a_runtime_folder_open_to_others_ends_the_start_with_the_reason()
    {
        // Another user made the runtime folder first, writable by all: no other copy
        // runs, so "这程序已执行" would be wrong; the start says what is wrong instead.
        QTemporaryDir base;
        // The folder has the ktv-<uid> form under the runtime base and is made writable by
        // everyone (0777).
        const QString folder = base.path() + QStringLiteral("/ktv-") + QString::number(::getuid());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // XDG_RUNTIME_DIR points at the temporary base for this one check and is put back straight
        // after, before any check can return early.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base.path()));
        platform::SingleInstance guard(QStringLiteral("barstation"));
        const bool went_on = check_single_instance(guard);
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY(!went_on);
        QCOMPARE(m_critical.size(), 1);
        QVERIFY2(m_critical[0].contains(folder) && m_critical[0].contains(QStringLiteral("written by other users")),
                 qPrintable(m_critical[0]));
        QVERIFY(!m_critical.contains(QStringLiteral(u"这程序已执行")));
        // No lock file may be created inside a folder that other users can write.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/barstation.lock")));
    }

    void a_lock_file_out_of_reach_is_named_not_taken_for_a_running_copy()
    {
        // The lock file's place is taken by a folder: no copy runs, and the message says what is wrong.
        const QString name = QStringLiteral("barstation-lock-test");
        const QString lock_path = platform::runtime_dir() + u'/' + name + QStringLiteral(".lock");
        QFile::remove(lock_path);
        // A folder standing at the lock file's path makes the lock unusable.
        QVERIFY(QDir().mkpath(lock_path));
        platform::SingleInstance guard(name);
        QVERIFY(!check_single_instance(guard));
        // Removed before the checks, so that a failing QCOMPARE, which returns at once, cannot
        // leave the folder behind.
        QDir(lock_path).removeRecursively();
        QCOMPARE(m_critical.size(), 1);
        QVERIFY2(m_critical[0].startsWith(QStringLiteral(u"无法确认本程序是否已在运行，单实例锁文件不可用："))
                     && m_critical[0].contains(lock_path),
                 qPrintable(m_critical[0]));
        QVERIFY(!m_critical.contains(QStringLiteral(u"这程序已执行")));
    }

    void the_journal_is_checked_whole_at_start_up_and_damage_is_still_found()
    {
        // A journal of many pages, so that its first rows lie far from where an answer writes.
        auto fill_journal = []() {
            store::OpenOptions options;
            options.password = QString::fromLatin1(store::default_journal_password);
            auto db = store::Database::open(journal_db_path(), options);
            QVERIFY(db && db->begin());
            auto t = db->open_table(QStringLiteral("cus_waste"));
            QVERIFY(t);
            for (int i = 0; i < 600; ++i) {
                t->add_new();
                t->set_field(QStringLiteral("box_num"), 5);
                t->set_field(QStringLiteral("calldate"), QStringLiteral("2026-01-01"));
                t->set_field(QStringLiteral("calltype"), QStringLiteral("BB"));
                t->set_field(QStringLiteral("callvaluename"), QString(200, u'x'));
                QVERIFY2(t->update(), qPrintable(t->error()));
            }
            QVERIFY(db->commit());
        };
        // Where cus_waste lies in the file: its root page and its first leaf (page numbers from 1).
        struct Layout { qint64 page_size = 0, root = 0, first_leaf = 0; };
        auto journal_layout = []() {
            Layout layout;
            sqlite3 *db = nullptr;
            if (sqlite3_open_v2(QFile::encodeName(journal_db_path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                sqlite3_stmt *st = nullptr;
                // One query returns the table's root page from sqlite_master together with the
                // page size.
                if (sqlite3_prepare_v2(db, "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                                           "WHERE name = 'cus_waste'", -1, &st, nullptr) == SQLITE_OK
                    && sqlite3_step(st) == SQLITE_ROW) {
                    layout.root = sqlite3_column_int64(st, 0);
                    layout.page_size = sqlite3_column_int64(st, 1);
                }
                sqlite3_finalize(st);
            }
            sqlite3_close(db);
            QFile f(journal_db_path());
            // Page 1 holds the schema, so a root of 1 or less, an unknown page size or an
            // unreadable file gives up with first_leaf left at 0.
            if (layout.root <= 1 || layout.page_size <= 0 || !f.open(QIODevice::ReadOnly))
                return layout;
            const QByteArray bytes = f.readAll();
            // Reads n bytes as a big-endian number and stops at the end of the file.
            auto be = [&](qint64 at, int n) {
                qint64 v = 0;
                for (int k = 0; k < n && at + k < bytes.size(); ++k)
                    v = (v << 8) | uchar(bytes.at(at + k));
                return v;
            };
            // Down the leftmost children of the interior pages (type 5) to a leaf (type 13).
            qint64 page = layout.root;
            // The first byte of a page gives its type, and the walk stops after ten levels at
            // most.
            for (int depth = 0; depth < 10 && page >= 1 && (page - 1) * layout.page_size < bytes.size()
                                && uchar(bytes.at((page - 1) * layout.page_size)) == 5; ++depth) {
                const qint64 base = (page - 1) * layout.page_size;
                // In an interior page, bytes 12 and 13 of the header hold the offset of the first
                // cell, and that cell begins with its left child's page number. For root 2 with
                // 4096-byte pages, the offset is read at 4108.
                page = be(base + be(base + 12, 2), 4);
            }
            // A root that is itself a leaf gives no separate first leaf, which the caller's
            // first_leaf > 1 check then fails.
            if (page != layout.root)
                layout.first_leaf = page;
            return layout;
        };
        auto damage_page = [](qint64 page, qint64 page_size) {
            QFile f(journal_db_path());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek((page - 1) * page_size));
            // The whole page is overwritten with 0xff bytes, and the comparison checks that the
            // full page was written.
            QCOMPARE(f.write(QByteArray(int(page_size), '\xff')), page_size);
        };
        auto answer_first = [&](boxserver &station) {
            auto *pending = child<QListWidget>(station, "l_called");
            click_entry(pending, 0);
            QTest::mouseClick(child<QPushButton>(station, "Command1"), Qt::LeftButton);
        };
        const QString refused = QStringLiteral(u"消费记录未能写入detail.mdb：");

        // Checked whole at the start; an answer then reads only the pages it needs.
        make_venue(8);
        fill_journal();
        const Layout layout = journal_layout();
        QVERIFY(layout.first_leaf > 1 && layout.root > 1);
        {
            auto station = make_station();
            station->show();
            auto *pending = child<QListWidget>(*station, "l_called");
            Room *room = connect_room(*station, 1);
            QVERIFY(room);
            room->send("WAITE[05]AA()0");
            QTRY_COMPARE(pending->count(), 1);
            QTRY_COMPARE(room->received, QByteArray("ENTER"));
            // This answer does not read the damaged first leaf, so it still succeeds: the start-up
            // check passed, and answers read only the pages they need.
            damage_page(layout.first_leaf, layout.page_size);
            answer_first(*station);
            QTRY_COMPARE(room->received, QByteArray("ENTER_WINE"));
            QCOMPARE(pending->count(), 0);

            // A damaged page the answer reads refuses it, and the call stays pending.
            damage_page(layout.root, layout.page_size);
            room->send("WAITE[05]AA()0");
            QTRY_COMPARE(pending->count(), 1);
            answer_first(*station);
            QVERIFY2(station->status_text().startsWith(refused) && station->status_text().contains(QLatin1String("damaged")),
                     qPrintable(station->status_text()));
            QCOMPARE(pending->count(), 1);
            // The call is listed before its "ENTER" has reached the room: wait for the reply.
            QTRY_COMPARE(room->received, QByteArray("ENTER_WINEENTER"));
        }

        // A journal damaged before the start is checked whole at every answer, and refused.
        make_venue(8);
        fill_journal();
        const Layout again = journal_layout();
        QVERIFY(again.first_leaf > 1);
        // The same first-leaf damage that was passed over above is found this time, because the
        // station starts with a file that fails its whole check.
        damage_page(again.first_leaf, again.page_size);
        auto station = make_station();
        station->show();
        auto *pending = child<QListWidget>(*station, "l_called");
        Room *room = connect_room(*station, 1);
        QVERIFY(room);
        room->send("WAITE[05]AA()0");
        QTRY_COMPARE(pending->count(), 1);
        QTRY_COMPARE(room->received, QByteArray("ENTER"));
        answer_first(*station);
        QVERIFY2(station->status_text().startsWith(refused) && station->status_text().contains(QLatin1String("damaged")),
                 qPrintable(station->status_text()));
        QCOMPARE(pending->count(), 1);
        QCOMPARE(child<QListWidget>(*station, "List1")->count(), 0);
    }

    void a_room_opened_and_closed_through_the_menu_data()
    {
        QTest::addColumn<int>("rooms");
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("question");
        QTest::newRow("room 5") << 8 << 5 << QStringLiteral(u"确认[ 包房5   ]销房？");
        // The question pads the room name to one width: "包房5   " and "包房100 " both take four
        // places after 包房.
        QTest::newRow("room 100, reached only through the menu") << 100 << 100 << QStringLiteral(u"确认[ 包房100 ]销房？");
    }

    void a_room_opened_and_closed_through_the_menu()
    {
        QFETCH(int, rooms);
        QFETCH(int, room);
        QFETCH(QString, question);
        make_venue(rooms);
        const QString key = QString::number(room);
        const int screen_width = QGuiApplication::primaryScreen()->geometry().width();
        QString opened_at;
        {
            auto station = make_station();
            station->show();
            auto *opening = child<QGroupBox>(*station, "f_kaifan");
            auto *list = child<QComboBox>(*station, "c_fanhao");
            child<QAction>(*station, "kkk1")->trigger();
            QVERIFY(opening->isVisible());
            // The opening panel stands 33 pixels in from the right edge and the top; on a
            // 1920-pixel-wide screen it starts at x 1766.
            QCOMPARE(opening->geometry(), QRect(screen_width - 121 - 33, 33, 121, 129));
            QCOMPARE(station->status_text(), QStringLiteral(u"选择一个房号"));
            QCOMPARE(list->count(), rooms);
            // Every room is closed, so the list holds them all, with the first one preselected.
            QCOMPARE(list->currentText(), QStringLiteral("1"));
            QCOMPARE(child<QPushButton>(*station, "c_kaifan(0)")->text(), QStringLiteral(u"开房"));
            QCOMPARE(child<QPushButton>(*station, "c_kaifan(1)")->geometry(), QRect(16, 88, 81, 25));

            list->setCurrentIndex(list->findText(key));
            // One second earlier, so that a moment stored in whole seconds still compares at or
            // after it.
            const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
            QTest::mouseClick(child<QPushButton>(*station, "c_kaifan(0)"), Qt::LeftButton);
            QVERIFY(!opening->isVisible());
            QVERIFY(station->status_text().isEmpty());
            QVERIFY(station->room_open(room));
            if (room <= 50)
                QCOMPARE(station->cell(room)->colour(), RoomCell::red);
            // The moment is stored under START as yyyy-MM-dd HH:mm:ss text and must parse back to
            // a time between the click and now.
            const QString stored = read_boxall_ini(QStringLiteral("START"), key, QString());
            const std::optional<QDateTime> opened = billing::parse_moment(stored);
            QVERIFY2(opened && *opened >= before && *opened <= QDateTime::currentDateTime(), qPrintable(stored));
            QCOMPARE(stored, opened->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            opened_at = stored;
            const QList<JournalEntry> rows = journal();
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].box_num, room);
            // Opening writes a KK journal row whose date and time equal the stored moment, with no
            // item and an amount of 0.
            QCOMPARE(rows[0].calltype, QStringLiteral("KK"));
            QCOMPARE(rows[0].calldate + u' ' + rows[0].calltime, stored);
            QCOMPARE(rows[0].callvaluename, QString());
            QCOMPARE(rows[0].thisvalue, QStringLiteral("0.0000"));

            // The opening list now leaves the room out.
            child<QAction>(*station, "kkk1")->trigger();
            QCOMPARE(list->findText(key), -1);
            QCOMPARE(list->count(), rooms - 1);
            QTest::mouseClick(child<QPushButton>(*station, "c_kaifan(1)"), Qt::LeftButton);
            QVERIFY(!opening->isVisible());
        }
        // Orders in the opening second are not billed: the next one comes a second later.
        QTRY_VERIFY(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) > opened_at);

        // A restart reads the open room back.
        auto station = make_station();
        station->show();
        QVERIFY(station->room_open(room));
        Room *console = connect_room(*station, 1);
        QVERIFY(console);
        // The room number is zero-padded to two digits and never cut: 5 gives [05], while 100
        // stays [100].
        console->send("WINE_[" + QByteArray::number(room).rightJustified(2, '0') + "]BB(2)3");
        auto *pending = child<QListWidget>(*station, "l_called");
        QTRY_COMPARE(pending->count(), 1);
        click_entry(pending, 0);
        QTest::mouseClick(child<QPushButton>(*station, "Command1"), Qt::LeftButton);
        QTRY_COMPARE(console->received, QByteArray("ENTER_WINE"));

        auto *closing = child<QGroupBox>(*station, "f_xiaofan");
        auto *open_list = child<QComboBox>(*station, "c_xfhao");
        auto *panel = child<QGroupBox>(*station, "f_BOXdetail");
        auto show_bill = [&]() {
            child<QAction>(*station, "kkk2")->trigger();
            QVERIFY(closing->isVisible());
            // The closing panel sits below the opening one, at 33 + 129 + 13 = 175 from the top.
            QCOMPARE(closing->geometry(), QRect(screen_width - 121 - 33, 33 + 129 + 13, 121, 129));
            QCOMPARE(open_list->count(), 1);
            QCOMPARE(open_list->currentIndex(), -1);  // nothing preselected
            QTest::mouseClick(child<QPushButton>(*station, "c_kaifan(3)"), Qt::LeftButton);
            // Showing with nothing chosen gives this status and no bill.
            QCOMPARE(station->status_text(), QStringLiteral(u"请先选择要销房的房号。"));
            QVERIFY(!panel->isVisible());
            open_list->setCurrentIndex(0);
            QTest::mouseClick(child<QPushButton>(*station, "c_kaifan(3)"), Qt::LeftButton);
            QVERIFY(!closing->isVisible());
            QVERIFY(panel->isVisible());
            QVERIFY(station->status_text().isEmpty());
        };
        show_bill();
        const QString caption = QStringLiteral(u"包房") + key + QStringLiteral(u"  消费明细");
        QCOMPARE(panel->title(), caption);
        QCOMPARE(panel->geometry(), QRect(screen_width - 225 - 7, 13, 225, 489));
        // The bill is the caption, a blank line, one line per item as name* quantity = amount, a
        // blank line and the total; the single beer order answered above gives 36.
        const QStringList lines{caption, QString(), QStringLiteral(u"燕京啤酒* 3 =  36"), QString(),
                                QStringLiteral(u"总计金额：  36")};
        auto *bill = child<QListWidget>(*station, "l_BOXdetail");
        QStringList shown;
        for (int i = 0; i < bill->count(); ++i)
            shown << bill->item(i)->text();
        QCOMPARE(shown, lines);
        QCOMPARE(station->bill_lines(), lines);

        // "No" leaves the room open with its moment.
        m_answer_yes = false;
        // The question comes before anything is closed. With No the panel still hides, but START,
        // the journal and the open state all stay as they were.
        QTest::mouseClick(child<QPushButton>(*station, "C_printEnd"), Qt::LeftButton);
        QCOMPARE(m_questions, QStringList{question});
        QVERIFY(!panel->isVisible());
        QVERIFY(station->room_open(room));
        QCOMPARE(read_boxall_ini(QStringLiteral("START"), key, QString()), opened_at);
        // Two rows: the KK opening and the answered order.
        QCOMPARE(journal().size(), 2);

        m_answer_yes = true;
        show_bill();
        QTest::mouseClick(child<QPushButton>(*station, "C_printEnd"), Qt::LeftButton);
        QCOMPARE(m_questions, (QStringList{question, question}));
        QVERIFY(!panel->isVisible());
        QVERIFY(!station->room_open(room));
        if (room <= 50)
            QCOMPARE(station->cell(room)->colour(), RoomCell::white);
        // Reading with a "missing" default and getting empty text shows that the entry is left
        // empty rather than removed.
        QCOMPARE(read_boxall_ini(QStringLiteral("START"), key, QStringLiteral("missing")), QString());
        const QList<JournalEntry> rows = journal();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[2].box_num, room);
        // Closing adds an XX row with quantity 0 and amount 0.
        QCOMPARE(rows[2].calltype, QStringLiteral("XX"));
        QCOMPARE(rows[2].callnum, 0);
        QCOMPARE(rows[2].thisvalue, QStringLiteral("0.0000"));

        // Closed: orders are refused again, and the closing list is empty.
        console->send("WINE_[" + QByteArray::number(room).rightJustified(2, '0') + "]BB(2)1");
        QTRY_VERIFY(station->status_text().endsWith(QStringLiteral(u"需要酒水等，请先开房！")));
        child<QAction>(*station, "kkk2")->trigger();
        QCOMPARE(open_list->count(), 0);
    }

    void nothing_to_open_and_a_journal_that_cannot_be_written()
    {
        make_venue(2);
        QVERIFY(write_boxall_ini(QStringLiteral("START"), QStringLiteral("1"), QStringLiteral("2026-12-13 20:15:00")));
        QVERIFY(write_boxall_ini(QStringLiteral("START"), QStringLiteral("2"), QStringLiteral("2026-12-13 20:16:00")));
        {
            auto station = make_station();
            station->show();
            child<QAction>(*station, "kkk1")->trigger();
            // With every room open the list is empty, and the status says so; the open button then
            // repeats that message and writes nothing.
            QCOMPARE(child<QComboBox>(*station, "c_fanhao")->count(), 0);
            QCOMPARE(station->status_text(), QStringLiteral(u"没有空房可开。"));
            station->show_status(QString());
            QTest::mouseClick(child<QPushButton>(*station, "c_kaifan(0)"), Qt::LeftButton);
            QCOMPARE(station->status_text(), QStringLiteral(u"没有空房可开。"));
            QVERIFY(journal().isEmpty());
        }

        // Missing or held by another program: a message, and the room stays as it was.
        QVERIFY(write_boxall_ini(QStringLiteral("START"), QStringLiteral("2"), QString()));
        auto station = make_station();
        station->show();
        auto try_to_open = [&]() {
            child<QAction>(*station, "kkk1")->trigger();
            auto *list = child<QComboBox>(*station, "c_fanhao");
            QCOMPARE(list->count(), 1);
            QTest::mouseClick(child<QPushButton>(*station, "c_kaifan(0)"), Qt::LeftButton);
        };
        QFile detail(journal_db_path());
        // With detail.mdb gone, opening fails with a critical message that names room 2, and
        // neither box_all.ini nor the cell changes.
        QVERIFY(detail.rename(journal_db_path() + QStringLiteral(".away")));
        try_to_open();
        QCOMPARE(m_critical.size(), 1);
        QVERIFY2(m_critical[0].startsWith(QStringLiteral(u"包房2未能开房：")), qPrintable(m_critical[0]));
        QVERIFY(!station->room_open(2));
        QCOMPARE(station->cell(2)->colour(), RoomCell::white);
        QCOMPARE(read_boxall_ini(QStringLiteral("START"), QStringLiteral("2"), QString()), QString());
        QVERIFY(detail.rename(journal_db_path()));

        store::OpenOptions options;
        options.exclusive = true;
        options.password = journal_db_password();
        // begin() alone may not take a lock. The DELETE, which matches no row, makes the
        // transaction a writer, so the journal stays locked until the rollback.
        auto holder = store::Database::open(journal_db_path(), options);
        QVERIFY(holder && holder->begin());
        QVERIFY(holder->execute(QStringLiteral("DELETE FROM cus_waste WHERE 0")));
        try_to_open();
        QCOMPARE(m_critical.size(), 2);
        QVERIFY2(m_critical[1].contains(QLatin1String("locked")), qPrintable(m_critical[1]));
        QCOMPARE(station->cell(2)->colour(), RoomCell::white);
        QCOMPARE(read_boxall_ini(QStringLiteral("START"), QStringLiteral("2"), QString()), QString());
        holder->rollback();
        holder.reset();
        QVERIFY(journal().isEmpty());

        // Once the file is free the same room opens.
        QTest::mouseClick(child<QPushButton>(*station, "c_kaifan(0)"), Qt::LeftButton);
        QCOMPARE(station->cell(2)->colour(), RoomCell::red);
        QCOMPARE(journal().size(), 1);
    }

    void the_bill_prints_into_a_pdf_and_a_failing_printer_says_why()
    {
        make_venue(8, 5);
        {
            store::OpenOptions options;
            options.password = journal_db_password();
            auto db = store::Database::open(journal_db_path(), options);
            QVERIFY(db);
            // A row appended straight into the journal (three items for 19.99) gives room 5 a bill
            // before the station starts.
            billing::JournalRow row;
            row.box_num = 5;
            row.date = QDate(2026, 12, 14);
            row.time = QTime(0, 20);
            row.calltype = QStringLiteral("CC");
            row.callvaluename = QStringLiteral(u"花生米");
            row.callnum = 3;
            row.thisvalue = *Money::from_text(u"19.99");
            QVERIFY(billing::append_row(*db, row));
        }
        auto station = make_station();
        station->show();
        QTest::mouseDClick(station->cell(5), Qt::LeftButton);
        // The total keeps the two decimals of the fixed-point amount.
        QCOMPARE(station->bill_lines().last(), QStringLiteral(u"总计金额：  19.99"));

        const QString pdf = QDir(qEnvironmentVariable("KTV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("bill.pdf"));
        QFile::remove(pdf);
        // KTV_PRINT_TO_PDF sends the print to this file. Its text is then pulled out and compared
        // line by line, with runs of spaces squeezed.
        qputenv("KTV_PRINT_TO_PDF", QFile::encodeName(pdf));
        QTest::mouseClick(child<QPushButton>(*station, "C_print"), Qt::LeftButton);
        QVERIFY(m_critical.isEmpty());
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QStringList seen = printed.split(u'\n');
        for (QString &line : seen)
            line = line.simplified();
        // Blank lines are dropped, so only the caption, the item line and the total are compared.
        seen.removeAll(QString());
        QCOMPARE(seen, (QStringList{QStringLiteral(u"包房 5 消费明细"), QStringLiteral(u"花生米* 3 = 19.99"),
                                    QStringLiteral(u"总计金额： 19.99")}));
        // Printing changes nothing.
        QVERIFY(station->room_open(5));
        QVERIFY(child<QGroupBox>(*station, "f_BOXdetail")->isVisible());

        const QString nowhere = QStringLiteral("/nonexistent-folder/bill.pdf");
        qputenv("KTV_PRINT_TO_PDF", QFile::encodeName(nowhere));
        QTest::mouseClick(child<QPushButton>(*station, "C_print"), Qt::LeftButton);
        // A destination that cannot be written gives one critical message that quotes the path.
        QCOMPARE(m_critical, QStringList{QStringLiteral(u"无法写入文件“") + nowhere + QStringLiteral(u"”。")});
    }

    void the_answer_reaches_only_the_room_that_called()
    {
        make_venue(8, 5);
        // Room 6 is opened as well, so both rooms can order.
        QVERIFY(write_boxall_ini(QStringLiteral("START"), QStringLiteral("6"), QStringLiteral("2026-12-13 20:15:00")));
        auto station = make_station();
        station->show();
        auto *pending = child<QListWidget>(*station, "l_called");
        Room *first = connect_room(*station, 1);
        QVERIFY(first);
        first->send("WINE_[05]BB(2)1");
        QTRY_COMPARE(pending->count(), 1);
        Room *second = connect_room(*station, 2);
        QVERIFY(second);
        second->send("WINE_[06]BB(1)2");
        QTRY_COMPARE(pending->count(), 2);
        QTRY_COMPARE(second->received, QByteArray("ENTER"));

        // Row 1 is room 06's call, and answering it must not reach room 05.
        click_entry(pending, 1);
        QCOMPARE(child<QLabel>(*station, "Label4")->text(), QStringLiteral("06"));
        QTest::mouseClick(child<QPushButton>(*station, "Command1"), Qt::LeftButton);
        QTRY_COMPARE(second->received, QByteArray("ENTER_WINE"));
        // A short wait gives any stray reply time to arrive before room 05's buffer is checked.
        QTest::qWait(100);
        QCOMPARE(first->received, QByteArray("ENTER"));
        QCOMPARE(pending->count(), 1);
        QCOMPARE(pending->item(0)->text(), QStringLiteral(u"酒水项|1|[05]BB(2)1"));
        const QList<JournalEntry> rows = journal();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].box_num, 6);
        QCOMPARE(rows[0].thisvalue, QStringLiteral("30.0000"));  // 2 x 15
    }

    void the_recorded_amount_is_the_shown_price_times_the_quantity_data()
    {
        QTest::addColumn<qint64>("price");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("amount");
        // Each row's amount is the price times quantity 4: 7 gives 28.0000, 0 gives 0.0000 and -5
        // gives -20.0000.
        QTest::newRow("a price") << qint64(7) << QStringLiteral("7") << QStringLiteral("28.0000");
        QTest::newRow("free") << qint64(0) << QStringLiteral("0") << QStringLiteral("0.0000");
        QTest::newRow("a discount item below zero") << qint64(-5) << QStringLiteral("-5") << QStringLiteral("-20.0000");
    }

    void the_recorded_amount_is_the_shown_price_times_the_quantity()
    {
        QFETCH(qint64, price);
        QFETCH(QString, shown);
        QFETCH(QString, amount);
        make_venue(8);
        QVERIFY(Profile(boxall_path()).write_str("START", "5", "2026-12-13 20:15:00"));
        {
            store::OpenOptions options;
            options.password = QString::fromLatin1(store::default_rooms_password);
            auto db = store::Database::open(rooms_db_path(), options);
            QVERIFY(db);
            auto wine = db->open_table(QStringLiteral("wine"));
            // Item 2 of the wine table is found through its primary key, and its price is replaced
            // before the station starts.
            QVERIFY(wine && wine->set_index(QStringLiteral("PrimaryKey")) && wine->seek(2) && !wine->no_match());
            wine->edit();
            wine->set_field(QStringLiteral("price"), price);
            QVERIFY(wine->update());
        }
        auto station = make_station();
        station->show();
        auto *pending = child<QListWidget>(*station, "l_called");
        Room *room = connect_room(*station, 1);
        QVERIFY(room);
        room->send("WINE_[05]BB(2)4");
        QTRY_COMPARE(pending->count(), 1);
        click_entry(pending, 0);
        QCOMPARE(child<QLabel>(*station, "Label5")->text(), QStringLiteral(u"包房5"));
        QCOMPARE(child<QLabel>(*station, "Label7")->text(), QStringLiteral(u"燕京啤酒"));
        QCOMPARE(child<QLabel>(*station, "Label10")->text(), shown);
        QTest::mouseClick(child<QPushButton>(*station, "Command1"), Qt::LeftButton);
        QTRY_COMPARE(pending->count(), 0);
        const QList<JournalEntry> rows = journal();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].callnum, 4);
        QCOMPARE(rows[0].thisvalue, amount);
    }
};

QTEST_MAIN(BoxServerTest)
#include "boxserver_test.moc"
