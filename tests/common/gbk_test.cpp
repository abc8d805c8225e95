#include "text/gbk.h"

#include <gtest/gtest.h>

using namespace ktv;

namespace {
QByteArray g(const char *utf8) { return gbk::from_unicode(QString::fromUtf8(utf8)); }
}

TEST(Gbk, RoundTripsChineseText)
{
    const QString text = QStringLiteral(u"月亮代表我的心, ABC 123");
    const QByteArray bytes = gbk::from_unicode(text);
    EXPECT_EQ(bytes.size(), 7 * 2 + 9);
    EXPECT_EQ(gbk::to_unicode(bytes), text);
    EXPECT_EQ(g("啊"), QByteArray("\xB0\xA1"));
}

TEST(Gbk, UnmappableAndInvalidInputDegradeWithoutLoss)
{
    EXPECT_EQ(g("a\xF0\x9F\x98\x80" "b"), QByteArray("a?b"));
    EXPECT_EQ(gbk::to_unicode(QByteArray("a\xB0")), QStringLiteral(u"a\uFFFD"));
}

TEST(Gbk, CountsCharactersNotBytes)
{
    struct Case { const char *utf8; int chars; } cases[] = {
        {"", 0}, {"abc", 3}, {"啊", 1}, {"我的A", 3}, {"一二三四五六七八九十一二三四五六", 16},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gbk::char_count(g(c.utf8)), c.chars) << c.utf8;
    EXPECT_EQ(gbk::char_count(QByteArray("a\xB0")), 2);  // half character at the end
}

TEST(Gbk, FirstCharacterCodeIsSigned16Bit)
{
    EXPECT_EQ(gbk::first_char_code(g("啊")), -20319);
    EXPECT_EQ(gbk::first_char_code(g("匝")), -11055);
    EXPECT_EQ(gbk::first_char_code(g("她")), -13315);
    EXPECT_EQ(gbk::first_char_code(QByteArray("A")), 65);
    EXPECT_EQ(gbk::first_char_code(QByteArray()), 0);
}

TEST(Gbk, CutNeverSplitsADoubleByteCharacter)
{
    const QByteArray s = g("a我们");  // 1 + 2 + 2 bytes
    EXPECT_EQ(gbk::cut(s, 5), s);
    EXPECT_EQ(gbk::cut(s, 4), g("a我"));
    EXPECT_EQ(gbk::cut(s, 2), QByteArray("a"));
    EXPECT_EQ(gbk::cut(s, 0), QByteArray());
    EXPECT_EQ(gbk::left_chars(s, 2), g("a我"));
}

TEST(Gbk, OrdersByUnsignedBytes)
{
    EXPECT_LT(gbk::compare(g("啊"), g("擦")), 0);
    EXPECT_LT(gbk::compare(QByteArray("z"), g("啊")), 0);
    EXPECT_LT(gbk::compare(QByteArray("ab"), QByteArray("abc")), 0);
    EXPECT_EQ(gbk::compare(QByteArray("ab"), QByteArray("ab")), 0);
}
