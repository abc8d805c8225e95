// Who may speak for a room, and how long its calls wait: the real station, rooms
// speaking from addresses of 127.0.0.0/8 (in-process consoles and ktvtool room-call),
// the real journal, and a clock of the test's own.
#include "main_window/boxserver.h"
#include "station/station.h"
#include "station_files/stationsettings.h"
#include "station_fixture.h"

#include "billing/bill.h"
#include "platform/paths.h"
#include "platform/share.h"
#include "platform/sound.h"
#include "profile/profile.h"
#include "store/database.h"
#include "room_client.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <sqlite3.h>

using namespace ktv;
using namespace ktv::barstation;

using ktv::barstation::test::make_venue;
using ktv::barstation::test::set_box_ip;
using ktv::test::Flood;
using ktv::test::Room;

namespace {

const QHostAddress console_address(QStringLiteral("127.0.0.2"));

struct ToolRun
{
    int code = -1;
    QString out;
    QString err;
};

/** Runs ktvtool; events keep flowing (the station keeps answering) until it ends. */
ToolRun ktvtool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(KTV_BIN_DIR "/ktvtool"), args);
    if (!QTest::qWaitFor([&]() { return p.state() == QProcess::NotRunning; }, 60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

/** ktvtool room-call from \a from to the station's port with \a messages; what the station replied. */
QString room_call(const Station &station, const QString &from, const QStringList &messages)
{
    const ToolRun r = ktvtool(QStringList{QStringLiteral("room-call"), QStringLiteral("--from"), from,
                                          QStringLiteral("--port"), QString::number(station.room_server()->port()),
                                          QStringLiteral("--wait"), QStringLiteral("1500")}
                              + messages);
    if (r.code != 0)
        return QStringLiteral("failed: ") + r.err;
    return r.out;
}

/** The calltype and callmoment of every journal row (the fixture's rows leave the new column out). */
QList<QStringList> journal_moments()
{
    QList<QStringList> rows;
    store::OpenOptions options;
    options.password = journal_db_password();
    options.read_only = true;
    auto db = store::Database::open(journal_db_path(), options);
    auto t = db ? db->open_table(QStringLiteral("cus_waste")) : nullptr;
    if (!t)
        return rows;
    for (t->move_first(); !t->eof(); t->move_next()) {
        rows.append({t->text(QStringLiteral("calltype")), t->text(QStringLiteral("calldate")) + u' '
                         + t->text(QStringLiteral("calltime")), t->text(QStringLiteral("callmoment"))});
    }
    return rows;
}

}  // namespace

class RoomGuardTest : public QObject
{
    Q_OBJECT

private:
    std::vector<std::unique_ptr<Room>> m_rooms;
    QStringList m_sounds;

    static std::unique_ptr<Station> make_station()
    {
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        return std::make_unique<Station>(options);
    }

    Room *connect_from(const Station &station, const QHostAddress &from)
    {
        m_rooms.push_back(std::make_unique<Room>(station.room_server()->port(), from));
        Room *room = m_rooms.back().get();
        return room->wait_connected() ? room : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        platform::set_share_runner([](const QString &, const QStringList &) { return 0; });
        platform::set_sound_observer([this](const QString &file) { m_sounds.append(file.section(u'/', -1)); });
    }

    void init()
    {
        m_rooms.clear();
        m_sounds.clear();
    }

    void a_second_address_naming_an_open_room_is_refused()
    {
        make_venue(8);
        auto station = make_station();
        Room *console = connect_from(*station, console_address);
        QVERIFY(console);
        console->send("LINKE_05");  // the console is linked for room 5 before it opens
        QTRY_COMPARE(station->room_server()->current_slot(5), 1);
        QCOMPARE(station->open_room(5), billing::RoomChange::Done);
        QVERIFY(station->room_server()->bound_address(5).isEqual(console_address, QHostAddress::TolerantConversion));

        // Another address: no reply, the status line says why (once), nothing listed or recorded.
        // Its last message names closed room 7: its reply shows the two before it were handled.
        QSignalSpy statuses(station.get(), &Station::status_changed);
        QCOMPARE(room_call(*station, QStringLiteral("127.0.0.3"),
                           {QStringLiteral("WINE_[05]BB(2)3"), QStringLiteral("WAITE[05]AA()0"), QStringLiteral("WAITE[07]AA()0")}),
                 QStringLiteral("ENTER\n"));
        const QString refused = QStringLiteral(u"包房5的消息来自未知地址127.0.0.3，已拒绝（包房5只接受127.0.0.2）。");
        QCOMPARE(station->status(), refused);
        int shown = 0;
        for (const QList<QVariant> &args : statuses)
            shown += args.first().toString() == refused;
        QCOMPARE(shown, 1);
        QCOMPARE(station->pending_count(), 1);
        QCOMPARE(station->pending_calls().first().room, 7);
        QCOMPARE(ktv::barstation::test::journal().size(), 1);  // the opening only

        // The console itself is still heard and answered.
        QCOMPARE(console->socket.state(), QAbstractSocket::ConnectedState);
        console->send("WINE_[05]BB(2)3");
        QTRY_COMPARE(console->received, QByteArray("ENTER"));
        QCOMPARE(station->pending_calls().last().room, 5);
        QCOMPARE(station->answer(station->pending_calls().last().id), Station::Answer::Answered);
        QTRY_COMPARE(console->received, QByteArray("ENTER_WINE"));

        // Closed, the room is heard from anywhere again.
        QCOMPARE(station->close_room(5), billing::RoomChange::Done);
        QCOMPARE(room_call(*station, QStringLiteral("127.0.0.3"), {QStringLiteral("WAITE[05]AA()0")}),
                 QStringLiteral("ENTER\n"));
    }

    void a_console_restarting_takes_over_and_its_earlier_call_reaches_the_bill()
    {
        make_venue(8);
        auto station = make_station();
        QDateTime now(QDate(2026, 12, 13), QTime(21, 0, 0));
        station->set_clock([&now]() { return now; });
        QCOMPARE(station->open_room(5), billing::RoomChange::Done);  // no console linked: the first address binds
        now = now.addSecs(60);
        Room *first = connect_from(*station, console_address);
        QVERIFY(first);
        first->send("WINE_[05]BB(2)3");
        QTRY_COMPARE(first->received, QByteArray("ENTER"));
        QCOMPARE(station->pending_calls().first().slot, 1);

        // The console's computer starts again; the old connection was never closed.
        Room *again = connect_from(*station, console_address);
        QVERIFY(again);
        again->send("LINKE_05");
        QVERIFY(first->wait_closed());
        QTRY_COMPARE(station->room_server()->current_slot(5), 2);

        QCOMPARE(station->answer(station->pending_calls().first().id), Station::Answer::Answered);
        QTRY_COMPARE(again->received, QByteArray("_WINE"));
        const QList<ktv::barstation::test::JournalEntry> rows = ktv::barstation::test::journal();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.last().calltype, QStringLiteral("BB"));
        QCOMPARE(rows.last().thisvalue, QStringLiteral("36.0000"));
        billing::Bill bill;
        QString error;
        QVERIFY2(station->bill(5, &bill, &error), qPrintable(error));
        QCOMPARE(bill.items.size(), 1);
        QCOMPARE(bill.total, Money::from_whole(36));
    }

    void a_flood_of_silent_connections_never_keeps_a_rooms_console_out()
    {
        make_venue(4, 2);
        QVERIFY(set_box_ip(3, QStringLiteral("127.0.0.3")));
        auto station = make_station();
        QCOMPARE(room_call(*station, console_address.toString(), {QStringLiteral("WAITE[02]AA()0")}),
                 QStringLiteral("ENTER\n"));  // room 2 (open) is bound to its console's address

        Flood flood(station->room_server()->port(), QHostAddress(QStringLiteral("127.0.0.9")), 200);
        QVERIFY(QTest::qWaitFor([&]() {
            return station->room_server()->held_count() == wire::RoomServer::max_held && flood.reopened() > 200;
        }, 30000));
        // Every attempt of the bound and of the fixed address is heard at once.
        for (const char *from : {"127.0.0.2", "127.0.0.3"}) {
            for (int k = 0; k < 26; ++k) {
                const QString room = from == QByteArrayView("127.0.0.2") ? QStringLiteral("02") : QStringLiteral("03");
                QCOMPARE(room_call(*station, QLatin1String(from), {QStringLiteral("WAITE[") + room + QStringLiteral("]AA()0")}),
                         QStringLiteral("ENTER\n"));
            }
        }
        QCOMPARE(station->pending_count(), 1 + 2 * 26);
    }

    void an_unreadable_rooms_table_still_serves_on_what_is_known_data()
    {
        QTest::addColumn<bool>("read_at_start");
        QTest::newRow("unreadable since the start") << false;
        QTest::newRow("unreadable after the start") << true;
    }

    void an_unreadable_rooms_table_still_serves_on_what_is_known()
    {
        QFETCH(bool, read_at_start);
        make_venue(8, 5);
        QVERIFY(set_box_ip(6, QStringLiteral("127.0.0.6")));
        auto damage = []() {
            QFile f(rooms_db_path());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(4096));  // the header stays: the file is there but cannot be read
            QVERIFY(f.write(QByteArray(8192, '\x5a')) == 8192);
        };
        if (!read_at_start)
            damage();
        auto station = make_station();
        if (read_at_start)
            damage();

        // Waiter calls from rooms without a fixed address, and orders of an open room, are heard.
        QCOMPARE(room_call(*station, QStringLiteral("127.0.0.3"), {QStringLiteral("WAITE[03]AA()0")}),
                 QStringLiteral("ENTER\n"));
        QVERIFY2(station->status().startsWith(u"包房地址表value1.mdb无法读取，暂按已知的地址服务："),
                 qPrintable(station->status()));
        QCOMPARE(room_call(*station, console_address.toString(), {QStringLiteral("WINE_[05]BB(2)1")}),
                 QStringLiteral("ENTER\n"));
        QCOMPARE(station->pending_count(), 2);
        // The binding of the open room holds without the table (the waiter call of room 4 behind
        // the refused one shows it was handled).
        QSignalSpy statuses(station.get(), &Station::status_changed);
        QCOMPARE(room_call(*station, QStringLiteral("127.0.0.4"), {QStringLiteral("WAITE[05]AA()0"), QStringLiteral("WAITE[04]AA()0")}),
                 QStringLiteral("ENTER\n"));
        QVERIFY(std::any_of(statuses.begin(), statuses.end(),
                            [](const QList<QVariant> &args) { return args.first().toString().contains(u"未知地址127.0.0.4"); }));
        QCOMPARE(station->pending_count(), 3);

        // Room 6's fixed address holds as long as it was ever read.
        const QString from_elsewhere = room_call(*station, QStringLiteral("127.0.0.7"),
                                                 {QStringLiteral("WAITE[06]AA()0"), QStringLiteral("WAITE[04]AA()0")});
        // Read before: room 6 is refused and room 4 heard. Never read: room 6 is heard, and the
        // connection, now room 6's, may not speak for room 4.
        QCOMPARE(from_elsewhere, QStringLiteral("ENTER\n"));
        QCOMPARE(station->pending_count(), 4);
        QCOMPARE(station->pending_calls().last().room, read_at_start ? 4 : 6);
    }

    void the_waiting_time_shows_and_a_late_call_is_announced_again_once()
    {
        make_venue(8, 5);
        QVERIFY(Profile(boxall_path()).write_str("BOX", "LATEMIN", "4"));
        auto station = std::make_unique<boxserver>(StationOptions{QHostAddress::LocalHost, 0});
        Station *bar = station->station();
        QDateTime now(QDate(2026, 12, 13), QTime(21, 0, 0));
        bar->set_clock([&now]() { return now; });
        QCOMPARE(bar->late_minutes(), 4);
        QDir().mkpath(platform::program_dir() + QStringLiteral("/wav"));
        QFile wav(platform::program_dir() + QStringLiteral("/wav/WINE.wav"));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
        wav.close();
        QSignalSpy late(bar, &Station::call_late);
        auto *pending = station->findChild<QListWidget *>(QStringLiteral("l_called"));

        Room *console = connect_from(*bar, console_address);
        QVERIFY(console);
        console->send("WINE_[05]BB(2)3");
        QTRY_COMPARE(pending->count(), 1);
        QCOMPARE(pending->item(0)->text(), QStringLiteral(u"酒水项|1|[05]BB(2)3"));
        QCOMPARE(pending->item(0)->data(boxserver::waited_role).toInt(), 0);
        const QColor usual = pending->item(0)->foreground().color();
        m_sounds.clear();

        struct Step { int seconds; int minutes; bool late; };
        const Step steps[] = {
            {59, 0, false}, {60, 1, false}, {239, 3, false}, {240, 4, false},  // four minutes is not yet longer
            {241, 4, true}, {600, 10, true},                                   // announced once, however long after
        };
        for (const Step &s : steps) {
            now = QDateTime(QDate(2026, 12, 13), QTime(21, 0, 0)).addSecs(s.seconds);
            bar->check_waiting();
            QTRY_COMPARE(pending->item(0)->data(boxserver::waited_role).toInt(), s.minutes);
            QCOMPARE(late.size(), s.late ? 1 : 0);
            QCOMPARE(m_sounds, s.late ? QStringList{QStringLiteral("WINE.wav")} : QStringList());
            QCOMPARE(pending->item(0)->foreground().color() == QColor::fromRgba(boxserver::late_colour), s.late);
            if (!s.late)
                QCOMPARE(pending->item(0)->foreground().color(), usual);
        }

        // The answer's row keeps the moment of the call beside the moment of the answer.
        QCOMPARE(bar->answer(bar->pending_calls().first().id), Station::Answer::Answered);
        const QList<QStringList> rows = journal_moments();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first(), (QStringList{QStringLiteral("BB"), QStringLiteral("2026-12-13 21:10:00"),
                                            QStringLiteral("2026-12-13 21:00:00")}));
        const ToolRun r = ktvtool({QStringLiteral("calls"), platform::program_dir(), QStringLiteral("--day"),
                                   QStringLiteral("2026-12-13")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral(u"2026-12-13 21:00:00  2026-12-13 21:10:00  5  酒类  燕京啤酒  3  10分00秒")), qPrintable(r.out));
    }

    void an_older_journal_is_upgraded_at_open_and_read_by_every_reader()
    {
        make_venue(8);
        // The journal as the programs wrote it before the call's moment was kept.
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(journal_db_path()).constData(), &db), SQLITE_OK);
            const char *sql = "ALTER TABLE cus_waste DROP COLUMN callmoment;"
                              "INSERT INTO cus_waste (box_num, calldate, calltime, calltype, callvalue, callvaluename, "
                              "callnum, thisvalue) VALUES (5, '2026-12-13', '20:00:00', 'KK', 0, '', 0, 0),"
                              "(5, '2026-12-13', '20:30:00', 'BB', 2, '燕京啤酒', 2, 240000);";
            char *message = nullptr;
            QVERIFY2(sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK, message);
            sqlite3_close(db);
        }
        QVERIFY(Profile(boxall_path()).write_str("START", "5", "2026-12-13 20:00:00"));
        auto has_column = []() {
            sqlite3 *db = nullptr;
            sqlite3_open_v2(QFile::encodeName(journal_db_path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, "SELECT count(*) FROM pragma_table_info('cus_waste') WHERE name = 'callmoment'", -1,
                               &st, nullptr);
            const bool has = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
            sqlite3_finalize(st);
            sqlite3_close(db);
            return has;
        };
        QVERIFY(!has_column());

        // Every reader reads the older file as it is (the read-only ones leave it so).
        const QString dir = platform::program_dir();
        auto read_all = [&](const char *state) {
            const QString where = QString::fromLatin1(state);
            ToolRun r = ktvtool({QStringLiteral("bill"), dir, QStringLiteral("5")});
            QVERIFY2(r.code == 0 && r.out.contains(u"燕京啤酒") && r.out.contains(u"24"), qPrintable(where + r.out + r.err));
            r = ktvtool({QStringLiteral("report"), dir, QStringLiteral("--from"), QStringLiteral("2026-12-13")});
            QVERIFY2(r.code == 0 && r.out.contains(u"燕京啤酒"), qPrintable(where + r.out + r.err));
            r = ktvtool({QStringLiteral("calls"), dir, QStringLiteral("--day"), QStringLiteral("2026-12-13")});
            QVERIFY2(r.code == 0 && r.out.contains(QStringLiteral(u"未记录  2026-12-13 20:30:00  5")),
                     qPrintable(where + r.out + r.err));
            r = ktvtool({QStringLiteral("dump"), journal_db_path(), QStringLiteral("cus_waste"), QStringLiteral("--password"),
                         journal_db_password()});
            QVERIFY2(r.code == 0 && r.out.contains(u"燕京啤酒"), qPrintable(where + r.out + r.err));
        };
        read_all("older file: ");
        QVERIFY(!has_column());

        // The station opens it for writing: the column is added, the rows stay as they were.
        auto station = make_station();
        QCOMPARE(station->open_room(6), billing::RoomChange::Done);
        QVERIFY(has_column());
        Room *console = connect_from(*station, console_address);
        QVERIFY(console);
        console->send("WINE_[05]BB(2)1");
        QTRY_COMPARE(console->received, QByteArray("ENTER"));
        QCOMPARE(station->answer(station->pending_calls().first().id), Station::Answer::Answered);
        const QList<ktv::barstation::test::JournalEntry> rows = ktv::barstation::test::journal();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[1].thisvalue, QStringLiteral("24.0000"));
        const QList<QStringList> moments = journal_moments();
        QCOMPARE(moments[1][2], QString());      // the older rows have no call moment
        QVERIFY(!moments[3][2].isEmpty());       // the new answer has one
        billing::Bill bill;
        QVERIFY(station->bill(5, &bill));
        QCOMPARE(bill.total, Money::from_whole(36));
        read_all("upgraded file: ");
    }
};

QTEST_MAIN(RoomGuardTest)
#include "room_guard_test.moc"
