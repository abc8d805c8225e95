/*
 * Exercises the bar station's logic without its window, against a fresh venue that make_venue
 * writes into the program folder before each Station is built. The tests cover the cap on waiting
 * calls per room, answers that cannot reach a room or read a price, and room opening and closing
 * through box_all.ini and the journal. They also cover order checks against the catalogue and
 * BOX/MAXNUM, a port already taken, the folder lock, recovery of a room change cut short, and the
 * sound played per call. Stations listen on the local address with port 0, so the system picks a
 * free port.
 */
#include "station/station.h"
#include "editors/sounds/soundsettings.h"
#include "editor_prompts.h"
#include "station_files/stationsettings.h"
#include "station_fixture.h"
#include "station_files/stationdata.h"

#include "billing/journal.h"
#include "billing/roomstate.h"
#include "platform/folderlock.h"
#include "platform/paths.h"

#include "platform/filestamp.h"
#include "platform/share.h"
#include "platform/sound.h"
#include "wire/call.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace ktv;
using namespace ktv::barstation;

using ktv::barstation::test::make_venue;

/** The station without its window: what the window renders comes from here. */
class StationTest : public QObject
{
    Q_OBJECT

private:
    // Port 0 lets the system choose a free port, so tests never compete for a fixed one; only the
    // listening test passes a real, taken port.
    static std::unique_ptr<Station> make_station()
    {
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        return std::make_unique<Station>(options);
    }

    // Builds a wine call whose payload is "[room]BB(item)quantity" with the room padded to two
    // digits: order(5) gives "[05]BB(2)1", order(5, 2, 3) gives "[05]BB(2)3". Item 2 is the one
    // the venue's catalogue prices at 12, as the look-up checks show.
    static wire::Call order(int room, int item = 2, int quantity = 1)
    {
        const QByteArray payload = "[" + QByteArray::number(room).rightJustified(2, '0') + "]BB(" + QByteArray::number(item)
            + ")" + QByteArray::number(quantity);
        return wire::make_call(wire::Command::Wine, 1, payload);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The share runner is replaced once for the whole run by one that accepts any program and
        // arguments and returns 0, so nothing is started through it.
        platform::set_share_runner([](const QString &, const QStringList &) { return 0; });
    }

    // Fills room 5 exactly to max_waiting_per_room, checks that one call more is refused with a
    // status message while room 6 is still accepted, and that stopping empties every queue.
    void each_room_has_at_most_its_share_of_waiting_calls()
    {
        make_venue(8, 5);
        auto station = make_station();
        QSignalSpy added(station.get(), &Station::call_added);
        for (int i = 0; i < Station::max_waiting_per_room; ++i)
            QVERIFY(station->call_arrived(order(5)));
        QCOMPARE(added.size(), Station::max_waiting_per_room);
        // While calls are accepted the status stays empty; only the refusal below sets it.
        QVERIFY(station->status().isEmpty());

        // The refused call changes neither the pending count nor the number of call_added signals.
        QVERIFY(!station->call_arrived(order(5)));
        QCOMPARE(station->status(), QStringLiteral(u"包房5已有100个呼叫等待服务，新的呼叫未列入。"));
        QCOMPARE(station->pending_count(), Station::max_waiting_per_room);
        QCOMPARE(added.size(), Station::max_waiting_per_room);

        // Another room is still heard.
        QVERIFY(station->call_arrived(order(6)));
        QCOMPARE(station->waiting_from(6), 1);

        // Calls are kept as typed values in arrival order, with ids.
        const QList<wire::Call> calls = station->pending_calls();
        // The list holds room 5's full queue plus room 6's single call, so its size is the cap
        // plus one, and ids grow with arrival.
        QCOMPARE(calls.size(), Station::max_waiting_per_room + 1);
        QCOMPARE(calls.last().room, 6);
        QCOMPARE(calls.last().item, 2);
        QCOMPARE(calls.last().category, QStringLiteral("BB"));
        QVERIFY(calls.first().id < calls.last().id);

        // Looked up on show: the room's name, the item's name and price, the amount.
        const wire::Call *shown = station->look_up(calls.last().id);
        QVERIFY(shown);
        QCOMPARE(shown->room_alias, QStringLiteral(u"包房6"));
        QCOMPARE(shown->name, QStringLiteral(u"燕京啤酒"));
        QCOMPARE(shown->price, Money::from_whole(12));

        // Stopping drops the waiting calls, and the room may call again.
        QSignalSpy cleared(station.get(), &Station::pending_cleared);
        // stop_serving emits pending_cleared once and resets every room's count to 0, so after
        // start_serving room 5, which had hit the cap, is heard again.
        station->stop_serving();
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(station->pending_count(), 0);
        QCOMPARE(station->waiting_from(5), 0);
        station->start_serving();
        QVERIFY(station->call_arrived(order(5)));
    }

