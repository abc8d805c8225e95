// The talk between a room console and the bar beyond calls: the hello, notices and
// bills, framed and split; the console's link kept up with its growing pause.

#include "wire/barlink.h"
#include "wire/bartalk.h"
#include "wire/message.h"
#include "wire/roombill.h"
#include "wire/roomserver.h"

#include "text/gbk.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ktv;
using namespace ktv::wire;

namespace {

// Feeds the chunks in order to one fresh ReplySplitter and expects each feed to be accepted. It
// collects whatever messages are complete after every feed, so a frame split across chunks comes
// out once, when its last byte arrives. If asked, it reports how many bytes were still buffered at
// the end.
QList<QByteArray> split(const QList<QByteArray> &chunks, qsizetype *left = nullptr)
{
    ReplySplitter splitter;
    QList<QByteArray> out;
    for (const QByteArray &chunk : chunks) {
        EXPECT_TRUE(splitter.feed(chunk));
        out += splitter.take_complete();
    }
    if (left)
        *left = splitter.buffered();
    return out;
}

// Runs the Qt event loop until the predicate holds or the time runs out (5000 ms by default), and
// says whether it held. Socket and timer signals only fire while this loop runs.
bool wait_for(const std::function<bool()> &done, int ms = 5000)
{
    return QTest::qWaitFor(done, ms);
}

// Builds a bill line from UTF-16 text, a quantity, and an amount in whole money units.
billing::BillItem item(const char16_t *name, qint64 quantity, qint64 amount)
{
    return {QString::fromUtf16(name), quantity, Money::from_whole(amount)};
}

}  // namespace

