/*
 * Tests the station's business report window and its time charge setting, each time against a
 * fresh venue from make_venue. The first test writes one evening of journal rows into the detail
 * database and opens the report from the main window's menu. It then checks the default range, the
 * totals, the room and item tables and how they sort, the hourly chart, the CSV export and
 * printing to PDF. The second test turns on time charge in TimeChargeDialog and follows room 5's
 * bill lines: they stay at four until a period table is stored, then gain a time line.
 */
#include "main_window/boxserver.h"
#include "report/reportwindow.h"
#include "station_files/national.h"
#include "station_files/stationprompts.h"
#include "station_files/stationsettings.h"
#include "station_fixture.h"

#include "billing/journal.h"
#include "billing/timecharge.h"
#include "platform/paths.h"
#include "platform/share.h"
#include "profile/barsettings.h"
#include "profile/profile.h"
#include "store/database.h"
#include "store/roomtables.h"
#include "ui/recordingprompts.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktv;
using namespace ktv::barstation;
using ktv::barstation::test::make_venue;

namespace {

/** One journal row of the evening. */
struct Row
{
    // Dates are ISO text and times are "HH:mm:ss". type is the journal call type. name defaults to
    // empty, quantity to zero and amount to "0". amount is decimal text that Money::from_text
    // reads, so "48.5" keeps its half.
    int room;
    const char *date, *time, *type;
    const char16_t *name = u"";
    qint64 quantity = 0;
    const char *amount = "0";
};

/** Appends \a rows to the station's detail.mdb. */
void write_journal(const QList<Row> &rows)
{
    store::OpenOptions options;
    options.password = journal_db_password();
    auto db = store::Database::open(journal_db_path(), options);
    // QVERIFY inside a helper returns from the helper only, so the calling test goes on to its own
    // checks.
    QVERIFY(db);
    for (const Row &r : rows) {
        billing::JournalRow row;
        row.box_num = r.room;
        row.date = QDate::fromString(QLatin1String(r.date), Qt::ISODate);
        row.time = QTime::fromString(QLatin1String(r.time), QStringLiteral("HH:mm:ss"));
        row.calltype = QLatin1String(r.type);
        row.callvaluename = QString::fromUtf16(r.name);
        // callvalue is the length of the name, e.g. 4 for 燕京啤酒 and 1 for the single space.
        row.callvalue = row.callvaluename.size();
        row.callnum = r.quantity;
        // The result of from_text is dereferenced unchecked; every amount in evening is plain
        // decimal text.
        row.thisvalue = *Money::from_text(QString::fromLatin1(r.amount));
        QString error;
        QVERIFY2(billing::append_row(*db, row, &error), qPrintable(error));
    }
}

// Room 1 opens at 19:00 and has orders of 36 and 48.5, so its amount is 84.5. Room 5 opens at
// 20:15 and has orders of 32 and 24, the last at 01:05 the next morning, so its amount is 56. The
// day total is 140.5 from two KK openings and four priced orders. The beer item adds up to
// quantity 5 = 3 + 2 and amount 60 = 36 + 24.
const QList<Row> evening{
    {1, "2026-12-13", "19:00:00", "KK"},
    {1, "2026-12-13", "19:30:00", "BB", u"燕京啤酒", 3, "36"},
    {1, "2026-12-13", "21:10:00", "CC", u"果盘", 1, "48.5"},
    {1, "2026-12-13", "22:00:00", "XX"},
    {5, "2026-12-13", "20:15:00", "KK"},
    {5, "2026-12-13", "20:40:00", "AA", u" "},
    {5, "2026-12-13", "23:20:00", "DD", u"可乐", 4, "32"},
    {5, "2026-12-14", "01:05:00", "BB", u"燕京啤酒", 2, "24"},
};

}  // namespace

class ReportWindowTest : public QObject
{
    Q_OBJECT

private:
    // The recorded prompts; init empties their critical list before each test.
    ktv::ui::RecordingPrompts m_prompts;

