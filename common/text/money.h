#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <limits>
#include <optional>

/**
 * Amounts of money as fixed-point numbers with four decimal places (ten-
 * thousandths of a yuan held in a 64-bit integer), so bills add up exactly
 * and never pick up the rounding errors of floating point.
 */
namespace ktv {

class Money
{
public:
    static constexpr qint64 units_per_yuan = 10000;

    constexpr Money() = default;

    /** An amount given in ten-thousandths (the form the journal stores). */
    static constexpr Money from_units(qint64 units)
    {
        return Money(units == std::numeric_limits<qint64>::min() ? units + 1 : units);
    }
    /** A whole number of yuan (catalogue prices are whole numbers). */
    static Money from_whole(qint64 yuan);
    /**
     * Parses "12", "12.5", "-3.2500", " 7 " (blanks around are allowed). At most
     * four decimals; anything else (letters, a second point, a fifth decimal,
     * an amount out of range) gives nullopt.
     */
    static std::optional<Money> from_text(QStringView text);
    /** Rounds to the nearest ten-thousandth, a half away from zero (for values that arrive as doubles). */
    static Money from_double(double value);

    constexpr qint64 units() const { return m_units; }
    /** Always four decimals: "12.5000", "-0.2500", "0.0000". */
    QString to_text() const;
    /** Without trailing zeros in the fraction: "12.5", "30", "-0.25". */
    QString to_short_text() const;
    double to_double() const { return double(m_units) / double(units_per_yuan); }

    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money operator-() const;
    Money &operator+=(Money other) { return *this = *this + other; }
    Money &operator-=(Money other) { return *this = *this - other; }
    /** Quantity times unit price. */
    Money operator*(qint64 quantity) const;
    friend Money operator*(qint64 quantity, Money price) { return price * quantity; }

    friend constexpr bool operator==(Money a, Money b) = default;
    friend constexpr auto operator<=>(Money a, Money b) = default;

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

}  // namespace ktv