TEST(ReplySplitter, FramesAreTakenWholeByTheirStatedLength)
{
    const QByteArray note = note_frame(QStringLiteral(u"本店将于30分钟后打烊"));
    const QByteArray tricky = note_frame(QStringLiteral("ENTER NWORK _WINE"));  // words inside a text
    struct Case
    {
        const char *name;
        QList<QByteArray> chunks;
        QList<QByteArray> messages;
        // Bytes the splitter should still hold after the last chunk.
        qsizetype left;
    } cases[] = {
        {"a notice alone", {note}, {note}, 0},
        {"reply words inside a notice stay text", {tricky + "ENTER"}, {tricky, "ENTER"}, 0},
        {"a notice between replies", {"ENTER" + note + "_WINE"}, {"ENTER", note, "_WINE"}, 0},
        {"split inside the header", {"NOTE_00", "03abc"}, {"NOTE_0003abc"}, 0},
        {"split inside the text", {"NOTE_0005ab", "cdeENTER"}, {"NOTE_0005abcde", "ENTER"}, 0},
        {"the text waits for its stated length", {"NOTE_0005abc"}, {}, 12},
        {"an empty bill", {"BILL_0000ENTER"}, {"BILL_0000", "ENTER"}, 0},
        {"a bill", {"BILL_0009CLOSED 5\n"}, {"BILL_0009CLOSED 5\n"}, 0},
        {"a bad length field is junk", {"NOTE_00x5ENTER"}, {"NOTE_00x5", "ENTER"}, 0},
        {"a notice of no text is junk", {"NOTE_0000ENTER"}, {"NOTE_0000", "ENTER"}, 0},
        {"a notice above 1000 bytes is junk", {"NOTE_1001ENTER"}, {"NOTE_1001", "ENTER"}, 0},
        {"a frame word in lower case is junk", {"note_0001aENTER"}, {"note_0001a", "ENTER"}, 0},
        {"junk waits while it may begin a frame", {"xyNOT"}, {"xy"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at -1, a value no buffered count can take, so the check proves split wrote it.
        qsizetype left = -1;
        EXPECT_EQ(split(c.chunks, &left), c.messages);
        EXPECT_EQ(left, c.left);
    }
    // reply_of classifies a single whole frame, and frame_body strips its nine-byte header.
    EXPECT_EQ(reply_of(note), Reply::Note);
    EXPECT_EQ(reply_of("BILL_0000"), Reply::Bill);
    // The header promises 5 bytes but only 3 follow, so this is not a notice.
    EXPECT_EQ(reply_of("NOTE_0005abc"), Reply::Other);  // shorter than it says
    EXPECT_EQ(gbk::to_unicode(frame_body(note)), QStringLiteral(u"本店将于30分钟后打烊"));
}

TEST(ReplySplitter, TheLongestBillFitsAndABurstKeepsEveryFrame)
{
    // The largest bill body yields a frame of exactly max_frame_length, and one more byte of body
    // yields no frame at all.
    const QByteArray longest = bill_frame(QByteArray(max_bill_bytes, 'a'));
    ASSERT_EQ(longest.size(), max_frame_length);
    EXPECT_TRUE(bill_frame(QByteArray(max_bill_bytes + 1, 'a')).isEmpty());
    ReplySplitter splitter;
    QByteArray burst;
    QList<QByteArray> expected;
    // Builds 40 frames: even i gives a short notice and odd i gives the longest bill. Each frame
    // is followed by an ENTER reply.
    for (int i = 0; i < 40; ++i) {
        const QByteArray frame = i % 2 ? longest : note_frame(QStringLiteral("notice %1").arg(i));
        burst += frame + "ENTER";
        expected << frame << "ENTER";
    }
    QList<QByteArray> got;
    // Feeding 777-byte slices puts the cuts at arbitrary points inside headers and bodies. The
    // last slice takes only what is left. The buffer must never pass default_cap, even when a
    // longest bill is held partly.
    for (qsizetype pos = 0; pos < burst.size(); pos += 777) {
        EXPECT_TRUE(splitter.feed(QByteArrayView(burst).sliced(pos, qMin<qsizetype>(777, burst.size() - pos))));
        EXPECT_LE(splitter.buffered(), ReplySplitter::default_cap);
        got += splitter.take_complete();
    }
    EXPECT_EQ(got, expected);
}

TEST(Notices, ANoticeIsCutToWholeCharactersWithinItsBound)
{
    // 600 characters are 1200 bytes in GBK, over the 1000-byte bound, so 500 characters (1000
    // bytes) are kept.
    const QString long_text = QString(600, QChar(u'店'));  // two bytes each in GBK
    const QByteArray frame = note_frame(long_text);
    EXPECT_EQ(frame.left(9), QByteArray("NOTE_1000"));
    EXPECT_EQ(gbk::to_unicode(frame_body(frame)), QString(500, QChar(u'店')));
    // With a leading one-byte 'a', the next whole character would reach 1001 bytes. The cut stops
    // at 'a' plus 499 two-byte characters, which is 999 bytes, instead of splitting a character.
    const QByteArray odd = note_frame(u'a' + long_text);
    EXPECT_EQ(odd.left(9), QByteArray("NOTE_0999"));  // the 500th character would make 1001
    // Empty text gives no frame, which fits the splitter treating a zero-length notice as junk.
    EXPECT_TRUE(note_frame(QString()).isEmpty());
}

TEST(RoomBills, ABodyReadsBackAsTheBillItWasMadeOf)
{
    RoomBill open;
    open.state = RoomBill::State::Open;
    open.room = 5;
    open.bill.items = {item(u"燕京啤酒", 2, 24), item(u"果盘\t大", 1, 30), item(u"折扣", -1, -5)};
    open.bill.total = Money::from_whole(49);
    // The body is a state and room line, then one name, quantity, amount line per item with tab
    // separators and four decimals, then a TOTAL line. The tab inside the second item's name comes
    // out as a space, so it cannot add a field.
    const QByteArray body = bill_body(open);
    EXPECT_EQ(gbk::to_unicode(body),
              QStringLiteral(u"OPEN 5\n燕京啤酒\t2\t24.0000\n果盘 大\t1\t30.0000\n折扣\t-1\t-5.0000\nTOTAL\t49.0000\n"));
    const std::optional<RoomBill> back = parse_bill_body(body);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->room, 5);
    EXPECT_EQ(back->bill.total, open.bill.total);
    // The console's lines for a parsed bill match the shared billing layout under the caption for
    // room 5.
    EXPECT_EQ(room_bill_lines(*back),
              billing::bill_lines(billing::bill_caption(5), parse_bill_body(body)->bill));
    EXPECT_EQ(room_bill_lines(*back).last(), QStringLiteral(u"总计金额：  49"));

    // Closed and Unreadable bodies carry only the state and the room, and both must parse back.
    for (const RoomBill::State state : {RoomBill::State::Closed, RoomBill::State::Unreadable}) {
        RoomBill other;
        other.state = state;
        other.room = 12;
        const std::optional<RoomBill> read = parse_bill_body(bill_body(other));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->state, state);
        EXPECT_EQ(read->room, 12);
    }

    // A bill too long for a frame keeps its total and says how many lines it left out.
    RoomBill huge = open;
    // 2000 items cannot fit into max_bill_bytes. The body keeps as many lines as fit and records
    // how many it dropped, so kept plus omitted equals 2000. The total still covers every item.
    huge.bill.items.clear();
    for (int i = 0; i < 2000; ++i)
        huge.bill.items.append(item(u"燕京啤酒", 1, 12));
    huge.bill.total = Money::from_whole(24000);
    const QByteArray cut = bill_body(huge);
    EXPECT_LE(cut.size(), max_bill_bytes);
    const std::optional<RoomBill> read = parse_bill_body(cut);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bill.items.size() + read->omitted, 2000);
    EXPECT_GT(read->omitted, 0);
    EXPECT_EQ(read->bill.total, Money::from_whole(24000));
    EXPECT_TRUE(room_bill_lines(*read).contains(QStringLiteral(u"……另有%1项").arg(read->omitted)));

    // Rejected bodies include: an empty body, a first line with no newline, a body with no TOTAL,
    // a room that is not a number, an item of two fields, a quantity that is not a number, a
    // closed bill carrying a total, an unknown state word, and an amount with five decimals.
    for (const char *bad : {"", "OPEN 5", "OPEN 5\n", "OPEN x\nTOTAL\t1\n", "OPEN 5\na\t1\nTOTAL\t1\n",
                            "OPEN 5\na\tb\t1\nTOTAL\t1\n", "CLOSED 5\nTOTAL\t1\n", "SHUT 5\n", "OPEN 5\nTOTAL\t1.00001\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_bill_body(QByteArray(bad)));
    }
}

