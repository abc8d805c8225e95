#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

/**
 * Numbers typed by hand into the station's boxes and settings: the leading
 * number of a text, the whole number nearest to it, and the two checks built
 * on them (room numbers and counts, catalogue prices).
 */
namespace ktv::text {

/**
 * The value of the number a text starts with: blanks skipped, an optional
 * sign, digits with at most one decimal point ("12.5 rooms" is 12.5, "7abc"
 * is 7, ".5" is 0.5). Text that does not start with a number is 0.
 */
double leading_number(QStringView text);

/**
 * A text that is wholly a number: blanks around, an optional sign, digits
 * with at most one decimal point, at least one digit ("12", "-5", "12.6",
 * " 3 "). nullopt for anything else, the empty text included.
 */
std::optional<double> whole_text_number(QStringView text);

/** The whole number nearest to \a value, a half going to the even neighbour (2.5 is 2, 3.5 is 4); saturates at the 64-bit limits. */
qint64 round_half_even(double value);

/**
 * A catalogue price as typed: the text must be wholly a number whose nearest
 * whole number (a half to the even neighbour) lies in the 16-bit range
 * -32768 .. 32767. "12.6" gives 13; "40000", "abc" and "" give nullopt.
 */
std::optional<int> short_price(QStringView text);

/**
 * A room number typed into the room editor: the leading number, valid when
 * it is above 0 and at most 100; the room is its nearest whole number.
 * nullopt for an invalid number (and for one that comes to room 0).
 */
std::optional<int> room_number(QStringView text);

/** \a value as the settings file keeps a typed number: "12", "12.5", "-3". */
QByteArray number_text(double value);

}  // namespace ktv::text
