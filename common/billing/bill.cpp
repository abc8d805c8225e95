#include "billing/bill.h"

#include "store/database.h"
#include "store/transaction.h"

namespace ktv::billing {
namespace {

/** An amount as the journal holds it: ten-thousandths, or a number written by an older program. */
Money stored_amount(sqlite3_stmt *st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
        return Money::from_units(sqlite3_column_int64(st, column));
    case SQLITE_FLOAT:
        return Money::from_double(sqlite3_column_double(st, column));
    case SQLITE_TEXT: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
        return Money::from_text(QString::fromUtf8(p, sqlite3_column_bytes(st, column))).value_or(Money());
    }
    default:
        return Money();
    }
}

QString column_text(sqlite3_stmt *st, int column)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, column)) : QString();
}

/** The moment of a row; an unreadable date or time makes it invalid (never later than an opening). */
QDateTime row_moment(const QString &date, const QString &time)
{
    const QDate d = QDate::fromString(date.trimmed(), QStringLiteral("yyyy-MM-dd"));
    QTime t = QTime::fromString(time.trimmed(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        t = QTime::fromString(time.trimmed(), QStringLiteral("H:mm:ss"));
    return d.isValid() && t.isValid() ? QDateTime(d, t) : QDateTime();
}

}  // namespace

QString number_text(qint64 number)
{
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
    st.bind_text(1, opened.date().toString(QStringLiteral("yyyy-MM-dd")));
    st.bind_int(2, room);
    int rc = SQLITE_OK;
    while ((rc = store::step_rc(st)) == SQLITE_ROW) {
        const QDateTime moment = row_moment(column_text(store::statement_handle(st), 0), column_text(store::statement_handle(st), 1));
        if (!moment.isValid() || moment <= opened)
            continue;
        BillItem item{column_text(store::statement_handle(st), 2), sqlite3_column_int64(store::statement_handle(st), 3), stored_amount(store::statement_handle(st), 4)};
        bill->total += item.amount;
        bill->items.append(item);
    }
    if (rc != SQLITE_DONE) {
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
