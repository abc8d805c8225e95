/*
 * Reads a room's bill from the journal's cus_waste rows and turns it into text lines. read_bill
 * runs one read transaction and selects the room's rows from the opening date on. It keeps the
 * rows strictly after the opening and, when a closing is given, no later than it, summing their
 * amounts into the bill's total. bill_lines then prints a caption, one line per item and a total,
 * with number_text keeping signs aligned.
 */
#include "billing/bill.h"

#include "billing/journal.h"
#include "store/database.h"
#include "store/statement.h"
#include "store/transaction.h"

namespace ktv::billing {
namespace {

/** The moment of a row; an unreadable date or time makes it invalid (never later than an opening). */
QDateTime row_moment(const QString &date, const QString &time)
{
    const QDate d = QDate::fromString(date.trimmed(), QStringLiteral("yyyy-MM-dd"));
    QTime t = QTime::fromString(time.trimmed(), QStringLiteral("HH:mm:ss"));
    // A time with a one-digit hour, such as 9:05:00, only parses with this second format.
    if (!t.isValid())
        t = QTime::fromString(time.trimmed(), QStringLiteral("H:mm:ss"));
    return d.isValid() && t.isValid() ? QDateTime(d, t) : QDateTime();
}

}  // namespace

QString number_text(qint64 number)
{
    // Non-negative numbers get a space where a minus sign would stand: 5 gives " 5" and -5 gives
    // "-5", both two characters wide.
    return number < 0 ? QString::number(number) : u' ' + QString::number(number);
}

QString number_text(Money amount)
{
    const QString text = amount.to_short_text();
    return text.startsWith(u'-') ? text : u' ' + text;
}

QString bill_caption(int room, bool board_form)
{
    return QStringLiteral(u"包房") + (board_form ? QStringLiteral(" ") : QString()) + QString::number(room)
        + QStringLiteral(u"  消费明细");
}

bool read_bill(store::Database &journal, int room, const QDateTime &opened, Bill *bill, QString *error)
{
    // An invalid closing moment leaves the bill open-ended, so every later row counts.
    return read_bill(journal, room, opened, QDateTime(), bill, error);
}

bool read_bill(store::Database &journal, int room, const QDateTime &opened, const QDateTime &closed, Bill *bill,
               QString *error)
{
    *bill = Bill();
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    store::Transaction tx(journal, store::Transaction::Read);
    if (!tx.ok())
        return fail(journal.error());
    // Rows of one date in the order they were written; later dates follow.
    store::Statement st(journal, "SELECT calldate, calltime, callvaluename, callnum, thisvalue FROM cus_waste "
                                 "INDEXED BY calldate WHERE calldate >= ?1 AND box_num = ?2 "
                                 "ORDER BY calldate, rowid");
    if (!st.ok())
        return fail(st.error());
    // Only the date is bound, so rows from earlier on the opening day still come back and are
    // dropped by the moment check below.
    st.bind_text(1, opened.date().toString(QStringLiteral("yyyy-MM-dd")));
    st.bind_int(2, room);
    store::Statement::Step step;
    while ((step = st.step()) == store::Statement::Step::Row) {
        const QDateTime moment = row_moment(st.column_text(0), st.column_text(1));
        // A row stamped exactly at the opening is left out, as is one with an unreadable moment; a
        // row exactly at the closing is kept.
        if (!moment.isValid() || moment <= opened || (closed.isValid() && moment > closed))
            continue;
        BillItem item{st.column_text(2), st.column_int(3), journal_amount(st, 4)};
        bill->total += item.amount;
        bill->items.append(item);
    }
    // A step that ends in an error rather than Done discards the items gathered so far, so a
    // failed read never returns a partial bill.
    if (step != store::Statement::Step::Done) {
        const QString reason = st.error();
        *bill = Bill();
        return fail(reason);
    }
    return true;
}

QStringList bill_lines(const QString &caption, const Bill &bill)
{
    QStringList lines{caption, QString()};
    for (const BillItem &item : bill.items)
        lines.append(item.name + u'*' + number_text(item.quantity) + QStringLiteral(" = ") + number_text(item.amount));
    lines.append(QString());
    lines.append(QStringLiteral(u"总计金额： ") + number_text(bill.total));
    return lines;
}

}  // namespace ktv::billing