namespace {

/** A station of three rooms: room 1 open with a bill, the others closed. */
struct Station : RoomHandler
{
    // Cleared and set again by the reconnect test to make the station refuse and then accept
    // consoles.
    bool is_serving = true;
    // Entries of the calls the server passed on. Tests use it to prove that hellos and bill
    // requests are not calls.
    QStringList calls;
    QStringList statuses;

    bool serving() const override { return is_serving; }
    int room_count() const override { return 3; }
    bool room_open(int room) const override { return room == 1; }
    std::optional<QString> room_address(int) override { return QString(); }
    QString alert_sound(Command) const override { return QString(); }
    // Records every call and accepts it.
    bool call_arrived(const Call &call) override
    {
        calls.append(call.entry);
        return true;
    }
    void show_status(const QString &text) override { statuses.append(text); }
    RoomBill room_bill(int room) override
    {
        RoomBill bill;
        bill.room = room;
        if (room == 1) {
            bill.state = RoomBill::State::Open;
            bill.bill.items = {item(u"燕京啤酒", 2, 24)};
            bill.bill.total = Money::from_whole(24);
        }
        return bill;
    }
};

}  // namespace

TEST(BarTalk, TheHelloGoesFirstAndNoticesAndBillsReachTheConsole)
{
    Station station;
    RoomServer server(&station, 3);
    // Port 0 lets the system pick a free port, which server.port() then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    BarLink link;
    BarTalk talk(&link);
    QSignalSpy notices(&talk, &BarTalk::notice_changed);
    talk.start(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("01"));
    // Waiting for both capability flags on slot 1 means the hello has arrived and been read. Slot
    // 1 is then bound to room 1 from the room text "01".
    ASSERT_TRUE(wait_for([&] { return server.understands(1) == (understands_notes | understands_bills); }));
    EXPECT_EQ(server.bound_room(1), 1);
    // announcing_slot gives the slot whose console announced the flag for that room, and 0 when
    // none did.
    EXPECT_EQ(server.announcing_slot(1, understands_notes), 1);
    EXPECT_EQ(server.announcing_slot(2, understands_notes), 0);
    EXPECT_TRUE(station.calls.isEmpty());  // a hello is no call

    EXPECT_TRUE(server.send_note(1, QStringLiteral(u"欢迎光临")));
    // Room 2 has no console connected, so nothing is sent and false comes back.
    EXPECT_FALSE(server.send_note(2, QStringLiteral(u"欢迎光临")));  // no console of room 2
    ASSERT_TRUE(wait_for([&] { return notices.size() == 1; }));
    EXPECT_EQ(talk.notice(), QStringLiteral(u"欢迎光临"));
    // A new notice replaces the old; its time fits its length.
    EXPECT_TRUE(server.send_note(1, QStringLiteral(u"本店将于30分钟后打烊")));
    ASSERT_TRUE(wait_for([&] { return notices.size() == 2; }));
    EXPECT_EQ(talk.notice(), QStringLiteral(u"本店将于30分钟后打烊"));
    // A notice's display time grows with its length; at 1000 characters it is 30000 ms.
    EXPECT_LT(BarTalk::notice_ms(QStringLiteral("ok")), BarTalk::notice_ms(QString(40, u'x')));
    EXPECT_EQ(BarTalk::notice_ms(QString(1000, u'x')), 30000);
    talk.clear_notice();
    // Clearing emits notice_changed with an empty string.
    EXPECT_EQ(notices.last().at(0).toString(), QString());

    // The bill asked over the link.
    talk.request_bill();
    // The state turns to Waiting at once, before any byte comes back. It changes to Shown only
    // when the bill frame for room 1 arrives.
    EXPECT_EQ(talk.bill_state(), BarTalk::BillState::Waiting);
    ASSERT_TRUE(wait_for([&] { return talk.bill_state() == BarTalk::BillState::Shown; }));
    EXPECT_EQ(talk.bill_lines(), billing::bill_lines(billing::bill_caption(1), station.room_bill(1).bill));

    // The drink menu's calls still work on the same connection.
    QList<Reply> replies;
    // Calls share the notice and bill connection. The ENTER reply shows the call got through, and
    // the capability flags are still as the hello set them.
    QObject::connect(&link, &BarLink::reply_received, [&](Reply r) { replies.append(r); });
    ASSERT_TRUE(link.send(waiter_call(QStringLiteral("01"))));
    ASSERT_TRUE(wait_for([&] { return replies.contains(Reply::Enter); }));
    EXPECT_EQ(station.calls.size(), 1);
    EXPECT_EQ(server.understands(1), understands_notes | understands_bills);
}

