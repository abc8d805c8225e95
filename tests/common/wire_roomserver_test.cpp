/*
 * Runs RoomServer end to end over loopback TCP. A stub Station implements RoomHandler: it keeps
 * the room count, the open set, the address table and the serving flag that the tests change, and
 * it records the call entries and status lines the server reports. Room clients connect, send raw
 * bytes and collect what comes back. The fixture creates stub alert files and hooks the platform
 * sound observer, so every alert the server plays is recorded by file name. start() replaces the
 * server with a fresh one for a given slot count after clearing the clients, and connect_room
 * waits until the server shows the expected slot in use.
 */
#include "wire/roomserver.h"

#include "platform/sound.h"
#include "room_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ktv::wire;

namespace {

/** The station side of the tests: a board of open rooms, the pending list and the status line. */
struct Station : RoomHandler
{
    // The server reads these fields through the overrides; tests change them between messages to
    // change the server's answers.
    bool is_serving = true;
    int rooms = 10;
    // The open rooms. Orders and link tests naming a room outside this set are refused with a
    // status line, while waiter calls are still listed.
    QSet<int> open;
    QMap<int, QString> addresses;
    // When false, room_address gives no answer at all and address_table_problem reports it, as
    // when the rooms table cannot be read.
    bool addresses_known = true;
    QStringList calls;
    QStringList statuses;
    QString wav_dir;

    bool serving() const override { return is_serving; }
    int room_count() const override { return rooms; }
    bool room_open(int room) const override { return open.contains(room); }
    std::optional<QString> room_address(int room) override
    {
        if (!addresses_known)
            return std::nullopt;
        // Rooms missing from the map yield an empty string.
        return addresses.value(room);
    }
    QString alert_sound(Command command) const override
    {
        // Builds wav_dir/KEY.wav from the command's sound key, e.g. ".../WINE.wav" for an order of
        // drinks.
        return wav_dir + u'/' + QString::fromLatin1(sound_key(command)) + QStringLiteral(".wav");
    }
    QString address_table_problem() const override { return addresses_known ? QString() : QStringLiteral("table unreadable"); }
    bool call_arrived(const Call &call) override { calls.append(call.entry); return true; }
    void show_status(const QString &text) override { statuses.append(text); }
};

using ktv::test::Flood;
using ktv::test::Room;

class RoomServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // KTV_TEST_TMP overrides the system temp directory.
        const QString tmp = qEnvironmentVariable("KTV_TEST_TMP", QDir::tempPath());
        station.wav_dir = tmp + QStringLiteral("/wav");
        QDir().mkpath(station.wav_dir);
        for (const char *key : {"WAITE", "WINE", "DISC", "CAFE", "COCO"}) {
            QFile f(station.wav_dir + u'/' + QString::fromLatin1(key) + QStringLiteral(".wav"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // A few header bytes are enough, since the files only need to exist for the server to
            // play them instead of the system alert.
            f.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
        }
        // Records only the file name of each sound played; an empty path gives an empty name.
        ktv::platform::set_sound_observer([this](const QString &file) { sounds.append(file.section(u'/', -1)); });
        start(10);
    }
    // The observer captures this fixture, so it is cleared before the fixture is destroyed.
    void TearDown() override { ktv::platform::set_sound_observer({}); }

    void start(int slots)
    {
        // The old clients are closed before the old server is replaced, and the new server listens
        // on a fresh port.
        rooms.clear();
        server = std::make_unique<RoomServer>(&station, slots);
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0)) << server->error_string().toStdString();
    }

    /** Connects a new room and waits until the server has given it slot \a expected_slot. */
    Room *connect_room(int expected_slot)
    {
        rooms.push_back(std::make_unique<Room>(server->port()));
        Room *room = rooms.back().get();
        EXPECT_TRUE(room->wait_connected());
        // Waiting for the server's side as well means the slot is in use before the test sends
        // anything.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return server->connected(expected_slot); }))
            << "slot " << expected_slot;
        return room;
    }

    Station station;
    QStringList sounds;
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<Room>> rooms;
};

}  // namespace

