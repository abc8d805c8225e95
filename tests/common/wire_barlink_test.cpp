/*
 * Checks the room side of the bar link: ReplySplitter cutting the station's byte stream into
 * replies, the mapping of reply words to Reply values and texts, the builders of waiter calls and
 * orders, and BarLink's connect, send, stop and failure paths. The BarLink tests run either a real
 * RoomServer with a stub Station or, when exact bytes must be written, a bare QTcpServer. They
 * spin the Qt event loop through wait_for until a lambda or a QSignalSpy has collected the
 * expected signals. Each test owns its server, link and spies, so no state passes between tests.
 */
#include "wire/barlink.h"

#include "wire/roomserver.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ktv::wire;

namespace {

// Feeds the chunks one by one into a fresh splitter with the default cap and gathers the complete
// replies after each feed, so a reply spread over several chunks appears once its last byte
// arrives; when left is given, it receives the count of bytes still held at the end.
QList<QByteArray> split(const QList<QByteArray> &chunks, qsizetype *left = nullptr)
{
    ReplySplitter splitter;
    QList<QByteArray> out;
    for (const QByteArray &chunk : chunks) {
        // feed returns false when it drops bytes to stay within its cap, as the two-byte splitter
        // further down shows; none of these chunks comes near the default cap.
        EXPECT_TRUE(splitter.feed(chunk));
        out += splitter.take_complete();
    }
    if (left)
        *left = splitter.buffered();
    return out;
}

}  // namespace