TEST(BarTalk, AClosedRoomsBillAndABarThatDoesNotAnswerSaySo)
{
    Station station;
    RoomServer server(&station, 3);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    BarLink link;
    BarTalk talk(&link);
    // Room 02 is not open, so its bill comes back Closed and shows a single line of text.
    talk.start(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("02"));
    ASSERT_TRUE(wait_for([&] { return server.understands(1) != 0; }));
    talk.request_bill();
    ASSERT_TRUE(wait_for([&] { return talk.bill_state() == BarTalk::BillState::Closed; }));
    EXPECT_EQ(talk.bill_lines(), QStringList{QStringLiteral(u"包房尚未开房，没有消费记录")});

    // A bar that accepts but never answers: the request ends in its short text.
    QTcpServer mute;
    // The listening socket completes connections but nothing ever writes. The bill request can
    // only end by the console's own timeout, within the 5 s wait.
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    BarLink mute_link;
    BarTalk mute_talk(&mute_link);
    mute_talk.start(QStringLiteral("127.0.0.1"), mute.serverPort(), QStringLiteral("02"));
    ASSERT_TRUE(wait_for([&] { return mute_link.connected(); }));
    mute_talk.request_bill();
    ASSERT_TRUE(wait_for([&] { return mute_talk.bill_state() != BarTalk::BillState::Waiting; }));
    EXPECT_EQ(mute_talk.bill_state(), BarTalk::BillState::NoAnswer);
    EXPECT_EQ(mute_talk.bill_lines(), QStringList{QStringLiteral(u"吧台没有回答，请稍后再试")});
}

