/*
 * Tests the billing side. charge_time splits a room's stay over the venue's four daily periods,
 * parse_periods checks the period table, bill_time_line adds the time charge to a bill, and
 * make_report totals business days from journal rows. The Bar fixture builds a 12-room bar folder,
 * writes the period table and room 3's prices, and lets tests add journal events and switch
 * settings in the boxall file through Profile before asking for a report. Report totals are
 * checked against sum_of_bills, which rebuilds each closed stay's bill the way it is made at
 * closing, so report and bills must agree to the cent.
 */
#include "billing/bill.h"
#include "billing/journal.h"
#include "billing/report.h"
#include "billing/timecharge.h"
#include "profile/barsettings.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/database.h"
#include "store/roomtables.h"
#include "text/money.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ktv;
using namespace ktv::billing;

namespace {

QDateTime at(const char *text)
{
    // Reads only this fixed text form; a text that does not fit gives an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Money yuan(const char *text)
{
    // Callers pass only amounts that from_text accepts, since the optional is dereferenced without
    // a check.
    return *Money::from_text(QString::fromLatin1(text));
}

/** Periods: 1 08:00-18:00, 2 18:00-02:00 (past midnight), 3 02:00-06:00; 06:00-08:00 outside every period. */
const std::array<QString, 8> venue_periods{QStringLiteral("08:00"), QStringLiteral("18:00"), QStringLiteral("18:00"),
                                           QStringLiteral("2:00"),  QStringLiteral("02:00"), QStringLiteral("06:00"),
                                           QString(),               QString()};

/** One journal event: room, moment, type, item name, quantity, amount. */
struct Event
{
    int room;
    const char *moment;
    const char *type;
    // The defaults let open (KK) and close (XX) rows give only the room, moment and type.
    const char16_t *name = u"";
    qint64 quantity = 0;
    const char *amount = "0";
};

/** A bar folder of 12 rooms: room 3 at 30 / 60 / 0 per hour, the others without prices. */
class Bar : public ::testing::Test
{
protected:
    // Runs before each test. The venue has periods only in its first three slots, so room 3's
    // fourth price, 99, never applies.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(store::create_bar_files(m_dir.path(), 12, &error)) << error.toStdString();
        m_source = bar_report_source(m_dir.path());
        ASSERT_TRUE(store::write_periods(m_source.rooms, venue_periods, &error)) << error.toStdString();
        store::RoomRow row = *store::find_room(m_source.rooms, 3, &error);
        row.timevalue = {QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("0"), QStringLiteral("99")};
        ASSERT_TRUE(store::update_room(m_source.rooms, row, &error)) << error.toStdString();
    }

    // Opens the journal with its password. Each call returns a new connection that the caller owns
    // and closes when it goes out of scope.
    std::unique_ptr<store::Database> journal()
    {
        store::OpenOptions options;
        options.password = m_source.journal_password;
        QString error;
        auto db = store::Database::open(m_source.journal_path, options, &error);
        EXPECT_TRUE(db) << error.toStdString();
        return db;
    }

    void write(const QList<Event> &events)
    {
        auto db = journal();
        ASSERT_TRUE(db);
        // Each event becomes one journal row, with its date and time taken from the same moment
        // text.
        for (const Event &e : events) {
            JournalRow row;
            row.box_num = e.room;
            row.date = at(e.moment).date();
            row.time = at(e.moment).time();
            row.calltype = QString::fromLatin1(e.type);
            row.callvaluename = QString::fromUtf16(e.name);
            row.callvalue = row.callvaluename.size();
            row.callnum = e.quantity;
            row.thisvalue = yuan(e.amount);
            QString error;
            ASSERT_TRUE(append_row(*db, row, &error)) << error.toStdString();
        }
    }

    void set(const settings::Setting &setting, const char *value)
    {
        // Writes the setting's section and key into the boxall file, where bill_time_line and
        // make_report take their settings from.
        ASSERT_TRUE(Profile(m_source.boxall_path).write_str(setting.section, setting.key, value));
    }

    /** The sum of the bills of every stay closed in \a events, each as it was made at its closing. */
    Money sum_of_bills(const QList<Event> &events)
    {
        auto db = journal();
        Money sum;
        QMap<int, QDateTime> opened;
        // Walks the events in order. A KK row records when its room opened. An XX row reads that
        // stay's bill from opening to closing, adds the time line when bill_time_line gives one,
        // and adds the bill's total to the sum.
        for (const Event &e : events) {
            if (QLatin1String(e.type) == QLatin1String("KK"))
                opened[e.room] = at(e.moment);
            if (QLatin1String(e.type) != QLatin1String("XX"))
                continue;
            Bill bill;
            QString error, note;
            EXPECT_TRUE(read_bill(*db, e.room, opened[e.room], at(e.moment), &bill, &error)) << error.toStdString();
            if (auto line = bill_time_line(m_source.boxall_path, m_source.rooms, e.room, opened[e.room], at(e.moment),
                                           &note))
                add_line(&bill, *line);
            sum += bill.total;
        }
        return sum;
    }

    // Covers the business days from and to, both included. now defaults to a moment after every
    // event in these tests.
    Report report(const char *from, const char *to, const char *now = "2030-01-01 00:00:00")
    {
        Report r;
        QString error;
        EXPECT_TRUE(make_report(m_source,
                                {QDate::fromString(QString::fromLatin1(from), Qt::ISODate),
                                 QDate::fromString(QString::fromLatin1(to), Qt::ISODate), at(now)},
                                &r, &error))
            << error.toStdString();
        return r;
    }

    QTemporaryDir m_dir;
    ReportSource m_source;
};

}  // namespace