TEST(ReplySplitter, CutsTheStationsBytesIntoReplies)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> chunks;
        QList<QByteArray> messages;
        // Bytes still held after the last chunk, e.g. 2 for "xyzEN": "EN" may still become
        // "ENTER", while "xyz" can begin no reply and leaves at once.
        qsizetype left;
    } cases[] = {
        {"one reply per read", {"ENTER", "_WINE"}, {"ENTER", "_WINE"}, 0},
        {"two replies in one read", {"ENTER_WAIT"}, {"ENTER", "_WAIT"}, 0},
        {"one reply over two reads", {"EN", "TER"}, {"ENTER"}, 0},
        {"one reply byte by byte", {"N", "W", "O", "R", "K"}, {"NWORK"}, 0},
        {"a reply and the start of the next", {"ENTERNW", "ORK"}, {"ENTER", "NWORK"}, 0},
        {"unknown bytes before a reply", {"HELLOENTER"}, {"HELLO", "ENTER"}, 0},
        {"unknown bytes wait while they may begin a reply", {"xyzEN"}, {"xyz"}, 2},
        {"lower case is no reply", {"enter"}, {"enter"}, 0},
        {"unknown bytes alone", {"??"}, {"??"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 makes the check fail if split never writes the count.
        qsizetype left = -1;
        EXPECT_EQ(split(c.chunks, &left), c.messages);
        EXPECT_EQ(left, c.left);
    }
}

TEST(ReplySplitter, RepliesAreKnownInExactCaseOnly)
{
    // reply_of matches the whole five-byte word in exact case, so a lower-case word and a word
    // with a byte appended both map to Other.
    EXPECT_EQ(reply_of("ENTER"), Reply::Enter);
    EXPECT_EQ(reply_of("_WINE"), Reply::Answered);
    EXPECT_EQ(reply_of("_WAIT"), Reply::Wait);
    EXPECT_EQ(reply_of("NWORK"), Reply::NotWorking);
    EXPECT_EQ(reply_of("nwork"), Reply::Other);
    EXPECT_EQ(reply_of("ENTERX"), Reply::Other);
    EXPECT_EQ(reply_message(Reply::Enter), QStringLiteral("信息发送成功！"));
    EXPECT_EQ(reply_message(Reply::Wait), QStringLiteral("服务员马上为您服务!"));
    // reply_message gives no text for an answered call.
    EXPECT_TRUE(reply_message(Reply::Answered).isEmpty());
}

TEST(ReplySplitter, ALongReadKeepsEveryReply)
{
    // Replies pile up while the console is busy; one read then brings more than the cap.
    QByteArray backlog;
    QList<QByteArray> expected;
    // 300 five-byte words make 1500 bytes in one feed, with every third word "_WINE"; the trailing
    // "NWO" is the start of a reply still in flight.
    for (int i = 0; i < 300; ++i) {
        const QByteArray word = i % 3 == 0 ? "_WINE" : "ENTER";
        backlog += word;
        expected.append(word);
    }
    backlog += "NWO";
    ReplySplitter splitter;
    // feed still succeeds because the complete replies are cut out of the read, leaving only the
    // unfinished tail to count against the cap.
    EXPECT_TRUE(splitter.feed(backlog));
    EXPECT_EQ(splitter.take_complete(), expected);
    // Only the three bytes of "NWO" stay held, and "RK" completes them.
    EXPECT_EQ(splitter.buffered(), 3);
    EXPECT_TRUE(splitter.feed("RK"));
    EXPECT_EQ(splitter.take_complete(), QList<QByteArray>{"NWORK"});
}

TEST(ReplySplitter, EndlessGarbageIsDropped)
{
    // Bytes that begin no reply come out as unknown messages; nothing piles up, and a
    // reply after them is still heard, also when garbage and reply come in one read.
    ReplySplitter splitter(16);
    // With a 16-byte cap, "ENT" is held as a possible start of "ENTER".
    EXPECT_TRUE(splitter.feed("ENT"));
    // The x after "ENT" shows that no reply was starting. The held bytes and all 2000 x therefore
    // leave together as one unknown message, and the "ENTER" at the end of the same read is still
    // cut out: two messages, with nothing left held.
    EXPECT_TRUE(splitter.feed(QByteArray(2000, 'x') + "ENTER"));
    const QList<QByteArray> out = splitter.take_complete();
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(reply_of(out[0]), Reply::Other);
    EXPECT_EQ(out[1], "ENTER");
    EXPECT_EQ(splitter.buffered(), 0);

    // A cap below a word's length drops the remainder's oldest bytes and says so.
    ReplySplitter tiny(2);
    // A cap of 2 is below the length of "ENT", which could still begin "ENTER", so the oldest byte
    // is dropped, feed reports the drop with false, and at most two bytes stay.
    EXPECT_FALSE(tiny.feed("ENT"));
    EXPECT_LE(tiny.buffered(), 2);
    // The leftover bytes do not stop "_WINE" from being heard as the last message of the next
    // read.
    EXPECT_TRUE(tiny.feed("_WINE"));
    EXPECT_EQ(tiny.take_complete().last(), "_WINE");
}

TEST(RoomMessages, WaiterCallAndOrdersCarryRoomCodeItemAndQuantity)
{
    // A waiter call names only the room: its item is empty and its quantity is 0.
    EXPECT_EQ(waiter_call(QStringLiteral("05")), QByteArray("WAITE[05]AA()0"));
    // Each catalogue table name maps to a command prefix and a two-letter code. The message is
    // prefix, [room], code, (item), quantity, so "wine" with room "12", item 7 and quantity 3
    // gives "WINE_[12]BB(7)3".
    struct Case
    {
        const char *table;
        QByteArray expected;
    } cases[] = {
        {"wine", "WINE_[12]BB(7)3"},
        {"disc", "DISC_[12]CC(7)3"},
        {"cafe", "CAFE_[12]EE(7)3"},
        {"coco", "COCO_[12]DD(7)3"},
    };
    for (const Case &c : cases) {
        Category category;
        ASSERT_TRUE(category_of_table(QString::fromLatin1(c.table), &category)) << c.table;
        const QByteArray message = order_message(category, QStringLiteral("12"), 7, 3);
        EXPECT_EQ(message, c.expected);
        // The station reads what the room writes.
        const RoomMessage parsed = parse_message(message);
        EXPECT_TRUE(parsed.well_formed) << c.table;
        EXPECT_EQ(parsed.room, 12);
    }
    // Table names match only in exact lower case. Unknown and upper-case names fail, and these
    // failing calls accept a null output pointer.
    EXPECT_FALSE(category_of_table(QStringLiteral("boxx"), nullptr));
    EXPECT_FALSE(category_of_table(QStringLiteral("WINE"), nullptr));
}

namespace {

/** A station of open rooms that lists calls. */
struct Station : RoomHandler
{
    // Set to false so that the server treats the bar as stopped.
    bool is_serving = true;
    QStringList calls;

    bool serving() const override { return is_serving; }
    // Twenty rooms, all of them open and each with an empty address, so every call the server
    // parses is accepted and listed.
    int room_count() const override { return 20; }
    bool room_open(int) const override { return true; }
    std::optional<QString> room_address(int) override { return QString(); }
    QString alert_sound(Command) const override { return QString(); }
    // Records the entry text the server built for the call and reports the call as taken.
    bool call_arrived(const Call &call) override { calls.append(call.entry); return true; }
    void show_status(const QString &) override {}
};

bool wait_for(const std::function<bool()> &done)
{
    // Spins the event loop until done returns true, for at most 5000 ms, and returns false on
    // time-out.
    return QTest::qWaitFor(done, 5000);
}

}  // namespace

TEST(BarLink, CallsTheStationAndHearsItsReplies)
{
    Station station;
    // Four slots; port 0 lets the system choose a free port, which port() reads back.
    RoomServer server(&station, 4);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    BarLink link;
    QList<Reply> replies;
    QObject::connect(&link, &BarLink::reply_received, [&](Reply r) { replies.append(r); });
    QSignalSpy stopped(&link, &BarLink::bar_stopped);
    // slot_taken fires once for each connection given a slot, so its count tells how many
    // connections the server accepted.
    QSignalSpy taken(&server, &RoomServer::slot_taken);

    ASSERT_TRUE(link.open(QStringLiteral("127.0.0.1"), server.port()));
    ASSERT_TRUE(wait_for([&] { return link.connected() && taken.size() == 1; }));
    EXPECT_EQ(link.state(), BarLink::Connected);
    // Opening again while connected makes no new connection.
    EXPECT_TRUE(link.open(QStringLiteral("127.0.0.1"), server.port()));
    QTest::qWait(50);
    EXPECT_EQ(taken.size(), 1);

    // The server lists the call under slot 1 with its payload and answers "ENTER", which the link
    // turns into Reply::Enter.
    ASSERT_TRUE(link.send(waiter_call(QStringLiteral("05"))));
    ASSERT_TRUE(wait_for([&] { return replies.size() == 1; }));
    EXPECT_EQ(replies.at(0), Reply::Enter);
    EXPECT_EQ(station.calls, QStringList{QStringLiteral("服务员|1|[05]AA()0")});

    // The bar stops serving: the link answers, closes and is ready to connect again.
    server.stop_all();
    ASSERT_TRUE(wait_for([&] { return stopped.size() == 1; }));
    EXPECT_EQ(replies.last(), Reply::NotWorking);
    EXPECT_EQ(link.state(), BarLink::Closed);
    EXPECT_FALSE(link.send("WAITE[05]AA()0"));
    // Slot 1 must be free on the server side before reconnecting; the new connection then counts
    // as a second slot_taken.
    ASSERT_TRUE(wait_for([&] { return !server.connected(1); }));
    ASSERT_TRUE(link.open(QStringLiteral("127.0.0.1"), server.port()));
    ASSERT_TRUE(wait_for([&] { return link.connected() && taken.size() == 2; }));
}

TEST(BarLink, ConnectingWhileTheStationIsStoppedEndsInNotWorking)
{
    Station station;
    // A server whose station is not serving answers a newcomer with "NWORK" and closes it, and the
    // link reports this as bar_stopped.
    station.is_serving = false;
    RoomServer server(&station, 4);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    BarLink link;
    QSignalSpy stopped(&link, &BarLink::bar_stopped);
    ASSERT_TRUE(link.open(QStringLiteral("127.0.0.1"), server.port()));
    ASSERT_TRUE(wait_for([&] { return stopped.size() == 1; }));
    EXPECT_EQ(link.state(), BarLink::Closed);
}

TEST(BarLink, MergedAndSplitRepliesFromABareServer)
{
    // A bare server lets the test write exact bytes with chosen splits; nothing here answers the
    // link on its own.
    QTcpServer bare;
    ASSERT_TRUE(bare.listen(QHostAddress::LocalHost, 0));
    BarLink link;
    QList<Reply> heard;
    QObject::connect(&link, &BarLink::reply_received, [&](Reply r) { heard.append(r); });
    QSignalSpy stopped(&link, &BarLink::bar_stopped);
    ASSERT_TRUE(link.open(QStringLiteral("127.0.0.1"), bare.serverPort()));
    ASSERT_TRUE(wait_for([&] { return bare.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(bare.nextPendingConnection());
    ASSERT_TRUE(wait_for([&] { return link.connected(); }));

    peer->write("ENTER_WAIT");  // two replies in one send
    peer->flush();
    ASSERT_TRUE(wait_for([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (QList<Reply>{Reply::Enter, Reply::Wait}));

    // After "_WA" alone nothing is reported, because the splitter holds those bytes until "IT"
    // completes "_WAIT".
    peer->write("_WA");  // one reply over two sends
    peer->flush();
    QTest::qWait(50);
    EXPECT_EQ(heard.size(), 2);
    peer->write("IT");
    peer->flush();
    ASSERT_TRUE(wait_for([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard.last(), Reply::Wait);

    // "NWORK" is answered with "CLOSE" and closes the link; what followed it is not read.
    peer->write("NWORKENTER");
    peer->flush();
    ASSERT_TRUE(wait_for([&] { return stopped.size() == 1; }));
    // Four replies in all (two, then one, then NotWorking); the ENTER sent behind NWORK is never
    // reported.
    EXPECT_EQ(heard.size(), 4);
    EXPECT_EQ(heard.last(), Reply::NotWorking);
    QByteArray answer;
    // The link's answer may arrive in pieces, so reads accumulate until exactly "CLOSE" is seen;
    // the link then drops the connection.
    ASSERT_TRUE(wait_for([&] {
        answer += peer->readAll();
        return answer == "CLOSE";
    })) << answer.constData();
    EXPECT_TRUE(wait_for([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
}

TEST(BarLink, AnEmptyHostFailsAtOnceAndARefusedOneLater)
{
    BarLink link;
    QSignalSpy failed(&link, &BarLink::connect_failed);
    // An empty or blank host fails at once with false, without any connection attempt, and the
    // link stays Closed.
    EXPECT_FALSE(link.open(QString()));
    EXPECT_FALSE(link.open(QStringLiteral("   ")));
    EXPECT_EQ(link.state(), BarLink::Closed);
    EXPECT_FALSE(link.send("WAITE[05]AA()0"));

    // A port nobody listens on: the attempt starts, then fails.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    ASSERT_TRUE(link.open(QStringLiteral("127.0.0.1"), port));
    ASSERT_TRUE(wait_for([&] { return failed.size() == 1; }));
    EXPECT_EQ(link.state(), BarLink::Closed);
}
