/*
 * Turns a room's stay into a time charge. The settings file says whether to charge and how to
 * round, and value1.mdb supplies the four day periods and every room's hourly prices.
 * bill_time_line chains the steps: time_charge_settings, then read_time_pricing (which parses the
 * period texts through parse_periods), then charge_time and time_item. Period bounds are seconds
 * since midnight, and a period whose end is not after its start wraps past midnight. Prices times
 * seconds are summed exactly, then rounded once to the cent.
 */
#include "billing/timecharge.h"

#include "profile/barsettings.h"
#include "profile/profile.h"
#include "store/database.h"
#include "store/roomtables.h"
#include "store/statement.h"
#include "store/transaction.h"

#include <QRegularExpression>

namespace ktv::billing {
namespace {

constexpr int day_seconds = 24 * 3600;

/** A time of day as seconds since midnight; 24:00 is the day's end. */
std::optional<int> seconds_of_day(const QString &text)
{
    // Accepts one or two hour digits and an optional seconds part, with an ASCII or full-width
    // colon, e.g. "8:30" or "02:00:00"; surrounding spaces are trimmed.
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,2})[:：](\\d{2})(?:[:：](\\d{2}))?$"));
    const QRegularExpressionMatch m = clock.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int hour = m.captured(1).toInt(), minute = m.captured(2).toInt();
    const int second = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // Only 24:00 or 24:00:00 may pass 23:59:59; it yields 86400, which callers fold back to 0 when
    // it is an end.
    if (hour == 24 && minute == 0 && second == 0)
        return day_seconds;
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return hour * 3600 + minute * 60 + second;
}

/** Wall-clock seconds of a moment, the same in every time zone and across clock changes. */
qint64 wall_seconds(const QDateTime &moment)
{
    // The date and time are read as if they were UTC, so a stay from 01:30 to 03:30 counts 7200
    // seconds even when the local clock jumps in between.
    return QDateTime(moment.date(), moment.time(), Qt::UTC).toSecsSinceEpoch();
}

/** The seconds [a, b) and [c, d) have in common. */
qint64 overlap(qint64 a, qint64 b, qint64 c, qint64 d)
{
    const qint64 from = std::max(a, c), to = std::min(b, d);
    // Touching intervals such as [0, 10) and [10, 20) share nothing and give 0.
    return to > from ? to - from : 0;
}

/** The parts of the day period \a p covers, as [from, to) in seconds since midnight (one or two parts). */
QList<std::pair<int, int>> parts_of(const Periods &periods, int p)
{
    const int start = periods.start[size_t(p)], end = periods.end[size_t(p)];
    // E.g. 18:00–02:00 gives [64800, 86400) and [0, 7200); an end of 0 from 24:00 gives an empty
    // second part.
    if (end > start)
        return {{start, end}};
    return {{start, day_seconds}, {0, end}};
}

/** A price stored in boxx: whole or fractional yuan, as a number or as text; 0 for anything else. */
Money stored_price(const store::Statement &st, int column)
{
    // A NULL or blob column falls to the default and costs nothing.
    switch (st.column_type(column)) {
    case store::Statement::Type::Integer:
        return Money::from_whole(st.column_int(column));
    case store::Statement::Type::Real:
        return Money::from_double(st.column_double(column));
    case store::Statement::Type::Text:
        return Money::from_text(st.column_text(column)).value_or(Money());
    default:
        return Money();
    }
}

}  // namespace

TimeChargeSettings time_charge_settings(const QString &boxall_path)
{
    const Profile ini(boxall_path);
    TimeChargeSettings s;
    // Only the exact text 1 turns the charge on, and only 15 selects quarter hours; anything else,
    // an absent key included, gives off and whole minutes.
    s.on = ini.read_str(settings::bar::time_charge).trimmed() == "1";
    s.round_minutes = ini.read_str(settings::bar::time_rounding).trimmed() == "15" ? 15 : 1;
    return s;
}

