/*
 * Google Test cases for the billing layer: money rounding and number text, parsing of stored and
 * older moment forms, bills read from the journal, and opening and closing rooms against
 * box_all.ini and detail.mdb. They also cover settling a change cut short and the call-wait table.
 * The BarFolder fixture creates the bar files in a temporary folder, sets ALLBOX to 12 and keeps
 * one journal handle open. add appends rows through append_row; rows renders cus_waste as text
 * lines for comparison.
 */
#include "billing/bill.h"
#include "billing/journal.h"
#include "billing/moment.h"
#include "billing/money.h"
#include "billing/roomstate.h"
#include "billing/waits.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/database.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace ktv;
using namespace ktv::billing;

namespace {

QDateTime at(const char *text)
{
    // Parses the stored "yyyy-MM-dd HH:mm:ss" form; a text in any other form gives an invalid
    // QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

/** A bar folder with \a rooms rooms and the journal open, as the station and the tools use them. */
class BarFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // The files are made for 100 rooms, but ALLBOX is then set to 12, so rooms 13 and 100
        // count as missing in the open_room checks.
        ASSERT_TRUE(store::create_bar_files(m_dir.path(), 100, &error)) << error.toStdString();
        ASSERT_TRUE(Profile(boxall()).write_str("BOX", "ALLBOX", "12"));
        m_journal = open_journal();
        ASSERT_TRUE(m_journal);
    }

    QString boxall() const { return m_dir.filePath(QStringLiteral("box_all.ini")); }
    QString journal_path() const { return m_dir.filePath(QStringLiteral("detail.mdb")); }

    // Each call opens a separate handle on detail.mdb. busy_ms is how long it waits on a lock held
    // by another handle: short where a test expects the lock to fail.
    std::unique_ptr<store::Database> open_journal(int busy_ms = 2000)
    {
        store::OpenOptions options;
        options.password = QString::fromLatin1(store::default_journal_password);
        options.exclusive = true;
        options.busy_timeout_ms = busy_ms;
        QString error;
        auto db = store::Database::open(journal_path(), options, &error);
        EXPECT_TRUE(db) << error.toStdString();
        return db;
    }

    // amount goes through Money::from_text and is dereferenced, so every caller must pass text
    // that parses; num is stored as callnum.
    void add(int room, const char *moment, const char *type, const char16_t *name = u"", qint64 num = 0,
             const char *amount = "0")
    {
        JournalRow row;
        row.box_num = room;
        row.date = at(moment).date();
        row.time = at(moment).time();
        row.calltype = QString::fromLatin1(type);
        row.callvaluename = QString::fromUtf16(name);
        row.callnum = num;
        row.thisvalue = *Money::from_text(QString::fromLatin1(amount));
        QString error;
        ASSERT_TRUE(append_row(*m_journal, row, &error)) << error.toStdString();
    }

    /** The journal rows as "room type date time" lines. */
    QStringList rows()
    {
        QStringList out;
        auto t = m_journal->open_table(QStringLiteral("cus_waste"));
        if (!t)
            return {QStringLiteral("no cus_waste")};
        for (t->move_first(); !t->eof(); t->move_next()) {
            QStringList fields;
            // Amounts print as the column gives them, e.g. "0.0000" for marker rows, and
            // callvaluename is bracketed, so an empty name shows as "[]".
            for (const char *name : {"box_num", "calltype", "calldate", "calltime", "callnum", "thisvalue"})
                fields << t->field(QString::fromLatin1(name)).toString();
            out << fields.join(u' ') + QStringLiteral(" [") + t->text(QStringLiteral("callvaluename")) + u']';
        }
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<store::Database> m_journal;
};

}  // namespace

TEST(Money, DoublesAreRoundedToTheNearestTenThousandth)
{
    // Money counts ten-thousandths. from_double rounds to the nearest unit, with halves away from
    // zero, e.g. 1234.56785 becomes 12345679.
    struct Case { double value; qint64 units; } cases[] = {
        {19.99, 199900},          // 19.99 is 19.98999... as a double: truncation gives 199899
        {0.00005, 1},             // a half rounds away from zero
        {-0.00005, -1},
        {0.000049, 0},
        {-19.99, -199900},
        {1234.56785, 12345679},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Money::from_double(c.value).units(), c.units) << c.value;
}