TEST_F(RoomServerTest, RoomsTakeTheLowestFreeSlotAndGetItBackAfterCloseOrDisconnect)
{
    Room *first = connect_room(1);
    // On connect, the status line shows the client's port and the server's port.
    EXPECT_EQ(station.statuses.last(), QStringLiteral(" RemotePort = ") + QString::number(first->socket.localPort())
                                           + QStringLiteral("Local Port=") + QString::number(server->port()));
    Room *second = connect_room(2);

    // CLOSE frees the slot with a status naming the client's port, and the next room gets the
    // lowest free slot, which is 1 again.
    first->send("CLOSE");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !server->connected(1); }));
    EXPECT_EQ(station.statuses.last(), QString::number(first->socket.localPort()) + QStringLiteral("!CLOSE!"));
    EXPECT_TRUE(first->wait_closed());
    connect_room(1);

    // A room that goes away without a word frees its slot too.
    second->socket.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !server->connected(2); }));
    connect_room(2);
    EXPECT_TRUE(station.calls.isEmpty());
}

TEST_F(RoomServerTest, ReconnectsNeverExhaustTheSlots)
{
    // With one slot, five rounds of abort and reconnect each get slot 1 back, so an abrupt loss
    // frees the slot every time.
    start(1);
    station.rooms = 1;
    for (int round = 0; round < 5; ++round) {
        Room *room = connect_room(1);
        room->socket.abort();
        ASSERT_TRUE(QTest::qWaitFor([&]() { return !server->connected(1); })) << "round " << round;
    }
}

TEST_F(RoomServerTest, ARequestWithoutFreeSlotIsRefusedSilently)
{
    start(1);
    server->set_idle_grace(300);  // a newcomer is held this long for a room to name
    Room *first = connect_room(1);
    first->send("WAITE[01]AA()0");  // a room that has named itself keeps its slot
    ASSERT_TRUE(QTest::qWaitFor([&]() { return first->received == "ENTER"; }));
    const qsizetype shown = station.statuses.size();
    // The second connection finds no free slot and no silent connection to evict, so it is closed
    // without any status line.
    rooms.push_back(std::make_unique<Room>(server->port()));
    EXPECT_TRUE(rooms.back()->wait_closed());
    EXPECT_EQ(station.statuses.size(), shown);
    EXPECT_TRUE(server->connected(1));

    // Slots exist for the start-up count, but only rooms 1..N (read again) may take them.
    start(3);
    // Three slots but a room count of 0: the count is read for each connection, so no room may
    // take a slot and the newcomer is closed.
    station.rooms = 0;
    rooms.push_back(std::make_unique<Room>(server->port()));
    EXPECT_TRUE(rooms.back()->wait_closed());
    EXPECT_FALSE(server->connected(1));
}