std::optional<Periods> parse_periods(const std::array<QString, 8> &texts, QString *message)
{
    auto fail = [message](const QString &text) {
        if (message)
            *message = text;
        return std::nullopt;
    };
    Periods periods;
    for (int p = 0; p < 4; ++p) {
        const QString &from = texts[size_t(2 * p)], &to = texts[size_t(2 * p + 1)];
        const QString name = QStringLiteral(u"时段") + QString::number(p + 1);
        // Both texts blank leaves the period unused; a single blank text fails below on that end.
        if (from.trimmed().isEmpty() && to.trimmed().isEmpty())
            continue;
        const std::optional<int> start = seconds_of_day(from), end = seconds_of_day(to);
        // 24:00 can end a period but not start one.
        if (!start || *start == day_seconds)
            return fail(name + QStringLiteral(u"的开始时间不是时刻：\"") + from + u'"');
        if (!end)
            return fail(name + QStringLiteral(u"的结束时间不是时刻：\"") + to + u'"');
        // E.g. 00:00 to 24:00 compares 0 with 0 and is rejected, since it would have no length
        // once folded.
        if (*start == *end % day_seconds)
            return fail(name + QStringLiteral(u"的开始和结束相同：") + from.trimmed());
        periods.used[size_t(p)] = true;
        periods.start[size_t(p)] = *start;
        // The end is stored folded, so 24:00 is kept as 0 and parts_of reads it as running to
        // midnight.
        periods.end[size_t(p)] = *end % day_seconds;
    }
    int used = 0;
    for (int p = 0; p < 4; ++p) {
        if (!periods.used[size_t(p)])
            continue;
        ++used;
        // Each used period is checked against every earlier used one, both split at midnight, so
        // 18:00–02:00 and 01:00–03:00 overlap by 3600 seconds and fail.
        for (int q = 0; q < p; ++q) {
            if (!periods.used[size_t(q)])
                continue;
            for (const auto &[a, b] : parts_of(periods, p)) {
                for (const auto &[c, d] : parts_of(periods, q)) {
                    if (overlap(a, b, c, d) > 0)
                        return fail(QStringLiteral(u"时段%1和时段%2重叠").arg(q + 1).arg(p + 1));
                }
            }
        }
    }
    if (used == 0)
        return fail(QStringLiteral(u"没有设定任何时段"));
    return periods;
}

TimeCharge charge_time(const Periods &periods, const PeriodPrices &prices, const QDateTime &opened,
                       const QDateTime &closed, int round_minutes)
{
    TimeCharge charge;
    const qint64 begin = wall_seconds(opened);
    const qint64 stay = std::max<qint64>(0, wall_seconds(closed) - begin);
    // Quarter hours round up any started quarter, e.g. 901 seconds bill 30 minutes; whole minutes
    // round half up, e.g. 89 seconds bill 1 and 90 seconds bill 2.
    if (round_minutes == 15)
        charge.minutes = (stay + 899) / 900 * 15;
    else
        charge.minutes = (stay + 30) / 60;
    // The priced span ends at the rounded time, so rounding up can bill seconds past \a closed, in
    // whichever period they fall.
    const qint64 end = begin + charge.minutes * 60;
    // Every day the billed time touches, from the day before (a period running past midnight) on.
    const qint64 first_day = begin / day_seconds - 1, last_day = (end - 1) / day_seconds;
    __int128 priced = 0;  // ten-thousandths of a yuan times seconds per hour
    for (int p = 0; p < 4; ++p) {
        if (!periods.used[size_t(p)])
            continue;
        qint64 seconds = 0;
        // Each day's window of the period is tried in turn. A 22:00–02:00 period and a 01:00–03:00
        // stay pick up 3600 seconds from the window that began the day before. A zero-minute stay
        // skips the loop.
        for (qint64 day = first_day; day <= last_day && end > begin; ++day) {
            const qint64 base = day * day_seconds;
            const int start = periods.start[size_t(p)], stop = periods.end[size_t(p)];
            const qint64 to = stop > start ? base + stop : base + day_seconds + stop;
            seconds += overlap(begin, end, base + start, to);
        }
        charge.seconds[size_t(p)] = seconds;
        // This is the exact product of units and seconds, summed over periods with no rounding
        // yet; e.g. 30 yuan an hour for 1200 seconds is 300000 × 1200 = 360000000.
        priced += __int128(prices[size_t(p)].units()) * seconds;
    }
    // One rounding, to the cent (100 ten-thousandths), a half away from zero.
    constexpr qint64 per_cent = 3600 * 100;
    const bool negative = priced < 0;
    const __int128 magnitude = negative ? -priced : priced;
    // Continuing the example, 360000000 / 360000 is 1000 cents, stored as 100000 units, i.e. 10
    // yuan. The half is added to the magnitude, so negative totals round the same way.
    const qint64 cents = qint64((magnitude + per_cent / 2) / per_cent);
    charge.amount = Money::from_units(negative ? -cents * 100 : cents * 100);
    return charge;
}

