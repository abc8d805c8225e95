/*
 * Builds and appends rows of the cus_waste journal and reads its amount column: marker_row makes
 * an opening or closing row, append_row writes any JournalRow, and journal_amount accepts whatever
 * storage type wrote an amount.
 */
#include "billing/journal.h"

#include "billing/moment.h"
#include "store/database.h"
#include "store/statement.h"

#include <QDateTime>

namespace ktv::billing {

JournalRow marker_row(int room, const QDateTime &moment, const char *type)
{
    // Item fields keep their defaults and called stays invalid, so append_row writes no callmoment
    // for a marker.
    JournalRow row;
    row.box_num = room;
    row.date = moment.date();
    row.time = moment.time();
    row.calltype = QString::fromLatin1(type);
    return row;
}

Money journal_amount(const store::Statement &st, int column)
{
    // Unparsable text and any other column type, such as null, give a zero Money rather than a
    // failure.
    switch (st.column_type(column)) {
    case store::Statement::Type::Integer:
        return Money::from_units(st.column_int(column));
    case store::Statement::Type::Real:
        return Money::from_double(st.column_double(column));
    case store::Statement::Type::Text:
        return Money::from_text(st.column_text(column)).value_or(Money());
    default:
        return Money();
    }
}

bool append_row(store::Database &journal, const JournalRow &row, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    auto t = journal.open_table(QStringLiteral("cus_waste"));
    if (!t)
        return fail(journal.error());
    t->add_new();
    t->set_field(QStringLiteral("box_num"), row.box_num);
    // These forms match the yyyy-MM-dd text the report binds for calldate and the HH:mm:ss text
    // time_seconds reads back from calltime.
    t->set_field(QStringLiteral("calldate"), row.date.toString(QStringLiteral("yyyy-MM-dd")));
    t->set_field(QStringLiteral("calltime"), row.time.toString(QStringLiteral("HH:mm:ss")));
    t->set_field(QStringLiteral("calltype"), row.calltype);
    t->set_field(QStringLiteral("callvalue"), row.callvalue);
    t->set_field(QStringLiteral("callvaluename"), row.callvaluename);
    t->set_field(QStringLiteral("callnum"), row.callnum);
    t->set_field(QStringLiteral("thisvalue"), QVariant::fromValue(row.thisvalue));
    if (row.called.isValid())
        t->set_field(QStringLiteral("callmoment"), moment_text(row.called));
    if (!t->update())
        return fail(t->error());
    return true;
}

}  // namespace ktv::billing
