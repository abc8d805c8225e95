#pragma once

#include "text/money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace ktv::store {
class Database;
}

/**
 * A room's bill: the journal rows of the room recorded after its opening
 * moment, one line each, and the sum of their amounts. Rows are read from the
 * first row of the opening date on (through the journal's calldate index), so
 * a stay across midnight is billed whole; a row counts when its moment is
 * strictly later than the opening, so the opening row itself never shows.
 */
namespace ktv::billing {

/** One line of a bill. */
struct BillItem
{
    QString name;
    qint64 quantity = 0;
    Money amount;
};

struct Bill
{
    QList<BillItem> items;
    Money total;
};

/** A number as a bill writes it: invariant form, no trailing zeros, a leading blank when not negative (" 2", "-5", " 19.99"). */
QString number_text(qint64 number);
QString number_text(Money amount);

/** The bill panel's caption: "包房5  消费明细"; \a board_form puts a blank before the number (the board's double click). */
QString bill_caption(int room, bool board_form = false);

/** Reads the bill of \a room opened at \a opened from the open journal; false with the reason in \a error. */
bool read_bill(store::Database &journal, int room, const QDateTime &opened, Bill *bill, QString *error = nullptr);
/** The same for a stay that ended at \a closed: rows up to that moment (an invalid \a closed: no end). */
bool read_bill(store::Database &journal, int room, const QDateTime &opened, const QDateTime &closed, Bill *bill,
               QString *error = nullptr);

/**
 * The lines of the bill panel: the caption, an empty line, "name* quantity = amount"
 * per item, an empty line and "总计金额： " followed by the total.
 */
QStringList bill_lines(const QString &caption, const Bill &bill);

}  // namespace ktv::billing
