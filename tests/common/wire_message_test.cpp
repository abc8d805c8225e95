/*
 * Checks the station's message grammar. It covers how parse_message classifies a room message and
 * decides whether it is well formed, and which words of a hello it understands. It also covers how
 * MessageSplitter cuts a TCP byte stream into messages, holds a tail that may still grow and caps
 * what it holds, and how call entries are built and decoded. Each test works on plain values or a
 * fresh splitter, so nothing is shared. A splitter is fed reads, hands out finished messages
 * through take_complete, and gives up its held tail through take_rest once the caller treats the
 * line as quiet.
 */
#include "wire/message.h"

#include <gtest/gtest.h>

using namespace ktv::wire;

TEST(WireMessage, ParsesEveryRoomMessage)
{
    struct Case
    {
        const char *raw;
        Command command;
        bool well_formed;
        int room;
        // The bytes after the five-character command word, kept in their original case; the
        // payload is empty for LINKE and CLOSE.
        const char *payload;
    } cases[] = {
        {"WAITE[05]AA()0", Command::Waite, true, 5, "[05]AA()0"},
        {"WINE_[05]BB(12)2", Command::Wine, true, 5, "[05]BB(12)2"},
        {"DISC_[05]CC(3)1", Command::Disc, true, 5, "[05]CC(3)1"},
        {"CAFE_[05]EE(7)1", Command::Cafe, true, 5, "[05]EE(7)1"},
        {"COCO_[05]DD(4)3", Command::Coco, true, 5, "[05]DD(4)3"},
        {"wine_[05]bb(12)2", Command::Wine, true, 5, "[05]bb(12)2"},
        {"WINE_[100]BB(1)1", Command::Wine, true, 100, "[100]BB(1)1"},  // the whole number, not 10
        {"WINE_[7]BB(1)1", Command::Wine, true, 7, "[7]BB(1)1"},
        {"WINE_[05] bb (12)2", Command::Wine, true, 5, "[05] bb (12)2"},
        {"LINKE_05", Command::Linke, true, 5, ""},
        {"LINKE_12anything", Command::Linke, true, 12, ""},
        {"LINKE_123", Command::Linke, true, 12, ""},  // characters 7 and 8 only
        {"LINKE_1", Command::Linke, false, -1, ""},
        {"WINE_[05]BB(12)999999999", Command::Wine, true, 5, "[05]BB(12)999999999"},
        {"WINE_[05]BB(12)0000000000001", Command::Wine, true, 5, "[05]BB(12)0000000000001"},
        {"WINE_[05]BB(12)1000000000", Command::Wine, false, -1, ""},  // more than the journal holds
        {"WINE_[05]BB(12)99999999999999999999", Command::Wine, false, -1, ""},
        {"WINE_[05]BB(99999999999999999999)1", Command::Wine, false, -1, ""},
        {"CLOSE", Command::Close, true, -1, ""},
        {"LINKE_x5", Command::Linke, false, -1, ""},
        {"WAITE05]AA()0", Command::Waite, false, -1, ""},  // no "["
        {"WINE_[0x]BB(1)1", Command::Wine, false, -1, "[0x]BB(1)1"},
        {"WINE_[]BB(1)1", Command::Wine, false, -1, "[]BB(1)1"},
        {"WINE_[05]BB(12", Command::Wine, false, -1, "[05]BB(12"},
        {"WINE_[05]BB(12)", Command::Wine, false, -1, "[05]BB(12)"},
        {"WINE_[05]BB12)2", Command::Wine, false, -1, "[05]BB12)2"},
        {"WINE_[05]BB(1)2x", Command::Wine, false, -1, "[05]BB(1)2x"},
        {"HELLO[05]AA()0", Command::Hello, false, -1, "[05]AA()0"},  // a hello's grammar, not a call's
        {"HELLO[05](NOTE,BILL)", Command::Hello, true, 5, "[05](NOTE,BILL)"},
        {"hello[100]()", Command::Hello, true, 100, "[100]()"},
        {"HELLO[05](NOTE,BILL)x", Command::Hello, false, -1, "[05](NOTE,BILL)x"},
        {"HELLO[05](note)", Command::Hello, false, -1, "[05](note)"},  // words are upper case
        {"HELLO[05]", Command::Hello, false, -1, "[05]"},
        {"BILLQ[05]", Command::BillQ, true, 5, "[05]"},
        {"billq[7]", Command::BillQ, true, 7, "[7]"},
        {"BILLQ[]", Command::BillQ, false, -1, "[]"},
        {"BILLQ[1234567]", Command::BillQ, false, -1, "[1234567]"},
        {"WAIT", Command::Unknown, false, -1, ""},
        {"", Command::Unknown, false, -1, ""},
    };
    // The cases show several rules. The command word matches in any case ("wine_"), and the room
    // is the whole digit run ("[100]" is 100). Spaces may surround the category code. A link test
    // takes its room from characters 7 and 8 only ("LINKE_123" is room 12). Quantities above
    // 999999999 and item numbers that overflow are refused, however many leading zeros come first.
    // CLOSE is well formed with room -1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        // A hello and a bill request have their own grammars, "[room](WORDS)" with upper-case
        // words and "[room]" alone. A call's body after HELLO is malformed, and seven digits are
        // too many for a bill request's room.
        const RoomMessage m = parse_message(QByteArray(c.raw));
        EXPECT_EQ(m.command, c.command);
        EXPECT_EQ(m.well_formed, c.well_formed);
        EXPECT_EQ(m.room, c.room);
        // A malformed message listed with an empty payload leaves its payload unchecked; any other
        // expected payload is compared.
        if (c.well_formed || *c.payload)
            EXPECT_EQ(m.payload, QByteArray(c.payload));
    }
}

