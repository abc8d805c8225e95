/*
 * Carries out Money's arithmetic and text forms on a count of ten-thousandths held in a qint64.
 * from_whole, addition and multiplication detect overflow with the compiler's builtins and hold
 * the result at max_units or min_units. from_text instead rejects input that overflows. The lowest
 * value kept is one above qint64's minimum, so negating any amount stays in range.
 */
#include "text/money.h"

#include <cmath>
#include <limits>

namespace ktv {
namespace {

constexpr qint64 max_units = std::numeric_limits<qint64>::max();
constexpr qint64 min_units = std::numeric_limits<qint64>::min() + 1;

/** Results that do not fit are held at the largest amount of their sign instead of wrapping round. */
qint64 clamp_overflow(bool overflowed, qint64 value, bool negative)
{
    if (!overflowed)
        return value;
    return negative ? min_units : max_units;
}

}  // namespace

Money Money::from_whole(qint64 yuan)
{
    qint64 units = 0;
    // 12 yuan gives 120000 units; a product that overflows is held at the limit of yuan's sign.
    const bool over = __builtin_mul_overflow(yuan, units_per_yuan, &units);
    return Money(clamp_overflow(over, units, yuan < 0));
}

std::optional<Money> Money::from_text(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    qint64 whole = 0;
    int whole_digits = 0;
    // Accepts ASCII digits only; QChar::isDigit alone would also accept digits of other scripts.
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80) {
        if (__builtin_mul_overflow(whole, 10, &whole) || __builtin_add_overflow(whole, t[i].unicode() - u'0', &whole))
            return std::nullopt;
        ++whole_digits;
        ++i;
    }
    qint64 fraction = 0;
    int fraction_digits = 0;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80) {
            if (++fraction_digits > 4)
                return std::nullopt;
            fraction = fraction * 10 + (t[i].unicode() - u'0');
            ++i;
        }
    }
    // Rejects trailing text and input with no digit at all ("", "-", "."), while "5." and ".5"
    // pass.
    if (i != t.size() || whole_digits + fraction_digits == 0)
        return std::nullopt;
    // Scales the fraction to four places: "12.5" gives fraction 5, then 5000, so units are 125000.
    for (int d = fraction_digits; d < 4; ++d)
        fraction *= 10;
    qint64 units = 0;
    if (__builtin_mul_overflow(whole, units_per_yuan, &units) || __builtin_add_overflow(units, fraction, &units))
        return std::nullopt;
    return Money(negative ? -units : units);
}

Money Money::from_double(double value)
{
    if (std::isnan(value))
        return Money();
    const double scaled = std::round(value * double(units_per_yuan));
    // 9.2e18 lies just below qint64's maximum, so the cast below cannot overflow; anything beyond
    // is held at the limit.
    if (scaled >= 9.2e18)
        return Money(max_units);
    if (scaled <= -9.2e18)
        return Money(min_units);
    return Money(qint64(scaled));
}

QString Money::to_text() const
{
    const bool negative = m_units < 0;
    // -2500 gives magnitude 2500 and text "0.2500", which becomes "-0.2500".
    const quint64 magnitude = negative ? quint64(-m_units) : quint64(m_units);
    QString out = QString::number(magnitude / units_per_yuan) + u'.'
        + QStringLiteral("%1").arg(magnitude % units_per_yuan, 4, 10, QLatin1Char('0'));
    return negative ? u'-' + out : out;
}

QString Money::to_short_text() const
{
    QString out = to_text();
    // "30.0000" loses its zeros to "30.", then its point to "30".
    while (out.endsWith(u'0'))
        out.chop(1);
    if (out.endsWith(u'.'))
        out.chop(1);
    return out == QLatin1String("-0") ? QStringLiteral("0") : out;
}

Money Money::operator+(Money other) const
{
    qint64 sum = 0;
    const bool over = __builtin_add_overflow(m_units, other.m_units, &sum);
    // Addition can overflow only when both operands have the same sign, so other's sign gives the
    // direction.
    return Money(clamp_overflow(over, sum, other.m_units < 0));
}

Money Money::operator-(Money other) const
{
    return *this + (-other);
}

Money Money::operator-() const
{
    return Money(-m_units);  // min_units keeps negation in range
}

Money Money::operator*(qint64 quantity) const
{
    qint64 product = 0;
    const bool over = __builtin_mul_overflow(m_units, quantity, &product);
    // The product is negative exactly when one factor is negative.
    return Money(clamp_overflow(over, product, (m_units < 0) != (quantity < 0)));
}

}  // namespace ktv