TEST_F(RoomServerTest, EveryRoomMessageGetsItsEntrySoundReplyAndStatus)
{
    struct Case
    {
        const char *name;
        QByteArray message;
        bool room_open;
        const char16_t *entry;  // nullptr: no entry
        const char *sound;      // nullptr: no sound
        QByteArray reply;
        const char16_t *status;  // nullptr: status line untouched
    } cases[] = {
        {"waiter call from an empty room", "WAITE[05]AA()0", false, u"服务员|1|[05]AA()0", "WAITE.wav", "ENTER", nullptr},
        {"drinks order", "WINE_[05]BB(12)2", true, u"酒水项|1|[05]BB(12)2", "WINE.wav", "ENTER", u""},
        {"snack plate", "DISC_[05]CC(3)1", true, u"小碟项|1|[05]CC(3)1", "DISC.wav", "ENTER", u""},
        {"coffee", "CAFE_[05]EE(7)1", true, u"咖啡项|1|[05]EE(7)1", "CAFE.wav", "ENTER", u""},
        {"soft drink", "COCO_[05]DD(4)3", true, u"饮料碟项|1|[05]DD(4)3", "COCO.wav", "ENTER", u""},
        {"lower-case command", "wine_[05]BB(12)2", true, u"酒水项|1|[05]BB(12)2", "WINE.wav", "ENTER", u""},
        {"order from a room that is not open", "WINE_[05]BB(12)2", false, nullptr, nullptr, "",
         u"包房5需要酒水等，请先开房！"},
        {"link test from an open room", "LINKE_05", true, nullptr, nullptr, "", u""},
        {"link test from an empty room", "LINKE_05", false, nullptr, nullptr, "", u"包房5需要酒水等，请先开房！"},
        {"garbage", "HELLO WORLD", true, nullptr, nullptr, "", u"连接1收到无法识别的消息，已丢弃。"},
        {"call without bracket", "WAITE05]AA()0", true, nullptr, nullptr, "", u"连接1收到无法识别的消息，已丢弃。"},
        {"room that is not a number", "WINE_[0x]BB(1)1", true, nullptr, nullptr, "", u"连接1收到无法识别的消息，已丢弃。"},
        {"room that does not exist", "WAITE[11]AA()0", true, nullptr, nullptr, "", u"包房11不存在，消息已丢弃。"},
        {"quantity beyond the journal's column", "WINE_[05]BB(12)99999999999999999999", true, nullptr, nullptr, "",
         u"连接1收到无法识别的消息，已丢弃。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(10);
        station.open.clear();
        // Opens the room the message names when the case wants it; malformed messages give no
        // positive room and open nothing.
        const int room_number = c.message.startsWith("LINKE") ? 5 : ktv::wire::parse_message(c.message).room;
        if (c.room_open && room_number > 0)
            station.open.insert(room_number);
        station.calls.clear();
        station.statuses.clear();
        sounds.clear();
        Room *room = connect_room(1);
        // Drops the status line the connect produced, so only the message's own effects are
        // compared.
        station.statuses.clear();
        room->send(c.message);
        // Every case ends with a status text, an entry or both; then one probe shows the
        // connection is still usable and nothing more arrived.
        ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.statuses.isEmpty() || !station.calls.isEmpty(); }));
        // An entry comes with its alert sound and an ENTER. A refused or unrecognised message gets
        // no reply at all, only a status text, and an empty expected text means the server set the
        // status line to empty text.
        if (c.entry) {
            ASSERT_EQ(station.calls, QStringList{QString::fromUtf16(c.entry)});
            ASSERT_EQ(sounds, QStringList{QString::fromLatin1(c.sound)});
        } else {
            EXPECT_TRUE(station.calls.isEmpty());
            EXPECT_TRUE(sounds.isEmpty());
        }
        if (c.status)
            EXPECT_EQ(station.statuses, QStringList{QString::fromUtf16(c.status)});
        else
            EXPECT_TRUE(station.statuses.isEmpty());
        // A waiter call as probe: its ENTER comes after every earlier reply.
        room->send("WAITE[05]AA()0");
        // Waits for the probe's ENTER behind at least the expected earlier reply, then checks that
        // nothing else came back and that the slot is still held.
        ASSERT_TRUE(QTest::qWaitFor([&]() { return room->received.endsWith("ENTER") && room->received.size() >= c.reply.size() + 5; }));
        EXPECT_EQ(room->received, c.reply + "ENTER");
        EXPECT_TRUE(server->connected(1));
    }
}

TEST_F(RoomServerTest, RoomHundredIsRoomHundredNotTen)
{
    // Room 100 must not be read as room 10: with only room 10 open the order is refused naming
    // room 100, and with room 100 open it is listed.
    start(100);
    station.rooms = 100;
    station.open = {10};
    Room *room = connect_room(1);
    room->send("WINE_[100]BB(1)1");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.statuses.isEmpty() && station.statuses.last().startsWith(u"包房"); }));
    EXPECT_EQ(station.statuses.last(), QStringLiteral(u"包房100需要酒水等，请先开房！"));
    EXPECT_TRUE(station.calls.isEmpty());

    station.open = {100};
    room->send("WINE_[100]BB(1)1");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.calls.isEmpty(); }));
    EXPECT_EQ(station.calls, QStringList{QStringLiteral(u"酒水项|1|[100]BB(1)1")});
}

