/*
 * Reads and writes a room's opening moment: moment_text writes the stored form, and parse_moment
 * splits the text at its first blank, hands the date part to parse_date and the rest to
 * parse_time, and refuses the moment when either part fails.
 */
#include "billing/moment.h"

#include <QRegularExpression>

namespace ktv::billing {
namespace {

std::optional<QTime> parse_time(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return QTime(0, 0);
    int shift = -1;  // -1: 24-hour clock; 0: morning; 12: afternoon
    static const QRegularExpression marker(QStringLiteral(u"^(上午|下午|AM|PM|A\\.M\\.|P\\.M\\.)\\s*|\\s*(上午|下午|AM|PM|A\\.M\\.|P\\.M\\.)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = marker.match(text);
    if (m.hasMatch()) {
        const QString word = (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toUpper();
        shift = word.startsWith(u'P') || word == u"下午" ? 12 : 0;
        // The marker is cut out so the clock pattern sees only digits and colons.
        text.remove(m.capturedStart(), m.capturedLength());
    }
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch c = clock.match(text);
    if (!c.hasMatch())
        return std::nullopt;
    int hour = c.captured(1).toInt();
    const int minute = c.captured(2).toInt();
    const int second = c.captured(3).isEmpty() ? 0 : c.captured(3).toInt();
    if (shift >= 0) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // A 12-hour hour must be 1 to 12 and maps as hour % 12 plus the shift: 12 AM gives 0, 12
        // PM gives 12, 8 PM gives 20.
        hour = hour % 12 + shift;
    }
    // QTime refuses hours over 23 and minutes or seconds over 59, so "25:00" fails here.
    const QTime t(hour, minute, second);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QDate> parse_date(const QString &text)
{
    // The separator is captured and must repeat, so a dash followed by a slash matches neither
    // pattern.
    static const QRegularExpression year_first(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    static const QRegularExpression year_last(QStringLiteral("^(\\d{1,2})([-/.])(\\d{1,2})\\2(\\d{4})$"));
    QRegularExpressionMatch m = year_first.match(text);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    m = year_last.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int a = m.captured(1).toInt(), b = m.captured(3).toInt(), year = m.captured(4).toInt();
    const QDate day_first(year, b, a), month_first(year, a, b);
    // With the year last, "13/12/YYYY" can only be day first and "12/13/YYYY" only month first;
    // when both readings are valid they are taken only if the two numbers are equal.
    if (day_first.isValid() && month_first.isValid())
        return a == b ? std::optional<QDate>(day_first) : std::nullopt;  // 03/04 names two days
    if (day_first.isValid())
        return day_first;
    if (month_first.isValid())
        return month_first;
    return std::nullopt;
}

}  // namespace

QString moment_text(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QDateTime> parse_moment(const QString &text)
{
    const QString t = text.trimmed();
    // Only the first blank splits, so a time such as "8:15 PM" after the date reaches parse_time
    // whole.
    const qsizetype blank = t.indexOf(u' ');
    const std::optional<QDate> date = parse_date(blank < 0 ? t : t.left(blank));
    if (!date)
        return std::nullopt;
    const std::optional<QTime> time = parse_time(blank < 0 ? QString() : t.mid(blank + 1));
    if (!time)
        return std::nullopt;
    return QDateTime(*date, *time);
}

}  // namespace ktv::billing