TEST(TimeCharge, TheStayIsSplitOverThePeriodsAndRoundedOnce)
{
    QString message;
    const std::optional<Periods> periods = parse_periods(venue_periods, &message);
    ASSERT_TRUE(periods) << message.toStdString();
    // Hourly prices of periods 1 to 4; odd puts 25 in every period to test rounding to the cent.
    const PeriodPrices prices{yuan("30"), yuan("60"), yuan("0"), yuan("99")};
    const PeriodPrices odd{yuan("25"), yuan("25"), yuan("25"), yuan("25")};
    // Worked: 17:30-18:30 is 30 minutes at 30 (15) plus 30 minutes at 60 (30), giving 45.
    // 01:30-02:30 is 30 at 60 plus 30 at 0, giving 30. 05:00-09:00 charges only 08:00-09:00 at 30,
    // since 05:00-06:00 is priced 0 and 06:00-08:00 lies outside every period.
    struct Case
    {
        const char *name;
        const char *opened, *closed;
        int round;
        const PeriodPrices *prices;
        qint64 minutes;
        const char *amount;
    } cases[] = {
        {"inside one period", "2026-12-13 09:00:00", "2026-12-13 11:00:00", 1, &prices, 120, "60"},
        {"across a period border", "2026-12-13 17:30:00", "2026-12-13 18:30:00", 1, &prices, 60, "45"},
        {"across midnight in one period", "2026-12-13 23:30:00", "2026-12-14 00:45:00", 1, &prices, 75, "75"},
        {"into a period priced 0", "2026-12-14 01:30:00", "2026-12-14 02:30:00", 1, &prices, 60, "30"},
        {"through the hours outside every period", "2026-12-14 05:00:00", "2026-12-14 09:00:00", 1, &prices, 240,
         "30"},
        {"a whole day and more", "2026-12-13 08:00:00", "2026-12-14 09:00:00", 1, &prices, 25 * 60, "30*11+60*8"},
        {"under a minute, to the minute", "2026-12-13 20:00:00", "2026-12-13 20:00:29", 1, &prices, 0, "0"},
        {"half a minute rounds up", "2026-12-13 20:00:00", "2026-12-13 20:00:30", 1, &prices, 1, "1"},
        {"under a minute, started quarter hours", "2026-12-13 20:00:00", "2026-12-13 20:00:20", 15, &prices, 15,
         "15"},
        {"a started quarter hour", "2026-12-13 17:50:00", "2026-12-13 18:16:00", 15, &prices, 30, "25"},
        {"no time at all", "2026-12-13 20:00:00", "2026-12-13 20:00:00", 15, &prices, 0, "0"},
        {"closed before opened", "2026-12-13 20:00:00", "2026-12-13 19:00:00", 1, &prices, 0, "0"},
        {"rounded once to the cent", "2026-12-13 09:00:00", "2026-12-13 09:07:00", 1, &odd, 7, "2.92"},
    };
    // Worked: a day from 08:00 charges period 1 for 10 + 1 hours at 30 and period 2 for 8 hours at
    // 60, 330 + 480. Rounding to the minute turns 29 seconds into 0 and 30 seconds into 1. With
    // rounding 15, 17:50-18:16 (26 minutes) becomes 30, 10 at 30 plus 20 at 60, giving 25. Seven
    // minutes at 25 is 2.9166…, rounded once to 2.92.
    for (const Case &c : cases) {
        const TimeCharge charge = charge_time(*periods, *c.prices, at(c.opened), at(c.closed), c.round);
        EXPECT_EQ(charge.minutes, c.minutes) << c.name;
        // The special name stands for the whole-day case, whose expected amount is built as 330 +
        // 480.
        const Money expected = QLatin1String(c.amount) == QLatin1String("30*11+60*8")
            ? yuan("330") + yuan("480")
            : yuan(c.amount);
        EXPECT_EQ(charge.amount, expected) << c.name << ": " << charge.amount.to_text().toStdString();
    }
    // A time_item from the 17:30-18:30 charge prints as the bill's third line, with 60 minutes and
    // 45.
    const BillItem line = time_item(charge_time(*periods, prices, at("2026-12-13 17:30:00"),
                                                at("2026-12-13 18:30:00"), 1));
    EXPECT_EQ(bill_lines(QStringLiteral("c"), Bill{{line}, line.amount}).at(2), QStringLiteral(u"包房时长(分钟)* 60 =  45"));
}