TEST_F(RoomServerTest, ALinkTestReadsTheRoomFromCharactersSevenAndEight)
{
    start(100);
    station.rooms = 100;
    station.open = {100};
    Room *room = connect_room(1);
    station.statuses.clear();
    // "LINKE_100" speaks for room 10. It is refused while only room 100 is open, and accepted with
    // an empty status once room 10 is open, without any call being listed.
    room->send("LINKE_100");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.statuses.isEmpty(); }));
    EXPECT_EQ(station.statuses.last(), QStringLiteral(u"包房10需要酒水等，请先开房！"));

    station.open = {10};
    station.statuses.clear();
    room->send("LINKE_100");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.statuses.isEmpty(); }));
    EXPECT_EQ(station.statuses.last(), QString());
    EXPECT_TRUE(station.calls.isEmpty());
}

TEST_F(RoomServerTest, EveryCallOfABurstIsListedAndAnswered)
{
    struct Case
    {
        const char *name;
        QByteArray send;
        int calls;
    } cases[] = {
        {"74 waiter calls in one send", QByteArray("WAITE[05]AA()0").repeated(74), 74},
        {"500 orders in one send", QByteArray("WINE_[05]BB(12)2").repeated(500), 500},
        {"a call right behind 8,000 bytes of junk", QByteArray(8000, '#') + "WAITE[05]AA()0", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(10);
        station.open = {5};
        station.calls.clear();
        Room *room = connect_room(1);
        room->send(c.send);
        // Every call in one send is listed and answered with its own ENTER, also when 8000 junk
        // bytes come first; the counts are checked exactly once both waits are over.
        ASSERT_TRUE(QTest::qWaitFor([&]() { return station.calls.size() >= c.calls; }))
            << station.calls.size() << " of " << c.calls;
        ASSERT_TRUE(QTest::qWaitFor([&]() { return room->received.size() >= 5 * c.calls; }));
        EXPECT_EQ(room->received, QByteArray("ENTER").repeated(c.calls));
        EXPECT_EQ(station.calls.size(), c.calls);
    }
}

TEST_F(RoomServerTest, SilentConnectionsGiveTheirSlotsUpToARealRoom)
{
    start(2);
    station.rooms = 2;
    // Both slots go to connections that never speak; a 300 ms grace bounds how long a held
    // newcomer waits for them.
    server->set_idle_grace(300);
    Room *silent1 = connect_room(1);
    Room *silent2 = connect_room(2);

    // Every slot is taken: the real room is held until the silent ones have had their time.
    rooms.push_back(std::make_unique<Room>(server->port()));
    Room *real = rooms.back().get();
    ASSERT_TRUE(real->wait_connected());
    // No slot is free, so the third connection is held rather than refused.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server->held_count() == 1; }));
    // Naming a room lets the held connection take the slot of the oldest silent connection, slot
    // 1, while the other silent connection stays.
    real->send("WAITE[02]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return real->received == "ENTER"; }));
    EXPECT_EQ(station.calls, QStringList{QStringLiteral(u"服务员|1|[02]AA()0")});
    EXPECT_TRUE(silent1->wait_closed());  // the oldest silent connection gave its slot
    EXPECT_EQ(silent2->socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server->held_count(), 0);

    // Once past the grace, a newcomer takes a silent slot at once.
    QTest::qWait(server->idle_grace());
    Room *next = connect_room(2);
    EXPECT_TRUE(silent2->wait_closed());
    next->send("WAITE[01]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return next->received == "ENTER"; }));

    // Both slots now speak for rooms: junk from a newcomer gets it closed, and nobody loses a slot.
    rooms.push_back(std::make_unique<Room>(server->port()));
    Room *junk = rooms.back().get();
    ASSERT_TRUE(junk->wait_connected());
    // Junk from a newcomer names no room, so it cannot displace connections that speak for rooms,
    // and it is closed.
    junk->send("GET / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(junk->wait_closed());
    EXPECT_TRUE(server->connected(1));
    EXPECT_TRUE(server->connected(2));
    EXPECT_EQ(server->held_count(), 0);
}

TEST_F(RoomServerTest, ARoomThatConnectsAgainReplacesItsStaleConnection)
{
    station.open = {1, 2};
    // The test runs once with every slot taken and once with a slot free. Room 1's new connection
    // ends up in slot 1 or in slot 3 respectively, the old connection is closed, and room 2 keeps
    // its slot.
    for (const int slots : {2, 3}) {
        SCOPED_TRACE(slots == 2 ? "every slot taken" : "a slot free");
        start(slots);
        station.rooms = slots;
        station.calls.clear();
        Room *old_one = connect_room(1);
        old_one->send("WAITE[01]AA()0");
        ASSERT_TRUE(QTest::qWaitFor([&]() { return old_one->received == "ENTER"; }));
        Room *other = connect_room(2);
        other->send("WAITE[02]AA()0");
        ASSERT_TRUE(QTest::qWaitFor([&]() { return other->received == "ENTER"; }));

        // Room 1's computer starts again; its old connection was never closed.
        rooms.push_back(std::make_unique<Room>(server->port()));
        Room *again = rooms.back().get();
        ASSERT_TRUE(again->wait_connected());
        // Naming room 1 from a new connection makes the server close room 1's old connection.
        again->send("WINE_[01]BB(3)1");
        ASSERT_TRUE(QTest::qWaitFor([&]() { return again->received == "ENTER"; }));
        EXPECT_TRUE(old_one->wait_closed());
        const int slot = slots == 2 ? 1 : 3;
        EXPECT_EQ(station.calls.last(), QStringLiteral(u"酒水项|") + QString::number(slot) + QStringLiteral(u"|[01]BB(3)1"));
        EXPECT_EQ(server->bound_room(slot), 1);
        EXPECT_EQ(server->bound_room(2), 2);
        EXPECT_EQ(other->socket.state(), QAbstractSocket::ConnectedState);
    }
}

TEST_F(RoomServerTest, MergedMessagesGiveTwoCallsAndSplitOnesGiveOne)
{
    station.open = {5};
    Room *room = connect_room(1);
    // Two messages in one send give two entries and two ENTERs, in order.
    room->send("WINE_[05]BB(12)2WAITE[05]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return station.calls.size() == 2; }));
    EXPECT_EQ(station.calls, (QStringList{QStringLiteral(u"酒水项|1|[05]BB(12)2"), QStringLiteral(u"服务员|1|[05]AA()0")}));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room->received == "ENTERENTER"; }));

    station.calls.clear();
    // Without its quantity the order is incomplete, so even three quiet periods must not turn it
    // into a call; "13" then completes it with quantity 13.
    room->send("COCO_[05]DD(4)");
    QTest::qWait(RoomServer::quiet_ms * 3);  // the first half alone must not become a call
    EXPECT_TRUE(station.calls.isEmpty());
    room->send("13");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.calls.isEmpty(); }));
    EXPECT_EQ(station.calls, QStringList{QStringLiteral(u"饮料碟项|1|[05]DD(4)13")});
}

