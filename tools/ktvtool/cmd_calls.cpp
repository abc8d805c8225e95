// calls: the answered calls of a business day with how long each waited.
#include "command.h"

#include "billing/report.h"
#include "billing/waits.h"
#include "store/database.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

namespace {

/** Lists the answered calls of a business day with their waiting times (UTF-8 text, or CSV); reads only. */
int run(const QStringList &args)
{
    const QString usage = QStringLiteral("usage: ktvtool calls BARDIR [--day DATE] [--csv]");
    QString dir;
    QDate day;
    bool csv = false;
    // Options and the folder may come in any order. A second positional argument or an unknown
    // "--" option gives the usage text.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--day")) {
            // "--day" as the last argument reads an empty text, which then fails the date check
            // with "" in the message.
            const QString text = i + 1 < args.size() ? args[++i] : QString();
            // Only year-month-day separated by dashes parses; a date written with slashes fails.
            day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid())
                return ktv_fail(QStringLiteral("calls: --day needs a date as YYYY-MM-DD, not \"%1\"").arg(text));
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
    // Checked before anything is read, so a wrong folder is named as such instead of failing later
    // on the journal.
    if (!QFileInfo(source.boxall_path).isFile())
        return ktv_fail(QStringLiteral("calls: %1 is not a bar folder (no box_all.ini)").arg(dir), 1);
    // The business day start decides which day "now" belongs to when --day is absent. It is also
    // passed on to read_call_waits.
    const QTime day_start = ktv::billing::business_day_start(source.boxall_path);
    // Without --day, the business day that holds the current moment is used.
    if (!day.isValid())
        day = ktv::billing::business_day(QDateTime::currentDateTime(), day_start);

    ktv::store::OpenOptions options;
    options.password = source.journal_password;
    // Even with read_only set, the journal's password still comes from the bar's source.
    options.read_only = true;  // a report changes nothing, not even an older file's columns
    QString error;
    auto journal = ktv::store::Database::open(source.journal_path, options, &error);
    if (!journal)
        return ktv_fail(QStringLiteral("calls: %1").arg(error), 1);
    QList<ktv::billing::CallWait> waits;
    if (!ktv::billing::read_call_waits(*journal, day, day_start, &waits, &error))
        return ktv_fail(QStringLiteral("calls: %1").arg(error), 1);
    const ktv::billing::TextTable table = ktv::billing::call_waits_table(day, waits);
    // CSV is written exactly as csv_bytes gives it. Only the text form is split into UTF-8 lines.
    if (csv) {
        ktv_out(ktv::billing::csv_bytes(table));
        return 0;
    }
    QByteArray out;
    for (const QString &line : ktv::billing::text_lines(table))
        out += line.toUtf8() + '\n';
    ktv_out(out);
    return 0;
}

const KtvCommand command("calls", "BARDIR [--day DATE] [--csv]      the answered calls of a day and how long each waited",
                         run);

}  // namespace
