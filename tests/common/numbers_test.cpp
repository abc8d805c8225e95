/*
 * Tests the text-to-number conversions used for prices, room numbers and the room count. Numbers
 * are read from the start of a text, halves are rounded to the even neighbour, and each reader
 * then applies its own range and strictness.
 */
#include "store/roomcount.h"
#include "text/numbers.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>

using namespace ktv;

TEST(Numbers, LeadingNumberReadsWhatATextStartsWith)
{
    // An optional sign, digits and one decimal point are read, and reading stops at the first
    // other character, so "12.5.6" gives 12.5. With no digits, as in "abc", "" or "-", the result
    // is 0.
    const struct { const char *text; double value; } cases[] = {
        {"12", 12}, {"12.5", 12.5}, {"  7 rooms", 7}, {"7abc", 7}, {"-3", -3}, {"+4", 4},
        {".5", 0.5}, {"12.5.6", 12.5}, {"abc", 0}, {"", 0}, {"-", 0}, {"0012", 12},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(text::leading_number(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(Numbers, HalvesGoToTheEvenNeighbour)
{
    // Ties go to the even whole number in both signs: 2.5 becomes 2 and -3.5 becomes -4. A value
    // beyond the qint64 range, such as 1e30, gives the largest qint64.
    const struct { double value; qint64 whole; } cases[] = {
        {12.5, 12}, {13.5, 14}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {12.4, 12}, {12.6, 13},
        {-2.5, -2}, {-3.5, -4}, {-12.6, -13}, {1e30, std::numeric_limits<qint64>::max()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::round_half_even(c.value), c.whole) << c.value;
}

TEST(Numbers, PriceMustBeASixteenBitWholeNumberAfterRounding)
{
    // The whole text, apart from surrounding spaces, must be a number, so "12abc", "1.2.3" and
    // "1e3" are refused. The rounded value must then fit 16 bits: "32767.5" rounds to 32768 and is
    // refused, while "-32768.5" rounds to the even -32768 and is kept.
    const struct { const char *text; std::optional<int> price; } cases[] = {
        {"12", 12}, {"-5", -5}, {"12.6", 13}, {"12.5", 12}, {" 8 ", 8}, {"32767", 32767},
        {"32767.4", 32767}, {"-32768", -32768}, {"-32768.5", -32768},
        {"32767.5", std::nullopt}, {"40000", std::nullopt}, {"-32769", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"12abc", std::nullopt},
        {"1.2.3", std::nullopt}, {"-", std::nullopt}, {"1e3", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::short_price(QString::fromUtf8(c.text)), c.price) << c.text;
}

TEST(Numbers, RoomNumberIsAboveZeroAndAtMostAHundred)
{
    // Trailing text is tolerated here, unlike for prices: "12abc" gives 12. "99.9" is accepted as
    // 100 and "12.5" gives 12, but "100.1", "0", "0.4" and negatives are refused.
    const struct { const char *text; std::optional<int> room; } cases[] = {
        {"1", 1}, {"100", 100}, {"12abc", 12}, {" 5", 5}, {"12.5", 12}, {"99.9", 100},
        {"0", std::nullopt}, {"101", std::nullopt}, {"100.1", std::nullopt}, {"-3", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"0.4", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::room_number(QString::fromUtf8(c.text)), c.room) << c.text;
}

TEST(Numbers, EveryReaderOfTheRoomCountConvertsItAlike)
{
    // The room count never fails. Unreadable or negative text gives 0, halves round to even, and
    // anything above 100, such as 500, gives 100.
    const struct { const char *text; int rooms; } cases[] = {
        {"12", 12}, {"12.5", 12}, {"13.5", 14}, {"12.6", 13}, {"0.5", 0}, {"1.5", 2},
        {"abc", 0}, {"", 0}, {"-3", 0}, {"500", 100}, {" 7", 7}, {"20 rooms", 20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(store::room_count_from_text(c.text), c.rooms) << c.text;
}

TEST(Numbers, TypedNumbersAreWrittenAsTyped)
{
    EXPECT_EQ(text::number_text(12), QByteArray("12"));
    EXPECT_EQ(text::number_text(12.5), QByteArray("12.5"));
    EXPECT_EQ(text::number_text(0.25), QByteArray("0.25"));
    // A typed 12.5 written back as text and read as a room count becomes 12, the same half-even
    // result as reading "12.5" directly.
    EXPECT_EQ(store::room_count_from_text(text::number_text(12.5)), 12);
}