TEST(TimeCharge, APeriodTableThatIsNotFourPeriodsOfTheDayIsRefused)
{
    struct Case
    {
        const char *name;
        std::array<const char *, 8> texts;
        const char16_t *message;  // nullptr: read
    } cases[] = {
        {"the venue's table", {"08:00", "18:00", "18:00", "2:00", "02:00", "06:00", "", ""}, nullptr},
        {"to midnight as 24:00", {"18:00", "24:00", "0:00", "6:00", "", "", "", ""}, nullptr},
        {"with seconds", {"18:00:00", "23:59:59", "", "", "", "", "", ""}, nullptr},
        {"a table never filled", {"", "", "", "", "", "", "", ""}, u"没有设定任何时段"},
        {"a word", {"evening", "23:00", "", "", "", "", "", ""}, u"时段1的开始时间不是时刻：\"evening\""},
        {"one end only", {"18:00", "23:00", "23:00", "", "", "", "", ""}, u"时段2的结束时间不是时刻：\"\""},
        {"an hour too many", {"18:00", "25:00", "", "", "", "", "", ""}, u"时段1的结束时间不是时刻：\"25:00\""},
        {"starting where it ends", {"18:00", "18:00", "", "", "", "", "", ""}, u"时段1的开始和结束相同：18:00"},
        {"overlapping", {"08:00", "18:00", "17:00", "02:00", "", "", "", ""}, u"时段1和时段2重叠"},
        {"overlapping past midnight", {"20:00", "04:00", "", "", "", "", "03:00", "09:00"}, u"时段1和时段4重叠"},
    };
    // Worked: the venue's 2:00 shows that a one-digit hour is read. Pairs left fully empty are
    // skipped, but one empty end beside a filled one is refused. Periods 1 (20:00-04:00) and 4
    // (03:00-09:00) overlap between 03:00 and 04:00, past midnight.
    for (const Case &c : cases) {
        std::array<QString, 8> texts;
        for (size_t i = 0; i < 8; ++i)
            texts[i] = QString::fromLatin1(c.texts[i]);
        QString message;
        const std::optional<Periods> periods = parse_periods(texts, &message);
        if (!c.message) {
            EXPECT_TRUE(periods) << c.name << ": " << message.toStdString();
            continue;
        }
        EXPECT_FALSE(periods) << c.name;
        EXPECT_EQ(message, QString::fromUtf16(c.message)) << c.name;
    }
}