BillItem time_item(const TimeCharge &charge)
{
    return BillItem{QString::fromUtf16(time_line_name), charge.minutes, charge.amount};
}

std::optional<TimePricing> read_time_pricing(const store::RoomsFile &rooms, QString *message)
{
    auto fail = [message](const QString &text) {
        if (message)
            *message = text;
        return std::nullopt;
    };
    store::OpenOptions options;
    options.password = rooms.password;
    // Read-only and without the quick check; both tables are then read under the one read
    // transaction tx, which is held until return.
    options.read_only = true;
    options.quick_check = false;
    QString error;
    auto db = store::Database::open(rooms.path, options, &error);
    if (!db)
        return fail(error);
    store::Transaction tx(*db, store::Transaction::Read);
    if (!tx.ok())
        return fail(db->error());
    std::array<QString, 8> texts;
    {
        store::Statement st(*db, "SELECT times0, times1, times2, times3, times4, times5, times6, times7 "
                                 "FROM times ORDER BY rowid LIMIT 1");
        if (!st.ok())
            return fail(st.error());
        const store::Statement::Step step = st.step();
        if (step == store::Statement::Step::Error)
            return fail(st.error());
        if (step == store::Statement::Step::Row) {
            for (int i = 0; i < 8; ++i)
                texts[size_t(i)] = st.column_text(i);
        }
    }
    QString reason;
    const std::optional<Periods> periods = parse_periods(texts, &reason);
    if (!periods)
        return fail(QStringLiteral(u"时段表无法识别：") + reason);
    TimePricing pricing;
    pricing.periods = *periods;
    store::Statement st(*db, "SELECT box_num, timevalue1, timevalue2, timevalue3, timevalue4 FROM boxx");
    if (!st.ok())
        return fail(st.error());
    store::Statement::Step step;
    while ((step = st.step()) == store::Statement::Step::Row) {
        PeriodPrices prices;
        for (int p = 0; p < 4; ++p)
            prices[size_t(p)] = stored_price(st, p + 1);
        // A box_num met twice keeps the prices of the row stepped last, since insert replaces.
        pricing.rooms.insert(int(st.column_int(0)), prices);
    }
    // The loop stops on the first step that is not a row; only Done counts as having read every
    // room.
    if (step != store::Statement::Step::Done)
        return fail(st.error());
    return pricing;
}

std::optional<BillItem> bill_time_line(const QString &boxall_path, const store::RoomsFile &rooms, int room,
                                       const QDateTime &opened, const QDateTime &closed, QString *message)
{
    const TimeChargeSettings settings = time_charge_settings(boxall_path);
    // Off returns nullopt without touching \a message, which is how a caller tells "off" apart
    // from a failure.
    if (!settings.on)
        return std::nullopt;
    // The pricing is read from the file again on every call.
    const std::optional<TimePricing> pricing = read_time_pricing(rooms, message);
    if (!pricing)
        return std::nullopt;
    // A room missing from boxx gets default prices, so every period costs 0.
    return time_item(charge_time(pricing->periods, pricing->prices(room), opened, closed, settings.round_minutes));
}

void add_line(Bill *bill, const BillItem &line)
{
    bill->items.append(line);
    // The total grows by the line's amount exactly as given.
    bill->total += line.amount;
}

}  // namespace ktv::billing