TEST(WireMessage, AHelloListsWhatTheConsoleUnderstands)
{
    struct Case
    {
        const char *raw;
        // A bit set of understands_notes and understands_bills; words outside those two, and empty
        // words between commas, add nothing.
        int understands;
    } cases[] = {
        {"HELLO[05](NOTE,BILL)", understands_notes | understands_bills},
        {"HELLO[05](BILL)", understands_bills},
        {"HELLO[05](NOTE,SONG,X_2)", understands_notes},  // unknown words are ignored
        {"HELLO[05](,NOTE,,)", understands_notes},
        {"HELLO[05]()", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        const RoomMessage m = parse_message(QByteArray(c.raw));
        ASSERT_TRUE(m.well_formed);
        EXPECT_EQ(m.understands, c.understands);
    }
    // The builders always offer both NOTE and BILL.
    EXPECT_EQ(hello_message(QStringLiteral("01")), QByteArray("HELLO[01](NOTE,BILL)"));
    EXPECT_EQ(bill_request(QStringLiteral("01")), QByteArray("BILLQ[01]"));
    // The words may fill 64 bytes, not more.
    const QByteArray words64 = "NOTE," + QByteArray(59, 'X');
    EXPECT_TRUE(parse_message("HELLO[05](" + words64 + ")").well_formed);
    EXPECT_FALSE(parse_message("HELLO[05](" + words64 + "X)").well_formed);
}

TEST(WireMessage, SplitterSeparatesMergedAndJoinsSplitReads)
{
    struct Case
    {
        const char *name;
        std::vector<const char *> reads;
        std::vector<const char *> expected;  // complete messages, then the rest taken when quiet
    } cases[] = {
        {"one per send", {"WINE_[05]BB(12)2"}, {"WINE_[05]BB(12)2"}},
        {"two in one read", {"WINE_[05]BB(12)2WAITE[05]AA()0"}, {"WINE_[05]BB(12)2", "WAITE[05]AA()0"}},
        {"three with close", {"WAITE[05]AA()0wine_[05]BB(1)3CLOSE"},
         {"WAITE[05]AA()0", "wine_[05]BB(1)3", "CLOSE"}},
        {"split inside the room", {"WINE_[0", "5]BB(12)2"}, {"WINE_[05]BB(12)2"}},
        {"split inside the command", {"WI", "NE_[05]BB(12)2"}, {"WINE_[05]BB(12)2"}},
        {"split inside the quantity", {"WINE_[05]BB(12)1", "0"}, {"WINE_[05]BB(12)10"}},
        {"garbage before a message", {"xx\r\nWAITE[05]AA()0"}, {"xx\r\n", "WAITE[05]AA()0"}},
        {"garbage after a message", {"WAITE[05]AA()0 junk"}, {"WAITE[05]AA()0", " junk"}},
        {"malformed call before another", {"WINE_[a]CLOSE"}, {"WINE_[a]", "CLOSE"}},
        {"linke then order", {"LINKE_05WINE_[05]BB(1)1"}, {"LINKE_05", "WINE_[05]BB(1)1"}},
        {"lone close", {"CLOSE"}, {"CLOSE"}},
        {"hello then a call in one read", {"HELLO[05](NOTE,BILL)WAITE[05]AA()0"},
         {"HELLO[05](NOTE,BILL)", "WAITE[05]AA()0"}},
        {"hello split inside its words", {"HELLO[05](NO", "TE,BILL)BILLQ[0", "5]"},
         {"HELLO[05](NOTE,BILL)", "BILLQ[05]"}},
        {"bill request before a call", {"BILLQ[05]WINE_[05]BB(1)2"}, {"BILLQ[05]", "WINE_[05]BB(1)2"}},
        {"a hello with too many words is junk up to the next command",
         {"HELLO[05](NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE)WAITE[05]AA()0"},
         {"HELLO[05](NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE,NOTE)", "WAITE[05]AA()0"}},
        {"a broken bill request is junk", {"BILLQ[05xWAITE[05]AA()0"}, {"BILLQ[05x", "WAITE[05]AA()0"}},
    };
    // For each case, the finished messages are taken after every read, and then whatever is still
    // held is taken as if the line had gone quiet.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageSplitter splitter;
        QList<QByteArray> got;
        // A message ending in a digit stays open until the next read, so "1" followed by "0" gives
        // quantity 10. Junk before or after a message leaves as its own piece. A malformed or
        // oversized message is cut at the start of the next command word.
        for (const char *read : c.reads) {
            ASSERT_TRUE(splitter.feed(QByteArray(read)));
            got += splitter.take_complete();
        }
        // take_rest hands over the tail the splitter was still holding, such as a final call whose
        // quantity might have grown; afterwards the splitter holds nothing.
        const QByteArray rest = splitter.take_rest();
        if (!rest.isEmpty())
            got.append(rest);
        EXPECT_TRUE(splitter.empty());
        ASSERT_EQ(got.size(), qsizetype(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(got[qsizetype(i)], QByteArray(c.expected[i]));
    }
}

TEST(WireMessage, SplitterWaitsWhileTheEndIsOpenAndCapsItsBuffer)
{
    // A 64-byte cap makes the capping visible with short inputs.
    MessageSplitter splitter(64);
    ASSERT_TRUE(splitter.feed("WINE_[05]BB(12)2"));
    // The quantity 2 may be the first of several digits, so the order is held.
    EXPECT_TRUE(splitter.take_complete().isEmpty());  // more digits may follow
    ASSERT_TRUE(splitter.feed("W"));
    // W cannot be a digit, so it ends the order; the W itself stays held as a possible start of
    // the next command.
    EXPECT_EQ(splitter.take_complete(), QList<QByteArray>{"WINE_[05]BB(12)2"});
    EXPECT_EQ(splitter.buffered(), 1);

    // Drops that lone W so that the next checks start empty.
    splitter.take_rest();
    ASSERT_TRUE(splitter.feed("junk"));  // cannot begin any message: dropped at once
    EXPECT_EQ(splitter.take_complete(), QList<QByteArray>{"junk"});
    // x can begin nothing, but "WIN" may begin "WINE_", so even the junk in front of it is held
    // until that start is settled.
    ASSERT_TRUE(splitter.feed("xxWIN"));  // may be the start of an order still arriving
    EXPECT_TRUE(splitter.take_complete().isEmpty());
    // rest_may_be_complete is false while the held tail is only a prefix, and true once it is a
    // whole order that could still grow.
    EXPECT_FALSE(splitter.rest_may_be_complete());
    ASSERT_TRUE(splitter.feed("E_[05]BB(1)1"));
    // Once "WINE_" is confirmed, the junk before it leaves as its own piece.
    EXPECT_EQ(splitter.take_complete(), QList<QByteArray>{"xx"});
    EXPECT_TRUE(splitter.rest_may_be_complete());
    EXPECT_EQ(splitter.take_rest(), QByteArray("WINE_[05]BB(1)1"));

    // Junk that cannot begin a message is cut out whole, however long.
    EXPECT_TRUE(splitter.feed(QByteArray(100, 'x')));
    EXPECT_TRUE(splitter.empty());
    EXPECT_EQ(splitter.take_complete(), QList<QByteArray>{QByteArray(100, 'x')});

    // A remainder without an end in sight is capped: only its oldest bytes go.
    EXPECT_FALSE(splitter.feed("LINKE_05" + QByteArray(100, 'x')));
    EXPECT_LE(splitter.buffered(), 64);
    EXPECT_EQ(splitter.dropped(), 108 - 64);
    // CLOSE after the dropped bytes is still heard as the last message.
    ASSERT_TRUE(splitter.feed("CLOSE"));
    const QList<QByteArray> after = splitter.take_complete();
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.last(), QByteArray("CLOSE"));
}

TEST(WireMessage, SplitterKeepsEveryMessageOfABurstAndHearsOneBehindAFlood)
{
    const QByteArray call = "WAITE[05]AA()0";
    struct Case
    {
        const char *name;
        QList<QByteArray> reads;
        QByteArray junk;  // the junk expected before the calls, empty for none
        int calls;
    } cases[] = {
        {"74 calls in one read", {call.repeated(74)}, {}, 74},
        {"1,000 calls over three reads", {call.repeated(400), call.repeated(300), call.repeated(300)}, {}, 1000},
        {"10,000 bytes of junk and a call in one read", {QByteArray(10000, 'x') + call}, QByteArray(10000, 'x'), 1},
    };
    // 74 calls are 74 × 14 = 1036 bytes in one read; 1000 calls arrive in reads of 400, 300 and
    // 300 calls.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageSplitter splitter;
        for (const QByteArray &read : c.reads)
            EXPECT_TRUE(splitter.feed(read));
        QList<QByteArray> got = splitter.take_complete();
        // Each call ends in a quantity digit, so the last call of the input is still held and
        // comes out of take_rest; that is why the rest is appended without an emptiness check.
        got.append(splitter.take_rest());
        // Junk leaves first as one piece, and the calls follow it.
        if (!c.junk.isEmpty()) {
            ASSERT_FALSE(got.isEmpty());
            EXPECT_EQ(got.takeFirst(), c.junk);
        }
        EXPECT_EQ(got, QList<QByteArray>(c.calls, call));
    }

    // Junk whose tail always looks like a command beginning is never complete: only
    // the cap bounds it, and the call that finishes the last "W" is still heard.
    MessageSplitter splitter;
    // 100 reads of 100 W make 10000 bytes. Each W may begin WAITE or WINE_, so no prefix is ever
    // given up and only the default cap limits what is held.
    for (int k = 0; k < 100; ++k)
        splitter.feed(QByteArray(100, 'W'));
    EXPECT_EQ(splitter.buffered(), MessageSplitter::default_cap);
    // Every byte beyond the cap counts as dropped: 10000 - default_cap.
    EXPECT_EQ(splitter.dropped(), 100 * 100 - MessageSplitter::default_cap);
    // "AITE[05]AA()0" turns the last held W into a call. The cap - 1 W before it leave as one
    // piece of junk, and the call, which ends in a digit, comes from take_rest.
    EXPECT_TRUE(splitter.feed("AITE[05]AA()0"));
    const QList<QByteArray> got = splitter.take_complete();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], QByteArray(MessageSplitter::default_cap - 1, 'W'));
    EXPECT_EQ(splitter.take_rest(), call);
}