TEST_F(Bar, TheTimeLineIsOnlyMadeWhenTheVenueChargesAndCanReadItsPeriods)
{
    const QDateTime opened = at("2026-12-13 20:00:00"), closed = at("2026-12-13 21:30:00");
    QString note;
    // Time charging is off until time_charge is set, and when off there is neither a line nor a
    // note.
    EXPECT_FALSE(bill_time_line(m_source.boxall_path, m_source.rooms, 3, opened, closed, &note)) << "off by default";
    EXPECT_TRUE(note.isEmpty());

    set(settings::bar::time_charge, "1");
    std::optional<BillItem> line = bill_time_line(m_source.boxall_path, m_source.rooms, 3, opened, closed, &note);
    ASSERT_TRUE(line) << note.toStdString();
    // Worked: 20:00-21:30 lies in period 2 at 60 per hour, so 90 minutes cost 90.
    EXPECT_EQ(line->quantity, 90);
    EXPECT_EQ(line->amount, yuan("90"));

    // Room 12 has no prices set, so its line exists with a zero amount.
    line = bill_time_line(m_source.boxall_path, m_source.rooms, 12, opened, closed, &note);
    ASSERT_TRUE(line) << "a room with prices 0";
    EXPECT_EQ(line->amount, Money());
    store::OpenOptions options;
    options.password = m_source.rooms.password;
    auto rooms = store::Database::open(m_source.rooms.path, options);
    ASSERT_TRUE(rooms && rooms->execute(QStringLiteral("DELETE FROM boxx WHERE box_num = 12")));
    rooms.reset();
    // Even without the room's row, the minutes are counted and the amount is zero.
    line = bill_time_line(m_source.boxall_path, m_source.rooms, 12, opened, closed, &note);
    ASSERT_TRUE(line) << "a room without a row in boxx";
    EXPECT_EQ(line->quantity, 90);
    EXPECT_EQ(line->amount, Money());

    set(settings::bar::time_rounding, "15");
    // With rounding 15, the 91 minutes rise to the end of the started quarter hour, 105.
    line = bill_time_line(m_source.boxall_path, m_source.rooms, 3, opened, at("2026-12-13 21:31:00"), &note);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->quantity, 105);

    std::array<QString, 8> broken = venue_periods;
    broken[3] = QStringLiteral(u"两点");
    QString error;
    ASSERT_TRUE(store::write_periods(m_source.rooms, broken, &error));
    // One end that is not a time makes the whole table unreadable: there is no line, and the note
    // carries parse_periods's message.
    EXPECT_FALSE(bill_time_line(m_source.boxall_path, m_source.rooms, 3, opened, closed, &note));
    EXPECT_EQ(note, QStringLiteral(u"时段表无法识别：时段2的结束时间不是时刻：\"两点\""));
}

