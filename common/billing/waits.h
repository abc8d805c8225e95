#pragma once

#include "billing/report.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace ktv::store {
class Database;
}

/**
 * How long the answered calls of a business day waited at the bar, from the
 * journal: each answer's row holds the moment it was answered (calldate,
 * calltime) and, since the column exists, the moment the call arrived
 * (callmoment). Rows written before that read as calls without a waiting time.
 */
namespace ktv::billing {

struct CallWait
{
    int room = 0;
    QString type;        ///< calltype: "AA" for a waiter call, "BB".."EE" for an order
    qint64 item = 0;
    QString name;
    qint64 quantity = 0;
    QDateTime called;    ///< when the call arrived; invalid on older rows
    QDateTime answered;

    /** Seconds from the call to its answer; nullopt when the call's moment is not recorded. */
    std::optional<qint64> waited_seconds() const;
};

/**
 * The answered calls of business day \a day (from \a day_start on that date to the
 * same time the next day) in journal order; false with the reason in \a error when
 * the journal cannot be read. Reads journals with and without the column callmoment.
 */
bool read_call_waits(store::Database &journal, QDate day, QTime day_start, QList<CallWait> *waits,
                     QString *error = nullptr);

/** "2分05秒"; "未记录" when the waiting time is not known. */
QString waited_text(std::optional<qint64> seconds);

/** The calls as a table (呼叫时刻, 响应时刻, 包房, 类别, 物品, 数量, 等待) with a closing line of the count, mean and longest wait. */
TextTable call_waits_table(QDate day, const QList<CallWait> &waits);

}  // namespace ktv::billing