TEST_F(RoomServerTest, EndlessGarbageIsCappedAndTheConnectionStaysUsable)
{
    Room *room = connect_room(1);
    station.statuses.clear();
    // Four times the default cap of x is unrecognisable. The status line reports it, and after the
    // line has been quiet a real call on the same connection is still listed.
    room->send(QByteArray(4 * MessageSplitter::default_cap, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.statuses.isEmpty(); }));
    EXPECT_TRUE(station.statuses.last().contains(u"无法识别"));
    QTest::qWait(RoomServer::quiet_ms * 3);
    room->send("WAITE[03]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.calls.isEmpty(); }));
    EXPECT_EQ(station.calls.last(), QStringLiteral(u"服务员|1|[03]AA()0"));
}

TEST_F(RoomServerTest, AConnectionSpeaksForOneRoomFromItsAddress)
{
    // Room 6 is fixed to an address the client does not have, and room 7 to the loopback address
    // it does have.
    station.addresses[6] = QStringLiteral("10.9.8.7");
    station.addresses[7] = QStringLiteral("127.0.0.1");
    Room *room = connect_room(1);
    station.statuses.clear();
    room->send("WAITE[06]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.statuses.isEmpty(); }));
    // A message from the wrong source address is refused and leaves the connection unbound (-1).
    EXPECT_EQ(station.statuses.last(), QStringLiteral(u"包房6的消息不是来自10.9.8.7，已拒绝。"));
    EXPECT_EQ(server->bound_room(1), -1);

    room->send("WAITE[07]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return station.calls.size() == 1; }));
    // The first accepted call binds the connection to room 7, so a later message naming room 8 is
    // refused.
    EXPECT_EQ(server->bound_room(1), 7);
    room->send("WAITE[08]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return station.statuses.size() == 2; }));
    EXPECT_EQ(station.statuses.last(), QStringLiteral(u"连接1属于包房7，包房8的消息已拒绝。"));
    EXPECT_EQ(station.calls.size(), 1);

    station.addresses[7] = QStringLiteral("::ffff:127.0.0.1");  // one address in its other form
    room->send("WAITE[07]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return station.calls.size() == 2; }));

    // Addresses never known (the rooms table cannot be read): heard on what is known, and the
    // status line says the table cannot be read.
    station.addresses_known = false;
    // With no addresses known, the call is heard and the status line shows the handler's problem
    // text.
    room->send("WAITE[07]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return station.calls.size() == 3; }));
    EXPECT_EQ(station.statuses.last(), QStringLiteral("table unreadable"));
}

TEST_F(RoomServerTest, AnswersReachOnlyTheRoomThatCalled)
{
    Room *room = connect_room(1);
    room->send("WAITE[05]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room->received == "ENTER"; }));
    // answer sends "_WINE" to the connection now speaking for the room; rooms 6 and 0 have none,
    // so answering them fails.
    EXPECT_FALSE(server->answer(6));
    EXPECT_FALSE(server->answer(0));
    ASSERT_TRUE(server->answer(5));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room->received == "ENTER_WINE"; }));

    // The room goes; another one takes its slot: the old call's answer must fail.
    room->socket.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !server->connected(1); }));
    // After the room's connection has gone, answering the room fails, even once slot 1 belongs to
    // a connection that speaks for another room.
    EXPECT_FALSE(server->answer(5));
    Room *other = connect_room(1);
    other->send("WAITE[06]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return other->received == "ENTER"; }));
    EXPECT_FALSE(server->answer(5));
    EXPECT_EQ(other->received, "ENTER");
}

TEST_F(RoomServerTest, StoppingTellsEveryRoomAndFreesTheSlots)
{
    Room *a = connect_room(1);
    Room *b = connect_room(2);
    station.is_serving = false;
    // stop_all frees both slots before it returns, and each room receives "NWORK" before its
    // connection is closed.
    server->stop_all();
    EXPECT_FALSE(server->connected(1));
    EXPECT_FALSE(server->connected(2));
    EXPECT_TRUE(a->wait_closed());
    EXPECT_TRUE(b->wait_closed());
    EXPECT_EQ(a->received, "NWORK");
    EXPECT_EQ(b->received, "NWORK");
}

TEST_F(RoomServerTest, AConnectionWhileStoppedGetsNotWorkingAndIsClosed)
{
    station.is_serving = false;
    // While stopped, a newcomer gets "NWORK", its slot is freed once, and no status line is shown.
    QSignalSpy freed(server.get(), &RoomServer::slot_freed);
    rooms.push_back(std::make_unique<Room>(server->port()));
    Room *room = rooms.back().get();
    EXPECT_TRUE(room->wait_closed());
    EXPECT_EQ(room->received, "NWORK");
    EXPECT_EQ(freed.size(), 1);
    EXPECT_TRUE(station.statuses.isEmpty());

    station.is_serving = true;
    connect_room(1);
}

TEST_F(RoomServerTest, DataWhileStoppedWaitsUntilServingResumes)
{
    station.open = {5};
    Room *room = connect_room(1);
    station.is_serving = false;
    // While the station is not serving, the received order waits unhandled; resume handles it once
    // serving is back.
    room->send("WINE_[05]BB(12)2");
    QTest::qWait(RoomServer::quiet_ms * 3);
    EXPECT_TRUE(station.calls.isEmpty());
    station.is_serving = true;
    server->resume();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.calls.isEmpty(); }));
    EXPECT_EQ(station.calls, QStringList{QStringLiteral(u"酒水项|1|[05]BB(12)2")});
}