TEST(Moment, StoredAndOlderFormsAreReadWhereUnambiguous)
{
    // Besides the stored form, older forms are read: slashes or dots, unpadded fields, missing
    // seconds or time, a 上午/下午 marker before the time, and an AM/PM suffix. Day and month are told
    // apart only when one exceeds 12 or both are equal, as 5/5 shows, so 03/04 is refused.
    // Out-of-range fields, a PM after a 24-hour hour, and text that is no date are refused too.
    struct Case { const char16_t *text; const char *moment; } cases[] = {
        {u"2026-12-13 20:15:00", "2026-12-13 20:15:00"},
        {u"2026/12/13 20:15:00", "2026-12-13 20:15:00"},
        {u"2026-1-5 8:05:09", "2026-01-05 08:05:09"},
        {u"2026.12.13 20:15", "2026-12-13 20:15:00"},
        {u"2026/12/13", "2026-12-13 00:00:00"},
        {u"2026-12-13 下午 8:15:00", "2026-12-13 20:15:00"},
        {u"2026-12-13 上午 12:10:00", "2026-12-13 00:10:00"},
        {u"12/13/2026 8:15:00 PM", "2026-12-13 20:15:00"},
        {u"13/12/2026 20:15:00", "2026-12-13 20:15:00"},
        {u"5/5/2026 20:15:00", "2026-05-05 20:15:00"},
        {u"03/04/2026 20:15:00", nullptr},  // the third of April or the fourth of March
        {u"2026-13-01 20:15:00", nullptr},
        {u"2026-12-13 25:00:00", nullptr},
        {u"2026-12-13 13:00:00 PM", nullptr},
        {u"yesterday", nullptr},
        {u"", nullptr},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::optional<QDateTime> m = parse_moment(text);
        if (!c.moment) {
            EXPECT_FALSE(m) << text.toStdString();
            continue;
        }
        ASSERT_TRUE(m) << text.toStdString();
        EXPECT_EQ(*m, at(c.moment)) << text.toStdString();
    }
    // moment_text writes the stored form, and parse_moment reads it back to the same moment.
    EXPECT_EQ(moment_text(at("2026-12-13 08:05:09")), QStringLiteral("2026-12-13 08:05:09"));
    EXPECT_EQ(parse_moment(moment_text(at("2026-12-31 23:59:59"))), at("2026-12-31 23:59:59"));
}

