/*
 * Parses numbers typed into the station's boxes. parse_at reads a sign, ASCII digits and one
 * decimal point into a double. leading_number and whole_text_number differ only in whether text
 * may follow the number. short_price and room_number build on them with round_half_even. Only
 * space and tab count as blanks.
 */
#include "text/numbers.h"

#include <cmath>
#include <limits>

namespace ktv::text {
namespace {

bool is_blank(QChar c) { return c == u' ' || c == u'\t'; }
bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }

/** Parses a number at \a i: sign, digits, one point, digits. Sets \a end after it; false when no digit was found. */
bool parse_at(QStringView text, qsizetype i, double *value, qsizetype *end)
{
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    double result = 0;
    bool any_digit = false;
    // Digits build up as a double, so "-" or "." on their own find no digit and fail.
    for (; i < text.size() && is_digit(text[i]); ++i) {
        result = result * 10 + (text[i].unicode() - u'0');
        any_digit = true;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        double scale = 0.1;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            result += scale * (text[i].unicode() - u'0');
            scale /= 10;
            any_digit = true;
        }
    }
    *value = negative ? -result : result;
    *end = i;
    return any_digit;
}

}  // namespace

double leading_number(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    double value = 0;
    qsizetype end = 0;
    // Text that starts with no number gives 0 rather than failing.
    return parse_at(text, i, &value, &end) ? value : 0.0;
}

std::optional<double> whole_text_number(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    double value = 0;
    qsizetype end = 0;
    if (!parse_at(text, i, &value, &end))
        return std::nullopt;
    // Trailing blanks are allowed but nothing else: "12 x" gives nullopt.
    while (end < text.size() && is_blank(text[end]))
        ++end;
    if (end != text.size())
        return std::nullopt;
    return value;
}

qint64 round_half_even(double value)
{
    if (std::isnan(value))
        return 0;
    // The limit lies below qint64's maximum, so the cast below cannot overflow.
    constexpr double limit = 9.2e18;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    // nearbyint rounds to even under the default rounding mode.
    return qint64(std::nearbyint(value));
}

std::optional<int> short_price(QStringView text)
{
    const std::optional<double> value = whole_text_number(text);
    if (!value)
        return std::nullopt;
    const qint64 whole = round_half_even(*value);
    // "32767.5" rounds to the even 32768 and is rejected.
    if (whole < -32768 || whole > 32767)
        return std::nullopt;
    return int(whole);
}

std::optional<int> room_number(QStringView text)
{
    const double value = leading_number(text);
    // "0.4" passes this range check but rounds to 0 and is rejected below; "0.5" also rounds to 0,
    // while "1.5" gives room 2.
    if (!(value > 0 && value <= 100))
        return std::nullopt;
    const qint64 room = round_half_even(value);
    if (room < 1)
        return std::nullopt;
    return int(room);
}

QByteArray number_text(double value)
{
    // 'g' with 15 significant digits drops trailing zeros, so 12.0 gives "12".
    return QByteArray::number(value, 'g', 15);
}

}  // namespace ktv::text