TEST_F(RoomServerTest, AMissingSoundFileStillListsAndReplies)
{
    // With the alert file missing, the observer sees an empty path, which stands for the system
    // alert, and the call is still listed and answered.
    station.wav_dir = QStringLiteral("/nonexistent");
    Room *room = connect_room(1);
    room->send("WAITE[05]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return room->received == "ENTER"; }));
    EXPECT_EQ(station.calls.size(), 1);
    EXPECT_EQ(sounds, QStringList{QString()});  // the system alert instead
}

namespace {

// Distinct loopback source addresses let one host act as a room's console and as a stranger.
const QHostAddress console_address(QStringLiteral("127.0.0.2"));
const QHostAddress intruder_address(QStringLiteral("127.0.0.3"));

}  // namespace

TEST_F(RoomServerTest, AnOpenRoomIsHeardOnlyFromTheAddressBoundAtItsOpening)
{
    station.open = {5};
    auto connect_from = [&](const QHostAddress &from) {
        rooms.push_back(std::make_unique<Room>(server->port(), from));
        Room *room = rooms.back().get();
        EXPECT_TRUE(room->wait_connected());
        return room;
    };
    Room *console = connect_from(console_address);
    console->send("WAITE[05]AA()0");  // the first address naming the open room is bound
    ASSERT_TRUE(QTest::qWaitFor([&]() { return console->received == "ENTER"; }));
    // TolerantConversion lets an IPv4-mapped form of the address compare equal.
    EXPECT_TRUE(server->bound_address(5).isEqual(console_address, QHostAddress::TolerantConversion));

    // Another address naming room 5: refused, shown once, nothing listed, the console untouched.
    Room *intruder = connect_from(intruder_address);
    station.statuses.clear();
    intruder->send("WINE_[05]BB(3)4");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !station.statuses.isEmpty(); }));
    EXPECT_EQ(station.statuses, QStringList{QStringLiteral(u"包房5的消息来自未知地址127.0.0.3，已拒绝（包房5只接受127.0.0.2）。")});
    // The intruder's later messages for room 5 are refused silently. Its waiter call for room 7, a
    // closed room without a binding, is heard in slot 2 after them.
    intruder->send("WAITE[05]AA()0");
    intruder->send("LINKE_05");
    intruder->send("WAITE[07]AA()0");  // a closed room without a binding: heard, after the refused ones
    ASSERT_TRUE(QTest::qWaitFor([&]() { return intruder->received == "ENTER"; }));
    EXPECT_EQ(station.statuses.size(), 1) << station.statuses.join(u'\n').toStdString();
    EXPECT_EQ(station.calls, (QStringList{QStringLiteral(u"服务员|1|[05]AA()0"), QStringLiteral(u"服务员|2|[07]AA()0")}));
    EXPECT_EQ(console->socket.state(), QAbstractSocket::ConnectedState);
    // The answer for room 5 still goes to the console's connection.
    ASSERT_TRUE(server->answer(5));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return console->received.endsWith("_WINE"); }));

    // The console starts again from its address: it takes the room over, and a call of the
    // old connection is answered on the new one.
    Room *again = connect_from(console_address);
    again->send("LINKE_05");
    // The new connection from the console's address takes room 5 over, the old one is closed, and
    // answer(5) then reaches the new connection.
    EXPECT_TRUE(console->wait_closed());
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server->current_slot(5) != 0; }));
    ASSERT_TRUE(server->answer(5));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return again->received == "_WINE"; }));

    // Closed, the room is heard from anywhere; opened again, it is bound to the connection then speaking for it.
    station.open.clear();
    // room_closed drops the binding, so a call for room 5 from the other address is heard; that
    // connection becomes the one speaking for the room, and the console's connection is closed.
    server->room_closed(5);
    Room *guest = connect_from(intruder_address);
    guest->send("WAITE[05]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return guest->received == "ENTER"; }));
    EXPECT_TRUE(again->wait_closed());  // the room's latest connection speaks for it
    station.open = {5};
    // room_opened binds the room to the address of the connection speaking for it at that moment,
    // the guest's, so the console is now refused.
    server->room_opened(5);
    EXPECT_TRUE(server->bound_address(5).isEqual(intruder_address, QHostAddress::TolerantConversion));
    Room *late = connect_from(console_address);
    late->send("WAITE[05]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return station.statuses.last().contains(u"未知地址127.0.0.2"); }));
    EXPECT_EQ(guest->socket.state(), QAbstractSocket::ConnectedState);

    // A room opened with no console linked binds the first address that names it after the opening.
    station.open = {5, 6};
    // With no connection speaking for room 6, opening it leaves the address unbound until the
    // first call that names it.
    server->room_opened(6);
    EXPECT_TRUE(server->bound_address(6).isNull());
    Room *six = connect_from(console_address);
    six->send("WAITE[06]AA()0");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return six->received == "ENTER"; }));
    EXPECT_TRUE(server->bound_address(6).isEqual(console_address, QHostAddress::TolerantConversion));
}

