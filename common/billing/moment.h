#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/**
 * The opening moment of a room as box_all.ini keeps it: "YYYY-MM-DD HH:MM:SS"
 * (the date, one blank, the time of day). Moments written by an older station
 * in the workstation's own date and time forms are read where they are
 * unambiguous.
 */
namespace ktv::billing {

/** The text a room's opening moment is stored as. */
QString moment_text(const QDateTime &moment);

/**
 * The point in time a stored moment names, to the second. Read: the stored
 * form, year-first dates with "-", "/" or "." ("2026/12/13 8:15:00"), a time
 * without seconds, a 12-hour time with "AM"/"PM" or "上午"/"下午", a date alone
 * (midnight), and day and month in either order when only one order makes a
 * date ("13/12/2026", "12/13/2026", "5/5/2026"). nullopt for anything else,
 * including "03/04/2026", which names two different days.
 */
std::optional<QDateTime> parse_moment(const QString &text);

}  // namespace ktv::billing