    template <typename T>
    static T *child(QObject &parent, const char *name)
    {
        return parent.findChild<T *>(QString::fromLatin1(name));
    }

    // Collects the texts of column c from top to bottom. Each cell must hold an item, or the call
    // dereferences null.
    static QStringList column(QTableWidget *table, int c)
    {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << table->item(r, c)->text();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        platform::set_share_runner([](const QString &, const QStringList &) { return 0; });
    }

    void init()
    {
        m_prompts.critical.clear();
    }

    void the_menu_opens_the_report_of_today_and_a_chosen_day_shows_its_figures()
    {
        make_venue(5, 5);  // room 5 open since 2026-12-13 20:15:00
        write_journal(evening);
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        boxserver station(options);
        station.show();
        // kkk3 is the menu entry that opens the report.
        QAction *entry = child<QAction>(station, "kkk3");
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral(u"营业报表"));
        entry->trigger();
        auto *window = child<ReportWindow>(station, "report_window");
        QVERIFY(window);
        QVERIFY(window->isVisible());
        // The report is built asynchronously, so the test polls busy() rather than reading figures
        // at once.
        QTRY_VERIFY(!window->busy());
        // With a 06:00 start, a moment before six in the morning belongs to the previous business
        // day.
        const QDate today = billing::business_day(QDateTime::currentDateTime(), QTime(6, 0));
        QCOMPARE(window->report().from, today);
        QCOMPARE(window->report().to, today);
        // A second trigger reuses the existing window instead of creating another child.
        entry->trigger();  // the same window again
        QCOMPARE(station.findChildren<ReportWindow *>().size(), 1);
        QTRY_VERIFY(!window->busy());

        // The spy is connected before make() so the made signal cannot be missed; its first
        // argument tells whether the report was built.
        QSignalSpy made(window, &ReportWindow::made);
        window->set_range(QDate(2026, 12, 13), QDate(2026, 12, 13));
        window->make();
        QTRY_COMPARE(made.size(), 1);
        QCOMPARE(made[0][0].toBool(), true);
        const QString totals = child<QLabel>(*window, "report_totals")->text();
        QVERIFY2(totals.startsWith(QStringLiteral(u"营业额 140.5 元    开房 2 次    点单 4    呼叫服务 1")), qPrintable(totals));
        QVERIFY2(totals.endsWith(QStringLiteral(u"营业中包房：5")), qPrintable(totals));

        auto *rooms = child<QTableWidget>(*window, "report_rooms");
        // Column 0 is the room number, column 6 the amount and column 7 the open mark, which only
        // room 5 carries.
        QCOMPARE(column(rooms, 0), (QStringList{u"1"_qs, u"5"_qs}));
        QCOMPARE(column(rooms, 6), (QStringList{u"84.5"_qs, u"56"_qs}));
        QCOMPARE(column(rooms, 7), (QStringList{QString(), u"营业中"_qs}));
        // Sorting the amount column compares numbers, so 56 comes before 84.5 and room 5 moves to
        // the top.
        rooms->sortItems(6, Qt::AscendingOrder);
        QCOMPARE(column(rooms, 0), (QStringList{u"5"_qs, u"1"_qs}));

        auto *items = child<QTableWidget>(*window, "report_items");
        QCOMPARE(column(items, 2), (QStringList{u"燕京啤酒"_qs, u"果盘"_qs, u"可乐"_qs}));
        QCOMPARE(column(items, 5), (QStringList{u"60"_qs, u"48.5"_qs, u"32"_qs}));
        items->sortItems(5, Qt::AscendingOrder);  // as numbers: 32 < 48.5 < 60
        QCOMPARE(column(items, 5), (QStringList{u"32"_qs, u"48.5"_qs, u"60"_qs}));

