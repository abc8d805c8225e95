// Value conversion of the table cursor: stored values to QVariant and Money,
// caller values to index keys and statement bindings.

#include "store/database.h"

#include "store/tableprivate.h"
#include "store/transaction.h"
#include "text/gbk.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cstring>

namespace ktv::store {

int compare_keys(const Key &a, const Key &b)
{
    // Keys of different classes order as Null, then Number, then Bytes. Two integers compare
    // exactly; a mixed pair compares as doubles, so integer 3 is greater than real 2.5. Bytes
    // compare by gbk_order.
    if (a.cls != b.cls)
        return a.cls < b.cls ? -1 : 1;
    switch (a.cls) {
    case Key::Null:
        return 0;
    case Key::Number:
        if (a.is_int && b.is_int)
            return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
        else {
            const double x = a.is_int ? double(a.i) : a.d;
            const double y = b.is_int ? double(b.i) : b.d;
            return x < y ? -1 : x > y ? 1 : 0;
        }
    case Key::Bytes:
        return gbk_order(a.bytes, b.bytes);
    }
    return 0;
}

QVariant Table::Private::raw_value(quint32 slot, int column) const
{
    // Returns the stored type: integer as qlonglong, real as double, text decoded from UTF-8, blob
    // as bytes, and NULL as an invalid QVariant.
    const Raw r = raw(slot, column);
    switch (r.tag) {
    case TagInt: return QVariant(qlonglong(r.i));
    case TagReal: return QVariant(r.d);
    case TagText: return QVariant(QString::fromUtf8(r.p, r.len));
    case TagBlob: return QVariant(QByteArray(r.p, r.len));
    default: return QVariant();
    }
}

QVariant Table::Private::value(quint32 slot, int column) const
{
    const Raw r = raw(slot, column);
    // An amount column stored as integer units or as a real is returned as Money's text; text or
    // NULL in such a column falls through unchanged.
    if (money[column]) {
        if (r.tag == TagInt)
            return Money::from_units(r.i).to_text();
        if (r.tag == TagReal)
            return Money::from_double(r.d).to_text();
    }
    return raw_value(slot, column);
}

bool Table::Private::convert_key(const QVariant &value, Key *key) const
{
    // Builds a key of the same form slot_key builds from stored values, so lookups compare like
    // with like; index must be non-null. Text is trimmed and tried as an integer before a double,
    // so " 12 " gives integer 12 on an Integer index and 12.0 on a Number index.
    const int type = value.typeId();
    const bool textual = type == QMetaType::QString || type == QMetaType::QByteArray;
    switch (index->kind) {
    case KeyKind::Integer:
    case KeyKind::Number: {
        if (is_integer_type(type) || type == QMetaType::Bool) {
            *key = index->kind == KeyKind::Integer ? int_key(value.toLongLong()) : number_key(double(value.toLongLong()));
            return true;
        }
        if (is_real_type(type)) {
            *key = number_key(value.toDouble());
            return true;
        }
        if (textual) {
            const QString t = value.toString().trimmed();
            bool ok = false;
            const qint64 i = t.toLongLong(&ok);
            if (ok) {
                *key = index->kind == KeyKind::Integer ? int_key(i) : number_key(double(i));
                return true;
            }
            const double d = t.toDouble(&ok);
            if (ok) {
                *key = number_key(d);
                return true;
            }
        }
        error = QStringLiteral("key \"%1\" is not a number (index %2)").arg(value.toString(), QLatin1String(index->name));
        return false;
    }
    case KeyKind::Gbk:
        // A byte array is taken as already GBK; anything else is converted from Unicode.
        if (type == QMetaType::QByteArray)
            *key = bytes_key(value.toByteArray());
        else
            *key = bytes_key(gbk::from_unicode(value.toString()));
        return true;
    case KeyKind::DateText: {
        QDate date;
        if (type == QMetaType::QDate)
            date = value.toDate();
        else if (type == QMetaType::QDateTime)
            date = value.toDateTime().date();
        else if (textual) {
            const QString t = value.toString().trimmed();
            // The formats are tried in turn, and the key is always the zero-padded dashed form, so
            // a date written with slashes or one-digit parts matches stored text.
            for (const char *format : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d"}) {
                date = QDate::fromString(t, QLatin1String(format));
                if (date.isValid())
                    break;
            }
        }
        if (!date.isValid()) {
            error = QStringLiteral("key \"%1\" is not a date (index %2)").arg(value.toString(), QLatin1String(index->name));
            return false;
        }
        *key = bytes_key(date_text(date).toLatin1());
        return true;
    }
    }
    return false;
}

bool Table::Private::bind(Statement &stmt, int at, int column, const QVariant &v)
{
    // Null binds NULL. Amount columns bind integer units parsed by money_from_user and fail with
    // error set when the value is not an amount. Byte arrays are decoded from GBK, dates and times
    // become fixed-format text, and a Money value in a plain column binds as its text.
    if (is_null(v))
        return stmt.bind_null(at);
    const int type = v.typeId();
    if (money[column]) {
        const std::optional<Money> m = money_from_user(v);
        if (!m) {
            error = QStringLiteral("\"%1\" is not an amount (field %2)").arg(v.toString(), columns[column]);
            return false;
        }
        return stmt.bind_int(at, m->units());
    }
    QString text;
    if (is_integer_type(type) || type == QMetaType::Bool)
        return stmt.bind_int(at, v.toLongLong());
    if (is_real_type(type))
        return stmt.bind_double(at, v.toDouble());
    if (type == QMetaType::QByteArray)
        text = gbk::to_unicode(v.toByteArray());
    else if (type == QMetaType::QDate)
        text = date_text(v.toDate());
    else if (type == QMetaType::QTime)
        text = v.toTime().toString(QStringLiteral("HH:mm:ss"));
    else if (type == QMetaType::QDateTime)
        text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else if (type == qMetaTypeId<Money>())
        text = v.value<Money>().to_text();
    else
        text = v.toString();
    return stmt.bind_text(at, text);
}

}  // namespace ktv::store
