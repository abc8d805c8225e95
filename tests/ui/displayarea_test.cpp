// The display area the programs lay their windows out in: the primary display,
// or the share of a desktop the demo gives each program in KTV_SCREEN_AREA.

#include "ui/displayarea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

class DisplayAreaTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only four comma-separated integers with a positive width and height give an area; blanks
    // around the numbers and a negative origin are accepted, and every other text gives a null
    // QRect.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("area");
        QTest::newRow("area") << QStringLiteral("960,0,640,900") << QRect(960, 0, 640, 900);
        QTest::newRow("blanks") << QStringLiteral(" 10, 20 ,30,40 ") << QRect(10, 20, 30, 40);
        QTest::newRow("negative origin") << QStringLiteral("-5,-6,7,8") << QRect(-5, -6, 7, 8);
        QTest::newRow("a flag, not an area") << QStringLiteral("1") << QRect();
        QTest::newRow("empty") << QString() << QRect();
        QTest::newRow("three numbers") << QStringLiteral("1,2,3") << QRect();
        QTest::newRow("five numbers") << QStringLiteral("1,2,3,4,5") << QRect();
        QTest::newRow("no width") << QStringLiteral("0,0,0,480") << QRect();
        QTest::newRow("negative height") << QStringLiteral("0,0,640,-1") << QRect();
        QTest::newRow("a word") << QStringLiteral("0,0,wide,480") << QRect();
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QRect, area);
        // Each row's text goes straight to parse_area, with no environment involved.
        QCOMPARE(ktv::ui::parse_area(text), area);
    }

    void the_variable_wins_over_the_primary_display()
    {
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        qunsetenv("KTV_SCREEN_AREA");
        // With the variable unset, the area is the primary screen's geometry.
        QCOMPARE(ktv::ui::display_area(), primary);
        qputenv("KTV_SCREEN_AREA", "480,0,640,480");
        QCOMPARE(ktv::ui::display_area(), QRect(480, 0, 640, 480));
        qputenv("KTV_SCREEN_AREA", "garbage");
        // A value that does not parse falls back to the primary screen rather than a null rect.
        QCOMPARE(ktv::ui::display_area(), primary);
        // Unsetting at the end keeps the variable from reaching later tests in the same process.
        qunsetenv("KTV_SCREEN_AREA");
    }
};

QTEST_MAIN(DisplayAreaTest)
#include "displayarea_test.moc"
