#pragma once

#include "billing/bill.h"
#include "text/money.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <array>
#include <optional>

namespace ktv::store {
struct RoomsFile;
}

/**
 * The charge for a room's time, off unless the venue turns it on ([TIME]
 * CHARGE=1 in box_all.ini). The stay from opening to closing is rounded (to
 * the nearest minute, or up to started quarter hours), then split over the
 * four periods of the day of the table times and priced with the room's
 * timevalue1..4 per hour. Time outside every period costs nothing. The amount
 * is rounded once, to the cent, and the bill shows it as one more line.
 */
namespace ktv::billing {

/** The name of the time line on a bill; its quantity is the minutes billed. */
inline constexpr char16_t time_line_name[] = u"包房时长(分钟)";

/** What the venue set for the time charge. */
struct TimeChargeSettings
{
    bool on = false;
    /** 1: the nearest minute; 15: started quarter hours. */
    int round_minutes = 1;
};

/** The time charge settings of the bar's box_all.ini. */
TimeChargeSettings time_charge_settings(const QString &boxall_path);

/** The four periods of the day as seconds since midnight; a period ending at or before its start runs past midnight. */
struct Periods
{
    std::array<bool, 4> used{};
    std::array<int, 4> start{};
    std::array<int, 4> end{};
};

/**
 * Reads the eight period texts times0..times7 ("18:00", "8:30", "02:00:00";
 * "24:00" ends a period at midnight). A period whose two texts are both empty
 * is not used. nullopt with the reason in \a message when a text is not a time
 * of day, a period has only one end, starts where it ends, overlaps another,
 * or no period is set at all.
 */
std::optional<Periods> parse_periods(const std::array<QString, 8> &texts, QString *message);

/** A room's prices per hour in periods 1..4 (timevalue1..4). */
using PeriodPrices = std::array<Money, 4>;

/** What a stay's time comes to. */
struct TimeCharge
{
    qint64 minutes = 0;                ///< the minutes billed after rounding
    std::array<qint64, 4> seconds{};   ///< of them, the seconds in each period
    Money amount;                      ///< rounded to the cent
};

/** The charge for the stay from \a opened to \a closed (a closing before the opening counts as no time). */
TimeCharge charge_time(const Periods &periods, const PeriodPrices &prices, const QDateTime &opened,
                       const QDateTime &closed, int round_minutes);

/** The bill line of a charge: "包房时长(分钟)", the minutes, the amount. */
BillItem time_item(const TimeCharge &charge);

/** The periods and every room's prices, read from value1.mdb in one go. */
struct TimePricing
{
    Periods periods;
    QHash<int, PeriodPrices> rooms;
    /** A room without a row in boxx has no prices: its time costs 0. */
    PeriodPrices prices(int room) const { return rooms.value(room); }
};

/**
 * Reads the periods and the rooms' prices of \a rooms. nullopt with a message
 * for the operator in \a message when value1.mdb cannot be read or the period
 * table cannot be read as periods ("时段表无法识别：" and the reason).
 */
std::optional<TimePricing> read_time_pricing(const store::RoomsFile &rooms, QString *message);

/**
 * The time line of \a room's stay for a bill made at \a closed, when the
 * venue charges for time: nullopt when it does not, and nullopt with \a
 * message set when the charge cannot be made (the bill then has no time line).
 */
std::optional<BillItem> bill_time_line(const QString &boxall_path, const store::RoomsFile &rooms, int room,
                                       const QDateTime &opened, const QDateTime &closed, QString *message);

/** Adds \a line to \a bill as its last line and to its total. */
void add_line(Bill *bill, const BillItem &line);

}  // namespace ktv::billing