    // No room socket is connected, so the answer fails as Unreachable, the call stays pending and
    // no journal row is written.
    void an_answer_without_its_room_leaves_the_call_pending()
    {
        make_venue(8, 5);
        auto station = make_station();
        QVERIFY(station->call_arrived(order(5, 2, 3)));
        const quint64 id = station->pending_calls().first().id;
        QCOMPARE(station->answer(id), Station::Answer::Unreachable);
        QCOMPARE(station->status(), QStringLiteral(u"没有包厢呼叫、包厢端故障或退出。"));
        QVERIFY(station->is_pending(id));
        // Only one call has arrived, so id + 1000 was never issued and the answer reports
        // NoSuchCall.
        QCOMPARE(station->answer(id + 1000), Station::Answer::NoSuchCall);
        QVERIFY(test::journal().isEmpty());
    }

    // Room lists come from box_all.ini; each refusal gets its own RoomChange value, and
    // room_changed fires only on real changes with (room, open) as arguments.
    void rooms_open_and_close_as_values()
    {
        make_venue(4, 2);
        auto station = make_station();
        // make_venue(4, 2) makes four rooms with only room 2 open, so the closed list is 1, 3 and
        // 4.
        QCOMPARE(station->open_rooms(), QList<int>{2});
        QCOMPARE(station->closed_rooms(), (QList<int>{1, 3, 4}));
        QSignalSpy changed(station.get(), &Station::room_changed);
        QCOMPARE(station->open_room(3), billing::RoomChange::Done);
        QCOMPARE(station->open_room(3), billing::RoomChange::AlreadyOpen);
        QCOMPARE(station->close_room(1), billing::RoomChange::AlreadyClosed);
        // Room 5 is past the venue's four rooms.
        QCOMPARE(station->open_room(5), billing::RoomChange::NoSuchRoom);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0], (QVariantList{3, true}));
        QCOMPARE(station->open_rooms(), (QList<int>{2, 3}));

        // A room opened by a tool meanwhile: the station takes the file's word and follows.
        QVERIFY(write_boxall_ini(QStringLiteral("START"), QStringLiteral("4"), QStringLiteral("2026-12-13 21:00:00")));
        // The station rereads box_all.ini, reports AlreadyOpen and still emits room_changed for
        // room 4, which brings the signal count to two.
        QCOMPARE(station->open_room(4), billing::RoomChange::AlreadyOpen);
        QVERIFY(station->room_open(4));
        QCOMPARE(changed.size(), 2);

        QCOMPARE(station->close_room(2), billing::RoomChange::Done);
        QVERIFY(!station->room_open(2));
        // Only the changes the station itself made add rows: opening room 3 and closing room 2,
        // the latter with marker XX. Rooms opened only in box_all.ini add none.
        QCOMPARE(test::journal().size(), 2);
        QCOMPARE(test::journal()[1].calltype, QStringLiteral("XX"));
    }

    void orders_outside_the_catalogue_or_above_the_largest_quantity_are_refused()
    {
        // Each case builds a new station, so a MAXNUM written by a case is read afresh. The venue
        // is not rebuilt between cases, so a written limit stays for the later ones; the cases
        // that expect the default limit come before any write.
        make_venue(8, 5);
        const struct
        {
            const char *name;
            const char *most;  // BOX/MAXNUM; nullptr: not written
            wire::Call call;
            const char16_t *refusal;  // nullptr: listed
        } cases[] = {
            {"an item of the catalogue", nullptr, order(5, 2, 3), nullptr},
            {"the largest quantity by default", nullptr, order(5, 2, 99), nullptr},
            {"one more than that", nullptr, order(5, 2, 100), u"包房5订购数量100超过上限99，已拒绝。"},
            {"the journal's largest number", nullptr, order(5, 2, 999999999), u"包房5订购数量999999999超过上限99，已拒绝。"},
            {"an item the wine list does not have", nullptr, order(5, 99, 1), u"包房5订购的BB(99)不在目录中，已拒绝。"},
            {"a code of another list", nullptr, wire::make_call(wire::Command::Coco, 1, "[05]DD(6)1"),
             u"包房5订购的DD(6)不在目录中，已拒绝。"},
            {"a waiter call carries no item", nullptr, wire::make_call(wire::Command::Waite, 1, "[05]AA()0"), nullptr},
            {"a venue's own limit", "5", order(5, 2, 6), u"包房5订购数量6超过上限5，已拒绝。"},
            {"within it", "5", order(5, 2, 5), nullptr},
            {"a limit that is no number counts as 99", "many", order(5, 2, 99), nullptr},
        };
        for (const auto &c : cases) {
            if (c.most)
                QVERIFY(write_boxall_ini(QStringLiteral("BOX"), QStringLiteral("MAXNUM"), QString::fromLatin1(c.most)));
            auto station = make_station();
            // Clearing the status first means an empty status afterwards shows that an accepted
            // call set no message.
            station->show_status(QString());
            QSignalSpy added(station.get(), &Station::call_added);
            // A null refusal means the call must be listed, so listed must equal !c.refusal and
            // exactly one call_added is expected.
            const bool listed = station->call_arrived(c.call);
            QVERIFY2(listed == !c.refusal, c.name);
            QCOMPARE(added.size(), c.refusal ? 0 : 1);
            QCOMPARE(station->status(), c.refusal ? QString::fromUtf16(c.refusal) : QString());
        }
    }

    // Hides value1.mdb after an order is listed, so it cannot be priced when shown or answered:
    // the answer is NoPrice, the call stays pending and no row is journaled. With the file back,
    // the same order prices at 12 and fails only because no room is connected.
    void an_order_whose_price_cannot_be_read_is_not_answered()
    {
        make_venue(8, 5);
        auto station = make_station();
        QVERIFY(station->call_arrived(order(5, 2, 3)));
        const quint64 id = station->pending_calls().first().id;

        // The catalogue is gone when the call is shown and answered: nothing is recorded at 0.
        QFile rooms(rooms_db_path());
        // Renaming the rooms file aside removes the catalogue; the same QFile renames it back
        // further down.
        QVERIFY(rooms.rename(rooms_db_path() + QStringLiteral(".away")));
        const wire::Call *shown = station->look_up(id);
        QVERIFY(shown && !shown->item_found && !shown->lookup_error.isEmpty());
        QCOMPARE(station->answer(id), Station::Answer::NoPrice);
        QVERIFY2(station->status().startsWith(QStringLiteral(u"物品BB(2)的价格无法读取，订单未响应：value1.mdb: ")),
                 qPrintable(station->status()));
        QVERIFY(station->is_pending(id));
        QVERIFY(test::journal().isEmpty());

        // An order listed while the catalogue could not be read, for an item it does not have.
        QVERIFY(station->room_address(5));  // as for every message: the station looks at the file
        // Item 99 is accepted here because the catalogue cannot be read at arrival. With the file
        // restored just after, look_up finds no such item, and the answer is still NoPrice, now
        // with the not-in-catalogue message.
        QVERIFY(station->call_arrived(order(5, 99, 1)));
        QVERIFY(rooms.rename(rooms_db_path()));
        const quint64 unknown = station->pending_calls().last().id;
        QVERIFY(station->look_up(unknown));
        QCOMPARE(station->answer(unknown), Station::Answer::NoPrice);
        QCOMPARE(station->status(), QStringLiteral(u"物品BB(99)不在目录中，订单未响应。"));

        // With the file back, the order shown again has its price; only the room's absence stops it now.
        QCOMPARE(station->look_up(id)->price, Money::from_whole(12));
        QCOMPARE(station->answer(id), Station::Answer::Unreachable);
        QVERIFY(test::journal().isEmpty());
    }

    // A QTcpServer takes a port first, so the Station built on that port cannot listen. It starts
    // stopped, with the port number and the reason in its status.
    void a_station_that_cannot_listen_is_stopped_and_says_why()
    {
        make_venue(3);
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = other.serverPort();
        Station station(options);
        // Only the start and end of the status are fixed here; the reason in between is not
        // compared.
        const QString why = QStringLiteral(u"端口") + QString::number(other.serverPort()) + QStringLiteral(u"无法监听：");
        QVERIFY(!station.serving());
        QVERIFY2(station.status().startsWith(why) && station.status().endsWith(QStringLiteral(u"，本机停止服务。")),
                 qPrintable(station.status()));
        QSignalSpy changed(&station, &Station::serving_changed);
        station.show_status(QString());
        // The retry fails again: serving_changed fires once, with false, and the status repeats
        // the refusal.
        station.start_serving();  // the port is still taken
        QVERIFY(!station.serving());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0], QVariantList{false});
        QVERIFY2(station.status().startsWith(why), qPrintable(station.status()));
    }

    // While a station exists, another FolderLock on the program folder fails with an empty error,
    // which means held rather than broken. Once the station is destroyed at the end of the inner
    // block, the lock can be taken.
    void the_station_holds_its_folder_while_it_runs()
    {
        make_venue(3);
        {
            auto station = make_station();
            QVERIFY(station->holds_folder());
            platform::FolderLock tool;
            QString error;
            QVERIFY(!tool.try_lock(platform::program_dir(), &error));
            QVERIFY2(error.isEmpty(), qPrintable(error));  // held, not broken
        }
        platform::FolderLock tool;
        QVERIFY(tool.try_lock(platform::program_dir()));
    }

    // The journal gets room 4's KK or XX row directly while box_all.ini keeps the old state.
    // Building the station must then finish the change: it writes the row's moment for an opening
    // and clears it for a closing.
    void a_room_change_cut_short_is_completed_at_the_start()
    {
        // The journal took the change's row, box_all.ini did not take the moment (killed between).
        const struct
        {
            const char *name;
            int open_before;   // the room open in box_all.ini at the start (0: none)
            const char *type;  // the journal's newest row
            bool open_after;
        } cases[] = {
            {"an opening", 0, "KK", true},
            {"a closing", 4, "XX", false},
        };
        for (const auto &c : cases) {
            // open_before 0 leaves every room closed; 4 opens room 4 at make_venue's fixed moment.
            make_venue(8, c.open_before);
            {
                // The journal handle lives only in this block, so it is released before the
                // station is built.
                QString error;
                auto journal = open_journal(&error);
                QVERIFY2(journal, qPrintable(error));
                billing::JournalRow row;
                row.box_num = 4;
                row.date = QDate(2026, 12, 13);
                row.time = QTime(21, 0, 0);
                row.calltype = QString::fromLatin1(c.type);
                row.callvaluename = QStringLiteral(" ");
                QVERIFY2(billing::append_row(*journal, row, &error), qPrintable(error));
            }
            auto station = make_station();
            QVERIFY2(station->room_open(4) == c.open_after, c.name);
            // For an opening, the moment written is the row's own date and time, 2026-12-13
            // 21:00:00.
            QCOMPARE(billing::opening_value(boxall_path(), 4),
                     c.open_after ? QStringLiteral("2026-12-13 21:00:00") : QString());
        }
    }

    // Each step may wait until box_all.ini and both wave files are settled, may click a
    // sound-editor button, then sends a raw WINE message from a connected socket. The sound
    // observer must report exactly the expected file.
    void a_sound_changed_in_the_sound_editor_plays_for_the_next_call()
    {
        // The station keeps the sounds' paths while box_all.ini is unchanged; the
        // files are let settle first, so the kept paths are in use when the editor writes.
        make_venue(8, 5);
        const QString folder = platform::program_dir() + QStringLiteral("/wav");
        QVERIFY(QDir().mkpath(folder));
        const QString own = folder + QStringLiteral("/WINE.wav");
        const QString chosen = folder + QStringLiteral("/bell.wav");
        for (const QString &file : {own, chosen}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each file is 44 bytes: a 16-byte RIFF/WAVE header start followed by 28 zero bytes.
            f.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(28, '\0'));
        }
        QStringList played;
        // The observer collects every file the sound layer is asked to play, so each step can
        // compare what one call played.
        platform::set_sound_observer([&](const QString &file) { played << file; });
        qputenv("KTV_SOUND_CMD", QByteArray(""));
        test::RecordingEditorPrompts prompts;
        auto station = make_station();
        QTcpSocket room;
        room.connectToHost(QHostAddress::LocalHost, station->room_server()->port());
        QVERIFY(room.waitForConnected(5000));
        // Settled only when each of the three files can be stamped and is settled against now with
        // a 2.1-second window (2'100'000'000 ns); the QTRY below retries it for up to 8 s.
        auto settled = [&]() {
            for (const QString &file : {boxall_path(), own, chosen}) {
                platform::FileStamp stamp;
                if (!platform::stamp_file(file, &stamp) || !platform::settled(stamp, platform::now_ns(), 2'100'000'000))
                    return false;
            }
            return true;
        };
        const struct
        {
            const char *step;
            const char *button;  // what is clicked in the sound editor first
            bool wait_until_settled;
            QString sound;
        } steps[] = {
            {"the program's own sound", nullptr, false, own},
            {"the same, kept", nullptr, true, own},
            {"a file chosen in the editor", "wav_file(1)", false, chosen},
            {"the chosen file, kept", nullptr, true, chosen},
            {"the defaults restored: the system alert", "c_default", false, QString()},
        };
        SoundSettings editor;
        for (const auto &step : steps) {
            if (step.wait_until_settled)
                QTRY_VERIFY_WITH_TIMEOUT(settled(), 8000);
            if (step.button) {
                // Sets the files the recording prompts hand back, so a file choice in the editor
                // yields bell.wav.
                prompts.files = {chosen};
                auto *button = editor.findChild<QPushButton *>(QString::fromLatin1(step.button));
                QVERIFY2(button, step.button);
                QTest::mouseClick(button, Qt::LeftButton);
            }
            played.clear();
            const int before = station->pending_count();
            // The raw message is "WINE_" followed by the payload order(5, 2, 3) would carry; the
            // QTRY waits until the station has listed it.
            room.write("WINE_[05]BB(2)3");
            QTRY_COMPARE(station->pending_count(), before + 1);
            QVERIFY2(played == QStringList{step.sound}, qPrintable(QString::fromLatin1(step.step) + QStringLiteral(": ") + played.join(u',')));
        }
        // Removes the observer so the lambda, which captures the local list, is not called after
        // the test returns.
        platform::set_sound_observer({});
    }
};

// QTEST_MAIN provides main and creates the application object that the sound editor's widgets
// need.
QTEST_MAIN(StationTest)
#include "station_test.moc"
