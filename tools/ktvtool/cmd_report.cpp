/*
 * Builds the takings report of a bar folder and prints it, either as text lines or as one table in
 * text or CSV. Arguments are read in one pass. Missing dates are then filled from the business
 * day, which is set by the start time found in the folder's box_all.ini. make_report fills a
 * Report. That Report is printed whole with report_lines, or reduced to the table chosen by --by
 * (Totals for a bare --csv).
 */
#include "command.h"

#include "billing/report.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

namespace {

using ktv::billing::ReportTable;

/** The takings report of a bar folder (UTF-8 text, or CSV with --csv); reads only. */
int run(const QStringList &args)
{
    const QString usage = QStringLiteral(
        "usage: ktvtool report BARDIR [--from DATE] [--to DATE] [--by room|item|catalogue|hour|day] [--csv]");
    QString dir, by;
    QDate from, to;
    bool csv = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // value() moves i past the option's argument. At the end of the list it returns an empty
        // string, which fails the date parse for --from/--to and leaves by empty for --by.
        auto value = [&]() { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            const QString text = value();
            const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                return ktv_fail(QStringLiteral("report: %1 needs a date as YYYY-MM-DD, not \"%2\"").arg(a, text));
            (a == QLatin1String("--from") ? from : to) = date;
        } else if (a == QLatin1String("--by")) {
            by = value();
        } else if (a == QLatin1String("--csv")) {
            csv = true;
        } else if (dir.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            dir = a;
        } else {
            return ktv_fail(usage);
        }
    }
    if (dir.isEmpty())
        return ktv_fail(usage);
    const ktv::billing::ReportSource source = ktv::billing::bar_report_source(dir);
    if (!QFileInfo(source.boxall_path).isFile())
        return ktv_fail(QStringLiteral("report: %1 is not a bar folder (no box_all.ini)").arg(dir), 1);
    // table stays empty only for plain text without --by. Because --csv alone selects Totals,
    // *table is always set when csv is true.
    std::optional<ReportTable> table;
    if (by == QLatin1String("room"))
        table = ReportTable::Rooms;
    else if (by == QLatin1String("item"))
        table = ReportTable::Items;
    else if (by == QLatin1String("catalogue"))
        table = ReportTable::Catalogues;
    else if (by == QLatin1String("hour"))
        table = ReportTable::Hours;
    else if (by == QLatin1String("day"))
        table = ReportTable::Days;
    else if (!by.isEmpty())
        return ktv_fail(QStringLiteral("report: --by takes room, item, catalogue, hour or day, not \"%1\"").arg(by));
    else if (csv)
        table = ReportTable::Totals;

    const QDateTime now = QDateTime::currentDateTime();
    // With no dates, the range is the current business day. With only one date, the range is that
    // single day: --to D alone gives D..D.
    if (!from.isValid() && !to.isValid())
        from = to = ktv::billing::business_day(now, ktv::billing::business_day_start(source.boxall_path));
    else if (!from.isValid())
        from = to;
    else if (!to.isValid())
        to = from;
    if (to < from)
        return ktv_fail(QStringLiteral("report: --to %1 is before --from %2")
                            .arg(to.toString(Qt::ISODate), from.toString(Qt::ISODate)));

    ktv::billing::Report report;
    QString error;
    if (!ktv::billing::make_report(source, {from, to, now}, &report, &error))
        return ktv_fail(QStringLiteral("report: %1").arg(error), 1);
    // A note is only a warning on stderr. Its code 0 is dropped and the report is still printed.
    if (!report.note.isEmpty())
        ktv_fail(QStringLiteral("report: no time charge: %1").arg(report.note), 0);
    if (csv) {
        ktv_out(ktv::billing::csv_bytes(ktv::billing::report_table(report, *table)));
        return 0;
    }
    // Each line is written in UTF-8 and ended with '\n', including the last one.
    const QStringList lines = table ? ktv::billing::text_lines(ktv::billing::report_table(report, *table))
                                    : ktv::billing::report_lines(report);
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + '\n';
    ktv_out(out);
    return 0;
}

const KtvCommand command("report",
                         "BARDIR [--from DATE] [--to DATE] [--by room|item|catalogue|hour|day] [--csv]   takings",
                         run);

}  // namespace
