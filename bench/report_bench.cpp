// The takings report of a month on a journal of 2,000,000 rows (a year of a
// 100-room venue: openings, closings, waiter calls and orders of twenty items),
// against one plain SQL aggregate (takings per room) over the same dates.

#include "ratio.h"

#include "billing/report.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/database.h"
#include "store/statement.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace ktv;

namespace {

// Spread over 365 days at 2000000 / 365 = 5479 rows a day (integer division), so the last 165 rows
// fall on day index 365.
constexpr int journal_rows = 2'000'000;
// box_num cycles 1 to 100 through i % rooms.
constexpr int rooms = 100;

struct Journal
{
    QTemporaryDir dir;
    billing::ReportSource source;
    QDate first_day;

    Journal()
    {
        QString error;
        if (!store::create_bar_files(dir.path(), rooms, &error))
            qFatal("%s", qPrintable(error));
        // Gives the journal path and password used both here and by make_report.
        source = billing::bar_report_source(dir.path());
        store::OpenOptions options;
        options.password = source.journal_password;
        auto db = store::Database::open(source.journal_path, options, &error);
        if (!db)
            qFatal("%s", qPrintable(error));
        // One transaction around all inserts, so the rows commit once instead of row by row.
        db->begin();
        // Prepared once; each row rebinds its eight parameters and runs it.
        store::Statement st(*db, "INSERT INTO cus_waste (box_num, calldate, calltime, calltype, callvalue, callvaluename, callnum, thisvalue) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        const char *types[] = {"BB", "CC", "DD", "EE"};
        const QStringList names{QStringLiteral(u"燕京啤酒"), QStringLiteral(u"青岛啤酒"), QStringLiteral(u"花生"),
                                QStringLiteral(u"果盘"),     QStringLiteral(u"可乐"),     QStringLiteral(u"雪碧"),
                                QStringLiteral(u"龙井"),     QStringLiteral(u"咖啡")};
        first_day = QDate(2026, 1, 1);
        const int per_day = journal_rows / 365;
        for (int i = 0; i < journal_rows; ++i) {
            const int day = i / per_day;
            const QByteArray date = first_day.addDays(day).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
            // Spreads a day's rows over its seconds: row 2739 of a day gives 2739 * 86399 / 5479 =
            // 43191, written "11:59:51".
            const int second = (i % per_day) * 86399 / per_day;
            const QByteArray time = QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss")).toLatin1();
            const int kind = i % 10;  // one opening, one closing, one call, seven orders in ten rows
            // Orders take BB, CC, DD or EE by i % 4.
            const char *type = kind == 0 ? "KK" : kind == 1 ? "XX" : kind == 2 ? "AA" : types[i % 4];
            const bool order = kind > 2;
            const int item = i % 20;
            st.bind_int(1, 1 + i % rooms);
            st.bind_utf8(2, date);
            st.bind_utf8(3, time);
            st.bind_utf8(4, type);
            st.bind_int(5, order ? item : 0);
            st.bind_text(6, order ? names[item % names.size()] : QString());
            st.bind_int(7, order ? 1 + i % 3 : 0);
            // Quantity times the item's price: i = 13 is an order (kind 3) of item 13, quantity 2,
            // so 2 * (50000 + 13 * 12500) = 425000.
            st.bind_int(8, order ? (1 + i % 3) * (50000 + item * 12500) : 0);
            st.run();
        }
        db->commit();
    }
};

Journal &journal()
{
    // Built once, on the call made before compare, so the two million inserts are not timed.
    static Journal j;
    return j;
}

void BM_MonthReport(benchmark::State &state)
{
    Journal &j = journal();
    const QDate from(2026, 6, 1), to(2026, 6, 30);
    qint64 rows = 0;
    ktv::bench::compare(
        state, "a month's report on a 2000000-row journal / one plain SQL aggregate of the same rows", 3.0,
        [&] {
            // The baseline opens its own read-only connection and prepares its query on each run,
            // so that cost sits in the baseline time.
            sqlite3 *h = nullptr;
            sqlite3_open_v2(QFile::encodeName(j.source.journal_path).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, "SELECT box_num, count(*), sum(thisvalue) FROM cus_waste "
                                  "WHERE calldate >= ?1 AND calldate <= ?2 GROUP BY box_num", -1, &st, nullptr);
            // Both bounds as ISO text, which SQLite compares as strings; the upper one is the day
            // after to.
            const QByteArray a = from.toString(Qt::ISODate).toLatin1(), b = to.addDays(1).toString(Qt::ISODate).toLatin1();
            sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            qint64 sum = 0, count = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                count += sqlite3_column_int64(st, 1);
                sum += sqlite3_column_int64(st, 2);
            }
            benchmark::DoNotOptimize(sum);
            // Rows summed over all room groups; the counter gets the last run's value.
            rows = count;
            sqlite3_finalize(st);
            sqlite3_close(h);
        },
        [&] {
            billing::Report report;
            QString error;
            // A failed report marks the benchmark skipped with the report's error text.
            if (!billing::make_report(j.source, {from, to, QDateTime(QDate(2027, 1, 1), QTime(0, 0))}, &report, &error))
                state.SkipWithError(qPrintable(error));
            benchmark::DoNotOptimize(report.takings);
        });
    state.counters["rows"] = double(rows);
}
// Ten iterations, each timing both sides.
BENCHMARK(BM_MonthReport)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // An application object exists for the whole benchmark run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // 1 when the report figure missed its 3.0 target.
    return ktv::bench::print_summary();
}
