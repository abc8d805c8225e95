#pragma once

#include "profile/settings.h"

/**
 * Every key of the bar station's settings file "box_all.ini" in its program
 * folder, declared once: section, key and the default its reader uses when
 * the key is missing.
 */
namespace ktv::settings::bar {

/** The number of rooms N, 0 to 100, as text; converted as every reader of the count does (store::room_count_from_text). */
inline constexpr Setting room_count{"BOX", "ALLBOX", "0"};

/**
 * The largest quantity one order of a room may carry; an order for more is
 * refused as malformed. Decimal text; a value below 1 or unreadable counts as the default.
 */
inline constexpr Setting max_order_quantity{"BOX", "MAXNUM", "99"};

/**
 * The minutes a call may wait before its entry changes colour and its alert
 * sounds once more. Decimal text; a value below 1 or unreadable counts as the default.
 */
inline constexpr Setting late_minutes{"BOX", "LATEMIN", "3"};

/**
 * [START] <room number>: the moment the room was opened, empty (or missing)
 * while it is closed.
 */
inline constexpr const char *opened_section = "START";

/**
 * [WAV] <sound key> ("WAITE", "WINE", "DISC", "COCO", "CAFE", "ARRAY1"): the
 * alert sound of a call kind. Missing, the program folder's wav\<key>.wav
 * plays; a present empty value plays nothing.
 */
inline constexpr const char *alert_sound_section = "WAV";

/**
 * [TIME] CHARGE: "1" puts a line for the room's time on every bill, priced per
 * hour with the room's timevalue1..4 over the four periods of the table times;
 * anything else (the default) bills the items only.
 */
inline constexpr Setting time_charge{"TIME", "CHARGE", "0"};
/** [TIME] ROUND: "15" bills started quarter hours; anything else (the default) the nearest minute. */
inline constexpr Setting time_rounding{"TIME", "ROUND", "1"};

/** [REPORT] DAYSTART: the time of day a business day begins ("06:00"; "6" is read as 06:00). */
inline constexpr Setting report_day_start{"REPORT", "DAYSTART", "06:00"};

// [DATABASE] VALUE1_PWD and DETAIL_PWD, the passwords of the two station
// databases, are read in one place with their defaults: store/passwords.h.

}  // namespace ktv::settings::bar
