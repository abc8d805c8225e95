/*
 * Checks the GBK helpers: converting to and from Unicode and UTF-8, counting and cutting by whole
 * double-byte characters, reading the first character's code, byte-order comparison and blank
 * trimming. Text that GBK cannot hold becomes '?', and a lone lead byte decodes to U+FFFD. The
 * UTF-8 path is tested both on listed odd sequences and on thousands of random strings against the
 * `QString` route.
 */
#include "text/gbk.h"

#include <gtest/gtest.h>

using namespace ktv;

namespace {
// Builds GBK bytes from a UTF-8 literal, so the expected values can be written as readable
// Chinese.
QByteArray g(const char *utf8) { return gbk::from_unicode(QString::fromUtf8(utf8)); }
}

TEST(Gbk, RoundTripsChineseText)
{
    const QString text = QStringLiteral(u"月亮代表我的心, ABC 123");
    const QByteArray bytes = gbk::from_unicode(text);
    // The seven Chinese characters take 2 bytes each; ", ABC 123" is 9 single ASCII bytes, giving
    // 23 in all.
    EXPECT_EQ(bytes.size(), 7 * 2 + 9);
    EXPECT_EQ(gbk::to_unicode(bytes), text);
    EXPECT_EQ(g("啊"), QByteArray("\xB0\xA1"));
}

TEST(Gbk, UnmappableAndInvalidInputDegradeWithoutLoss)
{
    // A four-byte UTF-8 character with no GBK form becomes a single '?', not one per byte.
    EXPECT_EQ(g("a\xF0\x9F\x98\x80" "b"), QByteArray("a?b"));
    // A lead byte with no second byte at the end decodes to U+FFFD, and the 'a' before it is kept.
    EXPECT_EQ(gbk::to_unicode(QByteArray("a\xB0")), QStringLiteral(u"a\uFFFD"));
}

TEST(Gbk, CountsCharactersNotBytes)
{
    struct Case { const char *utf8; int chars; } cases[] = {
        {"", 0}, {"abc", 3}, {"啊", 1}, {"我的A", 3}, {"一二三四五六七八九十一二三四五六", 16},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gbk::char_count(g(c.utf8)), c.chars) << c.utf8;
    // The dangling lead byte still counts as one character, giving 1 + 1 = 2.
    EXPECT_EQ(gbk::char_count(QByteArray("a\xB0")), 2);  // half character at the end
}

TEST(Gbk, FirstCharacterCodeIsSigned16Bit)
{
    // The expected value is the bytes B0 A1 read as a 16-bit number and then taken as signed:
    // 0xB0A1 is 45217, and 45217 − 65536 = −20319.
    EXPECT_EQ(gbk::first_char_code(g("啊")), -20319);
    EXPECT_EQ(gbk::first_char_code(g("匝")), -11055);
    EXPECT_EQ(gbk::first_char_code(g("她")), -13315);
    // A single-byte character gives its own byte value; empty input gives 0.
    EXPECT_EQ(gbk::first_char_code(QByteArray("A")), 65);
    EXPECT_EQ(gbk::first_char_code(QByteArray()), 0);
}

TEST(Gbk, CutNeverSplitsADoubleByteCharacter)
{
    const QByteArray s = g("a我们");  // 1 + 2 + 2 bytes
    EXPECT_EQ(gbk::cut(s, 5), s);
    // A limit of 4 bytes would take only the first byte of the second Chinese character, so that
    // character is dropped; a limit of 2 likewise keeps only "a".
    EXPECT_EQ(gbk::cut(s, 4), g("a我"));
    EXPECT_EQ(gbk::cut(s, 2), QByteArray("a"));
    EXPECT_EQ(gbk::cut(s, 0), QByteArray());
    // `left_chars` counts characters rather than bytes, so 2 keeps "a" plus one Chinese character.
    EXPECT_EQ(gbk::left_chars(s, 2), g("a我"));
}

TEST(Gbk, OrdersByUnsignedBytes)
{
    EXPECT_LT(gbk::compare(g("啊"), g("擦")), 0);
    // Bytes compare as unsigned, so ASCII 'z' sorts before any double-byte character; a shorter
    // prefix sorts first.
    EXPECT_LT(gbk::compare(QByteArray("z"), g("啊")), 0);
    EXPECT_LT(gbk::compare(QByteArray("ab"), QByteArray("abc")), 0);
    EXPECT_EQ(gbk::compare(QByteArray("ab"), QByteArray("ab")), 0);
}