TEST(WireMessage, CallEntriesCarryKindSlotAndPayload)
{
    // A call entry is the kind label, the slot and the payload joined by "|". sound_key gives the
    // command word, without the underscore that "COCO_" carries.
    EXPECT_EQ(call_entry(Command::Wine, 3, "[05]BB(12)2"), QStringLiteral(u"酒水项|3|[05]BB(12)2"));
    EXPECT_EQ(call_entry(Command::Waite, 1, "[05]AA()0"), QStringLiteral(u"服务员|1|[05]AA()0"));
    EXPECT_EQ(call_entry(Command::Disc, 2, "[1]CC(1)1"), QStringLiteral(u"小碟项|2|[1]CC(1)1"));
    EXPECT_EQ(call_entry(Command::Cafe, 2, "[1]EE(1)1"), QStringLiteral(u"咖啡项|2|[1]EE(1)1"));
    EXPECT_EQ(call_entry(Command::Coco, 2, "[1]DD(1)1"), QStringLiteral(u"饮料碟项|2|[1]DD(1)1"));
    EXPECT_EQ(sound_key(Command::Coco), QByteArray("COCO"));
    EXPECT_EQ(sound_key(Command::Waite), QByteArray("WAITE"));
}

TEST(WireMessage, DecodesEntries)
{
    struct Case
    {
        const char16_t *entry;
        const char16_t *slot, *room, *category, *item, *quantity;
        const char *table;
    } cases[] = {
        {u"酒水项|3|[05]BB(12)2", u"3", u"05", u"BB", u"12", u"2", "wine"},
        {u"服务员|3|[05]AA()0", u"3", u"05", u"AA", u"", u"0", "cafe"},
        {u"小碟项|12|[100]cc(3)1", u"12", u"100", u"CC", u"3", u"1", "disc"},
        {u"饮料碟项|1|[07] dd (4)3", u"1", u"07", u"DD", u"4", u"3", "coco"},
        {u"咖啡项|1|[07]EE(4)3", u"1", u"07", u"EE", u"4", u"3", "cafe"},
        {u"nothing", u"", u"", u"", u"", u"", "cafe"},
    };
    for (const Case &c : cases) {
        const QString entry = QString::fromUtf16(c.entry);
        SCOPED_TRACE(entry.toStdString());
        // decode_entry splits an entry back into slot, room, category, item and quantity. The
        // category comes back in upper case and without surrounding spaces ("[07] dd (4)3" gives
        // "DD"), and text it cannot split gives empty fields.
        const CallEntry e = decode_entry(entry);
        EXPECT_EQ(e.slot, QString::fromUtf16(c.slot));
        EXPECT_EQ(e.room, QString::fromUtf16(c.room));
        EXPECT_EQ(e.category, QString::fromUtf16(c.category));
        EXPECT_EQ(e.item, QString::fromUtf16(c.item));
        EXPECT_EQ(e.quantity, QString::fromUtf16(c.quantity));
        // catalogue_table maps category codes to table names; the waiter code AA and an empty code
        // both land on "cafe".
        EXPECT_EQ(catalogue_table(e.category), QString::fromLatin1(c.table));
    }
}

TEST(WireMessage, NumericValueTakesTheLeadingNumber)
{
    // numeric_value skips leading spaces, reads the leading digits and stops at the first other
    // character. No digits give 0, and a run that is too long is held at 999999999.
    EXPECT_EQ(numeric_value(QStringLiteral("05")), 5);
    EXPECT_EQ(numeric_value(QStringLiteral("  12abc")), 12);
    EXPECT_EQ(numeric_value(QStringLiteral("")), 0);
    EXPECT_EQ(numeric_value(QStringLiteral("x1")), 0);
    EXPECT_EQ(numeric_value(QStringLiteral("99999999999999999999")), 999999999);
}