TEST_F(RoomServerTest, AFloodOfSilentConnectionsNeverKeepsARoomsOwnConsoleOut)
{
    start(4);
    station.rooms = 4;
    station.open = {2};
    // Room 3 has a fixed address, and room 2 is bound just below to the console's address by its
    // first call.
    station.addresses[3] = QStringLiteral("127.0.0.3");  // room 3's fixed address
    server->set_idle_grace(600000);  // the silent ones never time out during the test
    {
        Room first(server->port(), console_address);
        ASSERT_TRUE(first.wait_connected());
        first.send("WAITE[02]AA()0");  // binds room 2 to its console's address
        ASSERT_TRUE(QTest::qWaitFor([&]() { return first.received == "ENTER"; }));
        first.send("CLOSE");
        ASSERT_TRUE(first.wait_closed());
    }

    // 200 silent connections from one address keep all four slots and the held queue full. The
    // wait needs the held count at max_held and more than 200 reopenings reported by the flood.
    Flood flood(server->port(), QHostAddress(QStringLiteral("127.0.0.9")), 200);
    ASSERT_TRUE(QTest::qWaitFor([&]() {
        return server->held_count() == RoomServer::max_held && flood.reopened() > 200;
    }, 30000));
    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE(server->connected(k));

    struct Attempt { QHostAddress from; QByteArray message; };
    const Attempt attempts[] = {
        {console_address, "WAITE[02]AA()0"},
        {QHostAddress(QStringLiteral("127.0.0.3")), "WAITE[03]AA()0"},
    };
    for (const Attempt &a : attempts) {
        // Under that load, each of 26 rounds from room 2's bound console and from room 3's fixed
        // address must still get ENTER within 10 s before closing again.
        for (int round = 0; round < 26; ++round) {
            SCOPED_TRACE(a.message.toStdString() + " round " + std::to_string(round));
            Room room(server->port(), a.from);
            ASSERT_TRUE(room.wait_connected());
            room.send(a.message);
            ASSERT_TRUE(QTest::qWaitFor([&]() { return room.received == "ENTER"; }, 10000));
            room.send("CLOSE");
            ASSERT_TRUE(room.wait_closed());
        }
    }
}