TEST(Gbk, FromUtf8GivesTheBytesOfFromUnicode)
{
    const QByteArray cases[] = {
        "", "plain ascii", "\xE4\xB8\xAD\xE6\x96\x87 mixed \xE2\x82\xAC",  // 中文, euro sign
        "\xF0\x9F\x98\x80 emoji", "\xE2\x99\xAB note", "\xC2\x80", "\xEF\xBF\xBD",
        "\xEF\xBB\xBF\xE4\xB8\xAD", "\xEF\xBB\xBF", "x\xEF\xBB\xBFx",  // byte order marks
        "\xE4\xB8", "\xE4x\xB8\xAD", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\x80",
        "\x80\x80", "\xFF\xFE", "\xF0\x9F\x98", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
    };
    for (const QByteArray &utf8 : cases)
        EXPECT_EQ(gbk::from_utf8(utf8), gbk::from_unicode(QString::fromUtf8(utf8))) << utf8.toHex().constData();

    // Random byte strings, weighted towards the bytes of UTF-8 sequences.
    const unsigned char pool[] = {'a', ' ', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBB, 0xBF, 0xC0, 0xC2, 0xDF,
                                  0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xB8, 0xAD};
    // A fixed-seed linear congruential generator makes the 5000 strings the same on every run;
    // each string is 0 to 8 bytes long.
    quint32 seed = 12345;
    for (int round = 0; round < 5000; ++round) {
        QByteArray utf8;
        const int len = int(seed % 9);
        for (int i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            utf8.append(char(pool[(seed >> 16) % sizeof pool]));
        }
        // The seed is advanced once more, so the next length is not drawn from the state that
        // picked this string's last byte.
        seed = seed * 1103515245u + 12345u;
        ASSERT_EQ(gbk::from_utf8(utf8), gbk::from_unicode(QString::fromUtf8(utf8))) << utf8.toHex().constData();
    }
}

TEST(Gbk, OddSequencesWholeGiveOneMark)
{
    // By default each byte of a malformed sequence gives one '?'; with `Whole` a malformed but
    // complete sequence gives one '?'. A truncated sequence still gives one per byte, and a
    // leading byte-order mark becomes '?' instead of being dropped.
    struct Case { QByteArray utf8; QByteArray per_byte; QByteArray whole; } cases[] = {
        {"\xE4\xB8\xAD", g("中"), g("中")},
        {"\xED\xA0\x80", "???", "?"},             // a surrogate
        {"\xE0\x80\x80", "???", "?"},             // overlong
        {"\xF4\x90\x80\x80", "????", "?"},        // past U+10FFFF
        {"\xEF\xBB\xBFx", "x", "?x"},             // leading byte order mark
        {"\xE4\xB8", "??", "??"},                 // cut short: one mark per byte either way
        {"\xF0\x9F\x98\x80", "?", "?"},
    };
    for (const auto &c : cases) {
        // Both outputs start with "<", which the expected text must keep, showing that
        // `append_from_utf8` appends rather than replaces.
        std::string per_byte = "<", whole = "<";
        gbk::append_from_utf8(per_byte, std::string_view(c.utf8.constData(), size_t(c.utf8.size())));
        gbk::append_from_utf8(whole, std::string_view(c.utf8.constData(), size_t(c.utf8.size())), gbk::OddSequence::Whole);
        EXPECT_EQ(QByteArray::fromStdString(per_byte), "<" + c.per_byte) << c.utf8.toHex().constData();
        EXPECT_EQ(QByteArray::fromStdString(whole), "<" + c.whole) << c.utf8.toHex().constData();
    }
}

TEST(Gbk, TrimmedViewDropsBlanksOnly)
{
    // Only spaces and tabs are trimmed; the trailing CR is not a blank, so trimming from the end
    // stops there and the tab and space before it stay.
    EXPECT_EQ(gbk::trimmed_view(QByteArrayView(" \t a b\t \r")), QByteArrayView("a b\t \r"));
    EXPECT_EQ(gbk::trimmed_view(std::string_view(" \t ")), std::string_view());
    EXPECT_EQ(gbk::trimmed(" x "), QByteArray("x"));
}
