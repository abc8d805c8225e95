// Notices from the bar's message window and the room's own bill, between a real
// station and the consoles' real talk code over real sockets.

#include "editors/msg2box/msg2box.h"
#include "station/station.h"
#include "station_files/stationsettings.h"
#include "station_fixture.h"

#include "billing/bill.h"
#include "billing/journal.h"
#include "platform/paths.h"
#include "platform/share.h"
#include "store/database.h"
#include "wire/barlink.h"
#include "wire/bartalk.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace ktv;
using namespace ktv::barstation;

namespace {

std::unique_ptr<Station> make_station()
{
    StationOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    return std::make_unique<Station>(options);
}

/** A room console's talk with the bar: its link and the talk code the console runs. */
struct Console
{
    // Declared before talk, so it is constructed before the talk that holds its address and
    // destroyed after it.
    wire::BarLink link;
    wire::BarTalk talk{&link};

    Console(quint16 port, const QString &room) { talk.start(QStringLiteral("127.0.0.1"), port, room); }
};

/** Waits until \a room's console announced notices to \a station. */
bool announced(Station &station, int room)
{
    // Polls with the default qWaitFor timeout until the room server holds a nonzero slot for the
    // room with the notes capability. It returns false on timeout, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([&] { return station.room_server()->announcing_slot(room, wire::understands_notes) != 0; });
}

/** The lines `ktvtool bill` prints for \a room of the station's folder. */
QStringList ktvtool_bill(int room)
{
    QProcess p;
    // Runs ktvtool from the build's bin directory with "bill", the program directory and the room
    // number, so it reads the same data as the station.
    p.start(QStringLiteral(KTV_BIN_DIR "/ktvtool"), {QStringLiteral("bill"), platform::program_dir(), QString::number(room)});
    // Gives ktvtool up to 60 s. On timeout the process is killed and reaped, and one line is
    // returned that cannot equal a bill.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) {
        p.kill();
        p.waitForFinished();
        return {QStringLiteral("ktvtool did not end")};
    }
    // Empty lines are dropped here, which is why the test also strips the console's empty lines
    // before comparing.
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

struct Row
{
    int room;
    // Text in "yyyy-MM-dd HH:mm:ss" form; amount is in whole money units, so 24 becomes
    // Money::from_whole(24).
    const char *moment;
    const char16_t *name;
    qint64 quantity;
    qint64 amount;
};

// Opens the journal database with its password and appends each row as a "BB" call with callvalue
// 2. A failed check returns from this helper, not from the calling test.
void write_journal(const QList<Row> &rows)
{
    store::OpenOptions options;
    options.password = journal_db_password();
    auto db = store::Database::open(journal_db_path(), options);
    QVERIFY(db);
    for (const Row &r : rows) {
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(r.moment), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        billing::JournalRow row;
        row.box_num = r.room;
        row.date = at.date();
        row.time = at.time();
        row.calltype = QStringLiteral("BB");
        row.callvalue = 2;
        row.callvaluename = QString::fromUtf16(r.name);
        row.callnum = r.quantity;
        row.thisvalue = Money::from_whole(r.amount);
        QString error;
        QVERIFY2(billing::append_row(*db, row, &error), qPrintable(error));
    }
}

}  // namespace

// Lets QList<Row> serve as a QTest data column through addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<Row>)

class NoticeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Replaces the share runner with one that ignores its program and arguments and returns 0.
    void initTestCase() { platform::set_share_runner([](const QString &, const QStringList &) { return 0; }); }

    void the_message_window_reaches_the_connected_rooms_and_names_the_others()
    {
        test::make_venue(3, 1);
        // With the START entry for room 3 written, the station sees rooms 1 and 3 as open; room 2
        // stays closed.
        QVERIFY(write_boxall_ini(QStringLiteral("START"), QStringLiteral("3"), QStringLiteral("2026-12-13 20:30:00")));
        auto station = make_station();
        QVERIFY(station->serving());
        QCOMPARE(station->open_rooms(), (QList<int>{1, 3}));
        const quint16 port = station->room_server()->port();
        Console room1(port, QStringLiteral("01"));
        Console room2(port, QStringLiteral("02"));
        // The spies exist before any notice is sent, so no notice_changed emission is lost.
        QSignalSpy heard1(&room1.talk, &wire::BarTalk::notice_changed);
        QSignalSpy heard2(&room2.talk, &wire::BarTalk::notice_changed);
        QVERIFY(announced(*station, 1));
        QVERIFY(announced(*station, 2));

        // The first callback decides which rooms the list offers. The second sends the text to the
        // chosen rooms and returns the station's status, which the window shows in l_outcome.
        msg2box window([&](int room) { return station->room_open(room); },
                       [&](const QString &text, const QList<int> &rooms) {
                           station->send_notice(text, rooms);
                           return station->status();
                       });
        auto *list = window.findChild<QListWidget *>(QStringLiteral("L_boxx"));
        auto *combo = window.findChild<QComboBox *>(QStringLiteral("Combo1"));
        QVERIFY(list && combo);
        QCOMPARE(list->count(), 2);  // the open rooms 1 and 3
        combo->setEditText(QStringLiteral(u"本店将于30分钟后打烊"));

        // Nothing chosen: nothing sent.
        window.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        QCOMPARE(heard1.size(), 0);

        // Rooms 1 and 3 chosen; room 3's console is not connected.
        list->item(0)->setSelected(true);
        list->item(1)->setSelected(true);
        window.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        // The status counts one room reached and names room 3 as not connected. It is ready right
        // after the click, before any console has received anything.
        QCOMPARE(station->status(), QStringLiteral(u"信息已发往1个包房。包房3未收到（包房电脑未连接）。"));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("l_outcome"))->text(), station->status());
        // Delivery goes over the socket, so the test waits for the console's signal.
        QVERIFY(QTest::qWaitFor([&] { return heard1.size() == 1; }));
        QCOMPARE(room1.talk.notice(), QStringLiteral(u"本店将于30分钟后打烊"));

        // Every open room: room 2 is closed and hears nothing; room 3 comes online.
        Console room3(port, QStringLiteral("03"));
        QVERIFY(announced(*station, 3));
        QSignalSpy heard3(&room3.talk, &wire::BarTalk::notice_changed);
        combo->setEditText(QStringLiteral(u"欢迎光临"));
        // C_ALL sends to each open room, 1 and 3. Room 2 is connected but closed.
        window.findChild<QPushButton *>(QStringLiteral("C_ALL"))->click();
        QCOMPARE(station->status(), QStringLiteral(u"信息已发往2个包房。"));
        QVERIFY(QTest::qWaitFor([&] { return heard1.size() == 2 && heard3.size() == 1; }));
        QCOMPARE(room1.talk.notice(), QStringLiteral(u"欢迎光临"));  // the new notice replaced the old
        QCOMPARE(room3.talk.notice(), QStringLiteral(u"欢迎光临"));
        // A short pause gives any stray notice for room 2 time to arrive before checking that none
        // did.
        QTest::qWait(50);
        QCOMPARE(heard2.size(), 0);

        // A stopped station sends nothing.
        station->stop_serving();
        // After stop_serving, a send with no room list reaches no room.
        QCOMPARE(station->send_notice(QStringLiteral("x")).reached.size(), 0);
    }

    // The expected bill comes from ktvtool, so these rows only need to test the filtering: another
    // room's row, a row before the opening, a stay past midnight and a negative discount line.
    void the_consoles_bill_is_the_bill_of_the_bar_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::newRow("no rows yet") << QList<Row>{};
        QTest::newRow("orders of the room only, after its opening")
            << QList<Row>{{1, "2026-12-13 20:20:00", u"燕京啤酒", 2, 24},
                          {2, "2026-12-13 20:21:00", u"果盘", 1, 30},      // another room
                          {1, "2026-12-13 20:10:00", u"可乐", 1, 6},       // before the opening
                          {1, "2026-12-13 21:00:00", u"果盘", 1, 30}};
        QTest::newRow("a stay across midnight with a discount")
            << QList<Row>{{1, "2026-12-13 23:50:00", u"燕京啤酒", 6, 72},
                          {1, "2026-12-14 00:10:00", u"折扣", -1, -10},
                          {1, "2026-12-14 00:20:00", u"燕京啤酒", 1, 12}};
    }

    void the_consoles_bill_is_the_bill_of_the_bar()
    {
        QFETCH(QList<Row>, rows);
        test::make_venue(3, 1);
        write_journal(rows);
        auto station = make_station();
        Console room1(station->room_server()->port(), QStringLiteral("01"));
        QVERIFY(announced(*station, 1));
        room1.talk.request_bill();
        QVERIFY(QTest::qWaitFor([&] { return room1.talk.bill_state() != wire::BarTalk::BillState::Waiting; }));
        // Any final state other than Shown, such as Closed, fails here with a visible comparison.
        QCOMPARE(room1.talk.bill_state(), wire::BarTalk::BillState::Shown);
        const QStringList expected = ktvtool_bill(1);
        // At least two lines, so the comparison cannot pass on ktvtool's single line for a
        // timeout.
        QVERIFY(expected.size() >= 2);
        QStringList shown = room1.talk.bill_lines();
        shown.removeAll(QString());  // ktvtool's lines without the empty ones
        QCOMPARE(shown, expected);

        // A closed room: the short text, no lines.
        Console room2(station->room_server()->port(), QStringLiteral("02"));
        QVERIFY(announced(*station, 2));
        room2.talk.request_bill();
        // Room 2 has no opening, so its bill ends in the Closed state instead of showing lines.
        QVERIFY(QTest::qWaitFor([&] { return room2.talk.bill_state() == wire::BarTalk::BillState::Closed; }));
    }
};

QTEST_MAIN(NoticeTest)
#include "notice_test.moc"
