/*
 * Prints the current bill of one open room. It reads the room's opening moment from box_all.ini,
 * then the bill recorded since that moment from the journal opened read-only, then adds a
 * time-charge line computed up to now, and writes every line as UTF-8. No folder lock is taken and
 * nothing is written.
 */
#include "cmd_bar.h"
#include "command.h"

#include "billing/bill.h"
#include "billing/moment.h"
#include "billing/report.h"
#include "billing/roomstate.h"
#include "billing/timecharge.h"
#include "store/database.h"

namespace {

/** Prints the lines of a room's bill as the bar's bill panel lists them (UTF-8); reads only. */
int run(const QStringList &args)
{
    BarRoom bar;
    int code = 0;
    if (!parse_bar_room("bill", args, &bar, &code))
        return code;
    const QString stored = ktv::billing::opening_value(bar.boxall_path(), bar.room);
    // An empty opening value is how a room that is not open shows here.
    if (stored.isEmpty())
        return ktv_fail(QStringLiteral("bill: room %1 is not open").arg(bar.room), 1);
    const std::optional<QDateTime> opened = ktv::billing::parse_moment(stored);
    if (!opened)
        return ktv_fail(QStringLiteral("bill: the opening moment of room %1 cannot be read: \"%2\"").arg(bar.room).arg(stored), 1);
    // Passing true opens the journal read-only and not exclusively.
    auto journal = open_bar_journal("bill", bar, true);
    if (!journal)
        return 1;
    ktv::billing::Bill bill;
    QString error;
    if (!ktv::billing::read_bill(*journal, bar.room, *opened, &bill, &error))
        return ktv_fail(QStringLiteral("bill: %1").arg(error), 1);
    QString note;
    const std::optional<ktv::billing::BillItem> time = ktv::billing::bill_time_line(
        bar.boxall_path(), ktv::billing::bar_report_source(bar.dir).rooms, bar.room, *opened,
        QDateTime::currentDateTime(), &note);
    // A missing time line does not stop the bill. The note goes through ktv_fail with code 0, its
    // return is ignored, and the other lines are still printed.
    if (time)
        ktv::billing::add_line(&bill, *time);
    if (!note.isEmpty())
        ktv_fail(QStringLiteral("bill: no time line: %1").arg(note), 0);
    QByteArray out;
    for (const QString &line : ktv::billing::bill_lines(ktv::billing::bill_caption(bar.room), bill))
        out += line.toUtf8() + '\n';
    ktv_out(out);
    return 0;
}

const KtvCommand command("bill", "BARDIR ROOM                      print the bill of an open room", run);

}  // namespace
