/*
 * Reads the answered calls of one business day from the journal and lays them out as a report
 * table. read_call_waits first checks whether the journal has the callmoment column and picks the
 * matching query. It runs that query for the day and for the next date, keeping rows whose answer
 * moment falls inside the business day. waited_seconds then gives each call's wait, and
 * call_waits_table adds the mean and longest over the calls whose wait is known.
 */
#include "billing/waits.h"

#include "billing/journal.h"
#include "store/database.h"
#include "store/statement.h"
#include "store/transaction.h"

namespace ktv::billing {

std::optional<qint64> CallWait::waited_seconds() const
{
    if (!called.isValid() || !answered.isValid())
        return std::nullopt;
    // A call moment after its answer counts as zero wait rather than a negative one.
    return qMax<qint64>(0, called.secsTo(answered));
}

bool read_call_waits(store::Database &journal, QDate day, QTime day_start, QList<CallWait> *waits, QString *error)
{
    // The list is cleared first; a failure part-way leaves the rows read up to that point.
    waits->clear();
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    store::Transaction tx(journal, store::Transaction::Read);
    if (!tx.ok())
        return fail(journal.error());
    // A journal written before the column existed (and opened without changing it) has no call moments.
    store::Statement column(journal, "SELECT count(*) FROM pragma_table_info('cus_waste') WHERE name = 'callmoment'");
    // Not getting a row here fails the whole read, rather than assuming the column is absent.
    if (column.step() != store::Statement::Step::Row)
        return fail(column.error());
    const bool has_moment = column.column_int(0) > 0;
    // Marker rows of types KK and XX are excluded so only call rows remain; ORDER BY rowid keeps
    // journal order.
    store::Statement st(journal,
                        has_moment ? "SELECT box_num, calldate, calltime, calltype, callvalue, callvaluename, callnum, "
                                     "callmoment FROM cus_waste INDEXED BY calldate WHERE calldate = ?1 "
                                     "AND calltype NOT IN ('KK', 'XX') ORDER BY rowid"
                                   : "SELECT box_num, calldate, calltime, calltype, callvalue, callvaluename, callnum "
                                     "FROM cus_waste INDEXED BY calldate WHERE calldate = ?1 "
                                     "AND calltype NOT IN ('KK', 'XX') ORDER BY rowid");
    if (!st.ok())
        return fail(st.error());
    // The business day is half open, from day_start on \a day to day_start on the next date. With
    // a 10:00 start, a row at 09:00 on \a day is skipped, one at 03:00 the next date is kept, and
    // one at 10:00 the next date is not.
    const QDateTime begin(day, day_start), end(day.addDays(1), day_start);
    for (const QDate date : {day, day.addDays(1)}) {
        // One prepared statement serves both dates, reset and rebound for each.
        st.reset();
        st.bind_text(1, date.toString(QStringLiteral("yyyy-MM-dd")));
        store::Statement::Step step;
        while ((step = st.step()) == store::Statement::Step::Row) {
            const QTime time = QTime::fromString(st.column_text(2), QStringLiteral("HH:mm:ss"));
            // Rows whose time text does not parse are skipped without error.
            if (!time.isValid())
                continue;
            const QDateTime answered(date, time);
            if (answered < begin || answered >= end)
                continue;
            CallWait w;
            w.room = int(st.column_int(0));
            w.answered = answered;
            w.type = st.column_text(3);
            w.item = st.column_int(4);
            w.name = st.column_text(5);
            w.quantity = st.column_int(6);
            if (has_moment)
                w.called = QDateTime::fromString(st.column_text(7), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            waits->append(w);
        }
        if (step != store::Statement::Step::Done)
            return fail(st.error());
    }
    return true;
}

QString waited_text(std::optional<qint64> seconds)
{
    if (!seconds)
        return QStringLiteral(u"未记录");
    // E.g. 125 seconds gives 2分05秒, with the seconds padded to two digits.
    return QString::number(*seconds / 60) + QStringLiteral(u"分") + QStringLiteral("%1").arg(*seconds % 60, 2, 10, QLatin1Char('0'))
        + QStringLiteral(u"秒");
}

TextTable call_waits_table(QDate day, const QList<CallWait> &waits)
{
    TextTable t;
    t.title = QStringLiteral(u"呼叫等待时间 ") + day.toString(QStringLiteral("yyyy-MM-dd"));
    t.header = {QStringLiteral(u"呼叫时刻"), QStringLiteral(u"响应时刻"), QStringLiteral(u"包房"), QStringLiteral(u"类别"),
                QStringLiteral(u"物品"), QStringLiteral(u"数量"), QStringLiteral(u"等待")};
    qint64 total = 0, longest = 0;
    int known = 0;
    const QString moment_format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    for (const CallWait &w : waits) {
        const std::optional<qint64> waited = w.waited_seconds();
        // Calls without a known wait are still listed but left out of the mean and the longest.
        if (waited) {
            total += *waited;
            longest = qMax(longest, *waited);
            ++known;
        }
        // Waiter calls show the waiter caption with no item or quantity; other types take the
        // catalogue caption of their type.
        const bool waiter = w.type == QLatin1String("AA");
        t.rows.append({w.called.isValid() ? w.called.toString(moment_format) : QStringLiteral(u"未记录"),
                       w.answered.toString(moment_format), QString::number(w.room),
                       waiter ? QStringLiteral(u"服务员") : catalogue_caption(w.type),
                       waiter ? QString() : w.name, waiter ? QString() : QString::number(w.quantity), waited_text(waited)});
    }
    // The count covers every call. The mean is whole seconds, e.g. 250 seconds over 3 calls gives
    // 83, shown as 1分23秒.
    t.rows.append({QStringLiteral(u"共") + QString::number(waits.size()) + QStringLiteral(u"个呼叫"), QString(), QString(),
                   QString(), QString(), QStringLiteral(u"平均"),
                   known ? waited_text(total / known) : waited_text(std::nullopt)});
    t.rows.append({QString(), QString(), QString(), QString(), QString(), QStringLiteral(u"最长"),
                   known ? waited_text(longest) : waited_text(std::nullopt)});
    return t;
}

}  // namespace ktv::billing