TEST(BarTalk, TheLinkComesBackAfterTheBarStoppedWithAGrowingPauseAndNeverTwice)
{
    Station station;
    RoomServer server(&station, 3);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QSignalSpy taken(&server, &RoomServer::slot_taken);
    BarLink link;
    BarTalk talk(&link);
    QSignalSpy ups(&talk, &BarTalk::link_changed);
    talk.start(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("01"));
    ASSERT_TRUE(wait_for([&] { return server.understands(1) != 0; }));
    // A fresh, successful link starts at the shortest pause.
    EXPECT_EQ(talk.next_pause_ms(), BarTalk::first_pause_ms);

    // The bar stops: the console hears NWORK, and tries again after a pause that grows
    // while the bar stays stopped.
    station.is_serving = false;
    server.stop_all();
    // With serving off, the console is refused and schedules a retry at twice the first pause. A
    // failed retry while the bar is still stopped doubles the pause again.
    ASSERT_TRUE(wait_for([&] { return talk.retry_pending(); }));
    EXPECT_EQ(talk.next_pause_ms(), 2 * BarTalk::first_pause_ms);
    ASSERT_TRUE(wait_for([&] { return talk.next_pause_ms() == 4 * BarTalk::first_pause_ms; }));

    // Serving again: the console is back with its hello, on one connection.
    station.is_serving = true;
    // The return can take several paused retries, so the wait is 15 s. The console may land on
    // slot 1 or slot 2, and exactly one slot may be taken.
    ASSERT_TRUE(wait_for([&] { return server.understands(1) != 0 || server.understands(2) != 0; }, 15000));
    const int connected_slots = int(server.connected(1)) + int(server.connected(2)) + int(server.connected(3));
    EXPECT_EQ(connected_slots, 1);
    // Asking for a connection while one is up makes none.
    talk.connect_now();
    link.open(QStringLiteral("127.0.0.1"), server.port());
    // Waits 100 ms so any extra connection would have time to show up before the count.
    QTest::qWait(100);
    EXPECT_EQ(int(server.connected(1)) + int(server.connected(2)) + int(server.connected(3)), 1);

    // A bar that is away: the pause doubles up to its longest.
    server.release_all();
    // Listening and then closing frees a port nobody serves, so every connect to it is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 nobody = probe.serverPort();
    probe.close();
    BarLink away_link;
    BarTalk away(&away_link);
    away.start(QStringLiteral("127.0.0.1"), nobody, QStringLiteral("01"));
    ASSERT_TRUE(wait_for([&] { return away.retry_pending(); }));
    EXPECT_EQ(away.next_pause_ms(), 2 * BarTalk::first_pause_ms);
    // Each connect_now clears the pending retry and tries at once. Each failure doubles the pause
    // again, so after six failures the pause has reached its ceiling.
    for (int k = 0; k < 6; ++k) {
        away.connect_now();  // the drink menu opened: an attempt at once, which fails again
        EXPECT_FALSE(away.retry_pending());
        ASSERT_TRUE(wait_for([&] { return away.retry_pending(); }));
    }
    EXPECT_EQ(away.next_pause_ms(), BarTalk::longest_pause_ms);
}