TEST_F(BarFolder, TheBillListsTheStaySinceTheOpening)
{
    // Lays out an earlier closed stay of room 5, a later stay that crosses midnight, rows of rooms
    // 6 and 7, and a row that an older program wrote with a float amount.
    add(5, "2026-12-12 21:00:00", "KK");
    add(5, "2026-12-12 21:30:00", "BB", u"青岛啤酒", 2, "30");  // an earlier stay
    add(5, "2026-12-12 23:00:00", "XX");
    add(5, "2026-12-13 23:50:00", "KK");
    add(5, "2026-12-13 23:50:00", "BB", u"燕京啤酒", 1, "12");  // the same second as the opening
    add(6, "2026-12-13 23:55:00", "BB", u"青岛啤酒", 1, "15");  // another room
    add(5, "2026-12-13 23:58:00", "AA", u" ");
    add(5, "2026-12-14 00:20:00", "CC", u"花生", 3, "59.97");   // after midnight
    add(5, "2026-12-14 00:30:00", "EE", u"折扣", 2, "-10");     // a discount item
    add(7, "2026-12-14 01:00:00", "KK");
    // A row an older program wrote with its amount as a floating-point number.
    ASSERT_TRUE(m_journal->execute(
        QStringLiteral("INSERT INTO cus_waste (box_num, calldate, calltime, calltype, callvalue, callvaluename, callnum, thisvalue) "
                       "VALUES (8, '2026-12-14', '02:00:00', 'BB', 1, 'old', 1, 19.99)")))
        << m_journal->error().toStdString();

    // A bill's lines are the caption, a blank, one "name* quantity = amount" line per row, a blank
    // and the total; e.g. room 5 from 23:50:00 skips both rows of that second and sums 59.97 and
    // -20 into 39.97.
    const QString stay5 = QStringLiteral(u"包房5  消费明细");
    const QStringList bill5{stay5, QString(), QStringLiteral(u" * 0 =  0"), QStringLiteral(u"花生* 3 =  59.97"),
                            QStringLiteral(u"折扣* 2 = -20"), QString(), QStringLiteral(u"总计金额：  39.97")};
    struct Case
    {
        const char *name;
        int room;
        const char *opened;
        QStringList lines;
    } cases[] = {
        {"across midnight, without the same second, other rooms and the earlier stay", 5, "2026-12-13 23:50:00", bill5},
        {"an empty bill", 7, "2026-12-14 01:00:00",
         {QStringLiteral(u"包房7  消费明细"), QString(), QString(), QStringLiteral(u"总计金额：  0")}},
        {"opened on a day without rows: every later row of the room, markers too", 5, "2026-12-10 08:00:00",
         {stay5, QString(), QStringLiteral(u"* 0 =  0"), QStringLiteral(u"青岛啤酒* 2 =  30"), QStringLiteral(u"* 0 =  0"),
          QStringLiteral(u"* 0 =  0"), QStringLiteral(u"燕京啤酒* 1 =  12"), QStringLiteral(u" * 0 =  0"),
          QStringLiteral(u"花生* 3 =  59.97"), QStringLiteral(u"折扣* 2 = -20"), QString(),
          QStringLiteral(u"总计金额：  81.97")}},
        {"an older row's amount to the ten-thousandth", 8, "2026-12-14 01:00:00",
         {QStringLiteral(u"包房8  消费明细"), QString(), QStringLiteral(u"old* 1 =  19.99"), QString(),
          QStringLiteral(u"总计金额：  19.99")}},
        {"a room without rows", 12, "2026-12-13 20:00:00",
         {QStringLiteral(u"包房12  消费明细"), QString(), QString(), QStringLiteral(u"总计金额：  0")}},
    };
    // The discount line: 2 x -10 stored as the amount -20.
    m_journal->execute(QStringLiteral("UPDATE cus_waste SET thisvalue = -200000 WHERE calltype = 'EE'"));
    // The EE row now holds -200000 units, shown as -20, so every case sees it as a stored amount
    // rather than quantity times price.
    for (const Case &c : cases) {
        Bill bill;
        QString error;
        ASSERT_TRUE(read_bill(*m_journal, c.room, at(c.opened), &bill, &error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(bill_lines(bill_caption(c.room), bill), c.lines) << c.name;
    }
    // With the second argument true, the caption puts a space between the room word and the
    // number.
    EXPECT_EQ(bill_caption(100, true), QStringLiteral(u"包房 100  消费明细"));
    EXPECT_EQ(bill_caption(100).left(5), QStringLiteral(u"包房100"));
}

TEST(BillNumbers, InvariantFormWithALeadingBlankWhenNotNegative)
{
    // Zero and positive amounts get a leading blank where a minus would stand; trailing zeros are
    // dropped, so "36.0000" gives " 36". The qint64 overload follows the same rule.
    struct Case { const char *amount; const char *text; } cases[] = {
        {"0", " 0"}, {"2", " 2"}, {"36.0000", " 36"}, {"19.9", " 19.9"}, {"0.0001", " 0.0001"},
        {"-5", "-5"}, {"-0.25", "-0.25"}, {"1234567.5", " 1234567.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(number_text(*Money::from_text(QString::fromLatin1(c.amount))), QString::fromLatin1(c.text)) << c.amount;
    EXPECT_EQ(number_text(qint64(3)), QStringLiteral(" 3"));
    EXPECT_EQ(number_text(qint64(-3)), QStringLiteral("-3"));
}

TEST_F(BarFolder, OpeningAndClosingWriteTheMomentAndOneMarkerRow)
{
    // The 420 ms are dropped: START and the KK row take the moment to the second, and the marker
    // row carries zero amounts.
    const QDateTime opened = at("2026-12-13 23:50:07").addMSecs(420);
    ASSERT_EQ(open_room(*m_journal, boxall(), 5, opened), RoomChange::Done);
    EXPECT_EQ(opening_value(boxall(), 5), QStringLiteral("2026-12-13 23:50:07"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("5 KK 2026-12-13 23:50:07 0 0.0000 []")});

    // Refusals change nothing.
    EXPECT_EQ(open_room(*m_journal, boxall(), 5, opened.addSecs(60)), RoomChange::AlreadyOpen);
    EXPECT_EQ(close_room(*m_journal, boxall(), 6, opened), RoomChange::AlreadyClosed);
    // 0 and -1 are not rooms; 13 and 100 are past ALLBOX 12, although the files were made for 100.
    for (int room : {0, 13, -1, 100})
        EXPECT_EQ(open_room(*m_journal, boxall(), room, opened), RoomChange::NoSuchRoom) << room;
    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(opening_value(boxall(), 5), QStringLiteral("2026-12-13 23:50:07"));

    // Orders in the same second are not billed; a second later they are.
    add(5, "2026-12-13 23:50:07", "BB", u"燕京啤酒", 1, "12");
    // Only the second order is later than the opening second, so the bill totals 24, not 36.
    add(5, "2026-12-13 23:50:08", "BB", u"燕京啤酒", 2, "24");
    Bill bill;
    ASSERT_TRUE(read_bill(*m_journal, 5, *parse_moment(opening_value(boxall(), 5)), &bill));
    EXPECT_EQ(bill.total, Money::from_whole(24));

    // Closing empties the START value but keeps its key, and adds an XX row: KK, two orders and XX
    // make four rows.
    ASSERT_EQ(close_room(*m_journal, boxall(), 5, at("2026-12-14 00:40:00")), RoomChange::Done);
    EXPECT_EQ(opening_value(boxall(), 5), QString());
    EXPECT_TRUE(Profile(boxall()).contains("START", "5"));
    EXPECT_EQ(rows().size(), 4);
    EXPECT_EQ(rows().last(), QStringLiteral("5 XX 2026-12-14 00:40:00 0 0.0000 []"));
}

// blocked waits only 100 ms for a lock. holder opens a transaction and runs a DELETE that matches
// no rows, which is enough to take the write lock. Both room changes through blocked then fail
// with an error, and box_all.ini is left as it was.
TEST_F(BarFolder, ALockedJournalLeavesTheRoomAsItWas)
{
    ASSERT_EQ(open_room(*m_journal, boxall(), 3, at("2026-12-13 20:00:00")), RoomChange::Done);
    auto blocked = open_journal(100);
    ASSERT_TRUE(blocked);
    auto holder = open_journal();
    ASSERT_TRUE(holder && holder->begin());
    ASSERT_TRUE(holder->execute(QStringLiteral("DELETE FROM cus_waste WHERE 0")));  // takes the write lock
    QString error;
    EXPECT_EQ(open_room(*blocked, boxall(), 4, at("2026-12-13 21:00:00"), &error), RoomChange::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(close_room(*blocked, boxall(), 3, at("2026-12-13 21:00:00"), &error), RoomChange::Failed);
    EXPECT_EQ(opening_value(boxall(), 4), QString());
    EXPECT_EQ(opening_value(boxall(), 3), QStringLiteral("2026-12-13 20:00:00"));
    holder->rollback();
    holder.reset();
    // After the rollback the journal holds only room 3's KK row; the refused changes added none.
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(BarFolder, ANegativeFractionalLineIsBilledAsStored)
{
    // Stored line amounts are billed as they are, without recomputing from quantity: 24 - 7.65 -
    // 0.05 = 16.3.
    add(4, "2026-12-13 20:00:00", "KK");
    add(4, "2026-12-13 20:10:00", "BB", u"燕京啤酒", 2, "24");
    add(4, "2026-12-13 20:20:00", "EE", u"会员折扣", 3, "-7.65");  // 3 x -2.55
    add(4, "2026-12-13 20:30:00", "DD", u"退瓶", 1, "-0.05");
    Bill bill;
    QString error;
    ASSERT_TRUE(read_bill(*m_journal, 4, at("2026-12-13 20:00:00"), &bill, &error)) << error.toStdString();
    EXPECT_EQ(bill.total, *Money::from_text(QStringLiteral("16.3")));
    EXPECT_EQ(bill_lines(bill_caption(4), bill),
              (QStringList{QStringLiteral(u"包房4  消费明细"), QString(), QStringLiteral(u"燕京啤酒* 2 =  24"),
                           QStringLiteral(u"会员折扣* 3 = -7.65"), QStringLiteral(u"退瓶* 1 = -0.05"), QString(),
                           QStringLiteral(u"总计金额：  16.3")}));
}

TEST_F(BarFolder, ARoomChangeCutShortIsCompletedFromItsJournalRow)
{
    // Each case: the journal's newest row, what box_all.ini held when the program ended,
    // and what the next start leaves there.
    struct Case
    {
        const char *name;
        int room;
        const char *type;            // the newest row's marker
        const char *start_before;    // START of the room; nullptr: no entry
        const char *start_after;
        int settled;                 // the room settle_last_change reports
    } cases[] = {
        {"an opening whose moment was not written", 3, "KK", nullptr, "2026-12-13 21:00:00", 3},
        {"an opening written as empty", 4, "KK", "", "2026-12-13 21:00:00", 4},
        {"a closing whose moment was not emptied", 5, "XX", "2026-12-13 19:00:00", "", 5},
        {"an opening that was completed", 6, "KK", "2026-12-13 21:00:00", "2026-12-13 21:00:00", 0},
        {"a closing that was completed", 7, "XX", "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        add(c.room, "2026-12-13 21:00:00", c.type);
        Profile ini(boxall());
        const QByteArray key = QByteArray::number(c.room);
        if (c.start_before)
            ASSERT_TRUE(ini.write_str("START", key, c.start_before));
        QString error;
        EXPECT_EQ(settle_last_change(*m_journal, boxall(), &error), c.settled) << error.toStdString();
        EXPECT_EQ(opening_value(boxall(), c.room), QString::fromLatin1(c.start_after));
        // Settled once: a second start finds nothing to do.
        EXPECT_EQ(settle_last_change(*m_journal, boxall(), &error), 0);
    }
}

TEST(CallWaits, TheTableListsEveryCallAndLeavesUnknownWaitsOutOfTheMeanAndLongest)
{
    using ktv::billing::CallWait;
    const QDate day(2026, 12, 13);
    // This local at builds moments on the test day, shifted by next_day days, and shadows the
    // file's own at helper.
    auto at = [&](const char *time, int next_day = 0) {
        return QDateTime(day.addDays(next_day), QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm:ss")));
    };
    QList<CallWait> waits;
    waits.append({5, QStringLiteral("BB"), 2, QStringLiteral(u"燕京啤酒"), 3, at("21:00:00"), at("21:02:05")});
    waits.append({3, QStringLiteral("AA"), 0, QString(), 0, at("23:59:30"), at("00:00:25", 1)});  // past midnight
    // A call without a recorded call moment shows the unrecorded text for that moment and for its
    // wait.
    waits.append({5, QStringLiteral("DD"), 1, QStringLiteral(u"可乐"), 2, QDateTime(), at("22:00:00")});  // an older row
    // The mean and the longest take only known waits: 125 s and 55 s (23:59:30 to 00:00:25 the
    // next day) average 90 s, 1分30秒, and the longest is 125 s, 2分05秒. The count still includes all
    // three calls. Category codes are replaced by their names.
    const QStringList lines = ktv::billing::text_lines(ktv::billing::call_waits_table(day, waits));
    const QStringList expected = {
        QStringLiteral(u"呼叫等待时间 2026-12-13"),
        QStringLiteral(u"呼叫时刻  响应时刻  包房  类别  物品  数量  等待"),
        QStringLiteral(u"2026-12-13 21:00:00  2026-12-13 21:02:05  5  酒类  燕京啤酒  3  2分05秒"),
        QStringLiteral(u"2026-12-13 23:59:30  2026-12-14 00:00:25  3  服务员      0分55秒"),
        QStringLiteral(u"未记录  2026-12-13 22:00:00  5  饮料  可乐  2  未记录"),
        QStringLiteral(u"共3个呼叫          平均  1分30秒"),
        QStringLiteral(u"          最长  2分05秒"),
    };
    EXPECT_EQ(lines, expected) << lines.join(u'\n').toStdString();
    EXPECT_EQ(ktv::billing::waited_text(std::nullopt), QStringLiteral(u"未记录"));
}
