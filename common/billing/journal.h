#pragma once

#include "billing/money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace ktv::store {
class Database;
class Statement;
}

/**
 * The consumption journal cus_waste of detail.mdb: rows are only appended.
 * Answered calls write their item rows; opening and closing a room write the
 * markers "KK" and "XX", which carry no item and no amount.
 */
namespace ktv::billing {

/** One row of the journal. */
struct JournalRow
{
    qint64 box_num = 0;
    QDate date;
    QTime time;
    QString calltype;
    qint64 callvalue = 0;
    QString callvaluename;
    qint64 callnum = 0;
    Money thisvalue;
    /** When the answered call arrived (column callmoment, as moment_text() writes it); invalid on markers and on older rows. */
    QDateTime called;
};

inline constexpr char opened_type[] = "KK";
inline constexpr char closed_type[] = "XX";

/** The marker row of \a room at \a moment: \a type "KK" or "XX", no item, nothing to pay. */
JournalRow marker_row(int room, const QDateTime &moment, const char *type);

/**
 * The amount in column \a column of a journal statement's row: ten-thousandths
 * as the store writes them, or a number or text an older program wrote; 0 for
 * anything else.
 */
Money journal_amount(const store::Statement &st, int column);

/** Appends \a row to cus_waste of the open journal; false with the reason in \a error. */
bool append_row(store::Database &journal, const JournalRow &row, QString *error = nullptr);

}  // namespace ktv::billing