TEST(BarTalk, TheStationSendsOnlyWhatAHelloAnnounced)
{
    Station station;
    RoomServer server(&station, 3);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    struct Peer
    {
        const char *name;
        // Empty for a console that sends no hello.
        QByteArray first;       // what the peer sends first
        bool hears_bill;
        bool hears_note;
    } peers[] = {
        {"an older console without a hello", "", false, false},
        {"a hello of notices only", "HELLO[02](NOTE)", false, true},
        {"a hello of both", "hello[02](BILL,NOTE)", true, true},
    };
    for (const Peer &p : peers) {
        SCOPED_TRACE(p.name);
        QTcpSocket peer;
        QByteArray heard;
        QObject::connect(&peer, &QTcpSocket::readyRead, [&] { heard += peer.readAll(); });
        peer.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(wait_for([&] { return server.connected(1); }));
        // A closed room may say hello and ask for its bill; neither is a call.
        peer.write(p.first + "BILLQ[02]LINKE_02");
        peer.flush();
        ASSERT_TRUE(wait_for([&] { return station.statuses.contains(QStringLiteral(u"包房2需要酒水等，请先开房！")); }));
        EXPECT_EQ(server.send_note(2, QStringLiteral("hi")), p.hears_note);
        // A bill is sent only if BILL was announced, and a notice only if NOTE was. "CLOSED 2\n"
        // is 9 bytes, hence BILL_0009. The lower-case hello with its list in another order still
        // counts.
        const QByteArray expected = QByteArray(p.hears_bill ? "BILL_0009CLOSED 2\n" : "") + (p.hears_note ? "NOTE_0002hi" : "");
        if (!expected.isEmpty())
            ASSERT_TRUE(wait_for([&] { return heard == expected; })) << heard.constData();
        // The extra 50 ms would let any unexpected bytes arrive before the final check.
        QTest::qWait(50);
        EXPECT_EQ(heard, expected);
        EXPECT_TRUE(station.calls.isEmpty());
        station.statuses.clear();
        peer.abort();
        ASSERT_TRUE(wait_for([&] { return !server.connected(1); }));
    }
}

TEST(BarTalk, EveryConnectionBeginsWithTheHelloAndThereIsOnlyOne)
{
    QTcpServer bare;
    ASSERT_TRUE(bare.listen(QHostAddress::LocalHost, 0));
    BarLink link;
    BarTalk talk(&link);
    // A plain server lets the test read the exact bytes the console sends on each new connection.
    talk.start(QStringLiteral("127.0.0.1"), bare.serverPort(), QStringLiteral("07"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(wait_for([&] { return bare.hasPendingConnections(); }, 10000));
        // The accepted socket is deleted at the end of each round, after abort has dropped it.
        std::unique_ptr<QTcpSocket> peer(bare.nextPendingConnection());
        ASSERT_TRUE(wait_for([&] { return link.connected(); }));
        // The drink menu asks for the link while it is up: no second connection.
        talk.connect_now();
        EXPECT_TRUE(link.open(QStringLiteral("127.0.0.1"), bare.serverPort()));
        ASSERT_TRUE(link.send(waiter_call(QStringLiteral("07"))));
        QByteArray first;
        // The hello for room 07 with both capabilities comes before anything else, and the waiter
        // call follows right behind it.
        const QByteArray expected = "HELLO[07](NOTE,BILL)WAITE[07]AA()0";
        // Bytes may arrive in pieces, so they are gathered until at least the expected length is
        // in hand.
        ASSERT_TRUE(wait_for([&] {
            first += peer->readAll();
            return first.size() >= expected.size();
        }));
        EXPECT_EQ(first, expected);
        QTest::qWait(50);
        EXPECT_FALSE(bare.hasPendingConnections());
        // The bar goes away: the console comes back by itself.
        peer->abort();
    }
}