TEST_F(Bar, AReportsTakingsAreTheSumOfTheBillsOfItsStays)
{
    // Worked: the first case is 36 + 19.98 = 55.98, with the AA row a call and not an order. The
    // second is 10.05 + 0.35 + 70.07 + 3.33 = 83.80, with room 2 closing at 03:30, still before
    // the 06:00 start of the next business day. The third is 24 − 5.5 + 48 = 66.5 over two stays.
    // In the fourth, room 3's 20-second stay counts 0 minutes and room 5 has no prices.
    struct Case
    {
        const char *name;
        bool time_charge;
        QList<Event> events;
        const char *takings;
        qint64 stays, orders, calls;
    } cases[] = {
        {"one stay",
         false,
         {{1, "2026-12-13 20:00:00", "KK"},
          {1, "2026-12-13 20:10:00", "BB", u"燕京啤酒", 3, "36"},
          {1, "2026-12-13 20:20:00", "AA", u" "},
          {1, "2026-12-13 21:00:00", "CC", u"花生", 2, "19.98"},
          {1, "2026-12-13 22:00:00", "XX"}},
         "55.98", 1, 2, 1},
        {"two rooms at once, one past midnight, cents that add up",
         false,
         {{1, "2026-12-13 21:00:00", "KK"},
          {2, "2026-12-13 21:05:00", "KK"},
          {1, "2026-12-13 21:10:00", "DD", u"可乐", 3, "10.05"},
          {2, "2026-12-13 21:15:00", "EE", u"龙井", 1, "0.35"},
          {2, "2026-12-13 23:59:59", "BB", u"青岛啤酒", 7, "70.07"},
          {1, "2026-12-13 23:00:00", "XX"},
          {2, "2026-12-14 00:00:01", "DD", u"雪碧", 1, "3.33"},
          {2, "2026-12-14 03:30:00", "XX"}},
         "83.8", 2, 4, 0},
        {"the same room twice, a discount below zero",
         false,
         {{4, "2026-12-13 18:00:00", "KK"},
          {4, "2026-12-13 18:30:00", "BB", u"燕京啤酒", 2, "24"},
          {4, "2026-12-13 19:00:00", "XX"},
          {4, "2026-12-13 20:00:00", "KK"},
          {4, "2026-12-13 20:01:00", "EE", u"折扣", 1, "-5.5"},
          {4, "2026-12-13 20:30:00", "CC", u"果盘, 大", 1, "48"},
          {4, "2026-12-13 21:00:00", "XX"}},
         "66.5", 2, 3, 0},
        {"the room's time charged: across midnight and period borders, under a minute, a room without prices",
         true,
         {{3, "2026-12-13 17:30:00", "KK"},
          {3, "2026-12-13 17:40:00", "BB", u"燕京啤酒", 1, "12"},
          {3, "2026-12-14 02:30:00", "XX"},
          {3, "2026-12-14 04:00:00", "KK"},
          {3, "2026-12-14 04:00:20", "XX"},
          {5, "2026-12-13 20:00:00", "KK"},
          {5, "2026-12-13 20:05:00", "DD", u"可乐", 2, "8"},
          {5, "2026-12-13 22:00:00", "XX"}},
         // Room 3: 30 minutes at 30, 8 hours at 60, 30 minutes at 0 = 495; 12 + 8 of orders.
         "515", 3, 2, 0},
    };
    // Each case builds its own bar folder and replaces the fixture's m_source, so the rows of one
    // case cannot reach the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString error;
        ASSERT_TRUE(store::create_bar_files(dir.path(), 12, &error));
        m_source = bar_report_source(dir.path());
        ASSERT_TRUE(store::write_periods(m_source.rooms, venue_periods, &error));
        store::RoomRow row = *store::find_room(m_source.rooms, 3, &error);
        row.timevalue = {QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("0"), QStringLiteral("99")};
        ASSERT_TRUE(store::update_room(m_source.rooms, row, &error));
        if (c.time_charge)
            set(settings::bar::time_charge, "1");
        // Rows of the business days before and after, which the report leaves out.
        QList<Event> events = c.events;
        // 05:59:59 falls in the previous business day and 06:00 of the next calendar day starts
        // the following one, so the one-day report leaves both rows out.
        events.prepend({9, "2026-12-13 05:59:59", "BB", u"昨夜", 1, "1000"});
        events.append({9, "2026-12-14 06:00:00", "BB", u"明天", 1, "2000"});
        write(events);

        const Report r = report("2026-12-13", "2026-12-13");
        EXPECT_EQ(r.takings, yuan(c.takings)) << r.takings.to_text().toStdString();
        // sum_of_bills is given the case's own events, without the two outside rows.
        EXPECT_EQ(r.takings, sum_of_bills(c.events));
        EXPECT_EQ(r.stays, c.stays);
        EXPECT_EQ(r.orders, c.orders);
        EXPECT_EQ(r.calls, c.calls);
        EXPECT_EQ(r.time_charged, c.time_charge);
        // Every breakdown, by room, item, catalogue, hour and day, must add up to the same
        // takings, so no row is counted twice or dropped.
        Money rooms, items, catalogues, hours, days;
        for (const RoomFigures &f : r.rooms)
            rooms += f.takings;
        for (const ItemFigures &f : r.items)
            items += f.takings;
        for (const CatalogueFigures &f : r.catalogues)
            catalogues += f.takings;
        for (const SpanFigures &f : r.hours)
            hours += f.takings;
        for (const SpanFigures &f : r.days)
            days += f.takings;
        EXPECT_EQ(rooms, r.takings);
        EXPECT_EQ(items, r.takings);
        EXPECT_EQ(catalogues, r.takings);
        EXPECT_EQ(hours, r.takings);
        EXPECT_EQ(days, r.takings);

        // The two days together take the rows of the next morning too.
        const Report both = report("2026-12-13", "2026-12-14");
        EXPECT_EQ(both.takings, r.takings + yuan("2000"));
        ASSERT_EQ(both.days.size(), 2);
        EXPECT_EQ(both.days[1].takings, yuan("2000"));
    }
}

TEST_F(Bar, OpenRoomsAreMarkedAndTheirOrdersAndTimeSoFarCount)
{
    set(settings::bar::time_charge, "1");
    write({{3, "2026-12-13 20:00:00", "KK"}, {3, "2026-12-13 20:30:00", "BB", u"燕京啤酒", 2, "24"}});
    // A START entry for room 3 in the boxall file marks it open since 20:00, and no XX row closes
    // it.
    ASSERT_TRUE(Profile(m_source.boxall_path).write_str("START", "3", "2026-12-13 20:00:00"));
    const Report r = report("2026-12-13", "2026-12-13", "2026-12-13 21:00:00");
    EXPECT_EQ(r.open_rooms, QList<int>{3});
    ASSERT_EQ(r.rooms.size(), 1);
    EXPECT_TRUE(r.rooms[0].open);
    // Worked: from 20:00 to the report's moment, 21:00, is 60 minutes in period 2 at 60. That 60
    // joins the 24 of orders.
    EXPECT_EQ(r.rooms[0].minutes, 60);
    EXPECT_EQ(r.takings, yuan("24") + yuan("60"));
    // Hour buckets start at the 06:00 day start, so index 15 is the hour from 21:00.
    EXPECT_EQ(r.hours[15].takings, yuan("60")) << "the time counts at the report's moment, 21:00";
    const TextTable rooms = report_table(r, ReportTable::Rooms);
    // The last column of the rooms table marks an open room.
    EXPECT_EQ(rooms.rows[0].last(), QStringLiteral(u"营业中"));

    // A report of an earlier day does not charge today's open time.
    EXPECT_EQ(report("2026-12-12", "2026-12-12", "2026-12-13 21:00:00").takings, Money());
}