        auto *hours = child<QChartView>(*window, "report_hours");
        // Each bar is one hour counted from the 06:00 day start, so the index is (hour − 6) mod
        // 24. That gives 19:00 → 13, 23:00 → 17 and 01:00 → 19.
        auto *series = qobject_cast<QBarSeries *>(hours->chart()->series().value(0));
        QVERIFY(series);
        QBarSet *set = series->barSets().value(0);
        QCOMPARE(set->count(), 24);
        QCOMPARE(set->at(13), 36.0);  // 19:00-20:00
        QCOMPARE(set->at(17), 32.0);  // 23:00
        QCOMPARE(set->at(19), 24.0);  // 01:00 the next morning, the same business day

        QTemporaryDir out;
        QString error;
        const QStringList files = window->export_csv(out.path(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The export makes six files named after the day, such as report-20261213-items.csv. Each
        // begins with a UTF-8 byte order mark and ends its lines with CRLF.
        QCOMPARE(files.size(), 6);
        QFile items_csv(out.filePath(QStringLiteral("report-20261213-items.csv")));
        QVERIFY(items_csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = items_csv.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // In this row, 5 is the quantity 3 + 2 and 60 is the amount 36 + 24.
        QVERIFY(QString::fromUtf8(bytes).contains(u"酒类,4,燕京啤酒,5,2,60\r\n"_qs));

        const QString pdf = out.filePath(QStringLiteral("report.pdf"));
        // The environment variable sends print() to the named PDF file. It is unset right after so
        // later printing is not redirected.
        qputenv("KTV_PRINT_TO_PDF", pdf.toLocal8Bit());
        QVERIFY2(window->print(&error), qPrintable(error));
        qunsetenv("KTV_PRINT_TO_PDF");
        QVERIFY(QFileInfo(pdf).size() > 0);
        window->close();
    }

    void the_time_charge_is_turned_on_in_the_report_window_and_shows_on_the_bill()
    {
        make_venue(5, 5);
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        boxserver station(options);
        // Off: the bill is the items alone.
        station.Fill_l_BOXdetail(5);
        // With time charge off, room 5's bill has four lines.
        QCOMPARE(station.bill_lines().size(), 4);

        {
            TimeChargeDialog dialog(platform::program_dir());
            child<QCheckBox>(dialog, "time_charge_on")->setChecked(true);
            // With no periods stored, save() returns this message, and the bill stays at four
            // lines with the reason in the status text.
            QCOMPARE(dialog.save(), QStringLiteral(u"时段表无法识别：没有设定任何时段"));
        }
        station.Fill_l_BOXdetail(5);
        QCOMPARE(station.bill_lines().size(), 4);
        QVERIFY2(station.status_text().startsWith(QStringLiteral(u"包房时长未计费：时段表无法识别")),
                 qPrintable(station.status_text()));

        QString error;
        // Eight period texts make up two periods, 0:00–12:00 and 12:00–24:00; the four empty ones
        // are unused slots.
        QVERIFY(store::write_periods({rooms_db_path(), rooms_db_password()},
                                     {u"0:00"_qs, u"12:00"_qs, u"12:00"_qs, u"24:00"_qs, {}, {}, {}, {}}, &error));
        {
            TimeChargeDialog dialog(platform::program_dir());
            // The first dialog's checked box was kept even though its save reported an error, so
            // the new dialog opens checked.
            QVERIFY(child<QCheckBox>(dialog, "time_charge_on")->isChecked());
            // An empty string from save() means the setting and its periods were accepted.
            QCOMPARE(dialog.save(), QString());
        }
        station.Fill_l_BOXdetail(5);
        const QStringList lines = station.bill_lines();
        QCOMPARE(lines.size(), 5);
        // The time line sits third, and its text starts with billing::time_line_name followed by
        // "* ".
        QVERIFY2(lines[2].startsWith(QString::fromUtf16(billing::time_line_name) + QStringLiteral("* ")), qPrintable(lines[2]));
        QVERIFY2(lines[2].endsWith(u" =  0"_qs), qPrintable(lines[2]));  // the reset's prices are 0
    }
};

QTEST_MAIN(ReportWindowTest)
#include "report_window_test.moc"