TEST_F(Bar, AnUnreadablePeriodTableLeavesTheTimeOutWithANote)
{
    set(settings::bar::time_charge, "1");
    // All eight texts are empty, which parse_periods refuses as a table never filled.
    std::array<QString, 8> broken{};
    QString error;
    ASSERT_TRUE(store::write_periods(m_source.rooms, broken, &error));
    write({{3, "2026-12-13 20:00:00", "KK"}, {3, "2026-12-13 22:00:00", "XX"}});
    const Report r = report("2026-12-13", "2026-12-13");
    EXPECT_FALSE(r.time_charged);
    // The stay has no orders and its time is left out, so takings are zero and the note says why.
    EXPECT_EQ(r.takings, Money());
    EXPECT_EQ(r.note, QStringLiteral(u"时段表无法识别：没有设定任何时段"));
}

TEST_F(Bar, TablesGoToCsvWithAByteOrderMarkAndTheirTextIntact)
{
    // The item name holds a comma and double quotes to exercise CSV quoting.
    write({{1, "2026-12-13 20:00:00", "KK"},
           {1, "2026-12-13 20:10:00", "CC", u"果盘, \"大\"", 1, "48.5"},
           {1, "2026-12-13 20:11:00", "BB", u"燕京啤酒", 3, "36"}});
    const Report r = report("2026-12-13", "2026-12-13");
    const QByteArray bytes = csv_bytes(report_table(r, ReportTable::Items));
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The text after the three-byte byte order mark is UTF-8 with CR LF line ends.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral(u"类别,编号,名称,数量,点单,金额"));
    // A field with a comma is quoted, and each quote inside it is doubled.
    EXPECT_EQ(lines.value(1), QStringLiteral(u"小碟,7,\"果盘, \"\"大\"\"\",1,1,48.5"));
    EXPECT_EQ(lines.value(2), QStringLiteral(u"酒类,4,燕京啤酒,3,1,36"));
    // Every row, the last included, ends in CR LF, so the split gives the header, two items and
    // one empty string, four in all.
    EXPECT_EQ(lines.value(3), QString());
    EXPECT_EQ(lines.size(), 4);
}

TEST_F(Bar, TheBusinessDayStartsAtTheVenuesHour)
{
    write({{1, "2026-12-13 04:00:00", "BB", u"a", 1, "1"}, {1, "2026-12-13 05:00:00", "BB", u"b", 1, "2"}});
    // With the default 06:00 start, rows at 04:00 and 05:00 belong to the previous business day: 1
    // + 2 = 3.
    EXPECT_EQ(report("2026-12-12", "2026-12-12").takings, yuan("3"));
    set(settings::bar::report_day_start, "04:30");
    EXPECT_EQ(business_day_start(m_source.boxall_path), QTime(4, 30));
    // Worked: from a 04:30 start only the 04:00 row stays in the earlier day, so takings are 1.
    // Its 24 hour buckets end with the one labelled 03:30, which holds that row.
    Report r = report("2026-12-12", "2026-12-12");
    EXPECT_EQ(r.takings, yuan("1"));
    EXPECT_EQ(r.hours.last().label, QStringLiteral("03:30"));
    EXPECT_EQ(r.hours.last().takings, yuan("1"));
    set(settings::bar::report_day_start, "late");
    // A start that is not a time falls back to 06:00.
    EXPECT_EQ(business_day_start(m_source.boxall_path), QTime(6, 0));
    // One second before the start still belongs to the previous calendar day's business day.
    EXPECT_EQ(business_day(at("2026-12-13 05:59:59"), QTime(6, 0)), QDate(2026, 12, 12));
    EXPECT_EQ(business_day(at("2026-12-13 06:00:00"), QTime(6, 0)), QDate(2026, 12, 13));
}
