#include "store/database.h"

#include "store/tableprivate.h"
#include "store/transaction.h"
#include "text/gbk.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace ktv::store {
namespace {

enum Tag : char { TagNull = 0, TagInt = 1, TagReal = 2, TagText = 3, TagBlob = 4 };

Key number_key(double v)
{
    Key k;
    k.cls = Key::Number;
    k.is_int = false;
    k.d = v;
    return k;
}

Key int_key(qint64 v)
{
    Key k;
    k.cls = Key::Number;
    k.i = v;
    return k;
}

Key bytes_key(QByteArray b)
{
    Key k;
    k.cls = Key::Bytes;
    k.bytes = std::move(b);
    return k;
}

bool is_integer_type(int type)
{
    switch (type) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool is_real_type(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

bool is_null(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

/** An amount as a caller gives it: Money, whole yuan, a double, or text such as "12.5". */
std::optional<Money> money_from_user(const QVariant &v)
{
    const int type = v.typeId();
    if (type == qMetaTypeId<Money>())
        return v.value<Money>();
    if (is_integer_type(type) || type == QMetaType::Bool)
        return Money::from_whole(v.toLongLong());
    if (is_real_type(type))
        return Money::from_double(v.toDouble());
    if (type == QMetaType::QByteArray)
        return Money::from_text(QString::fromLatin1(v.toByteArray()));
    return Money::from_text(v.toString());
}

QString date_text(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

int compare_keys(const Key &a, const Key &b)
{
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
        return gbk::compare(a.bytes, b.bytes);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Private: reading the table into memory and keeping it in step

static Raw decode_at(const char *p)
{
    Raw r;
    r.tag = *p++;
    switch (r.tag) {
    case TagInt:
        std::memcpy(&r.i, p, 8);
        break;
    case TagReal:
        std::memcpy(&r.d, p, 8);
        break;
    case TagText:
    case TagBlob:
        std::memcpy(&r.len, p, 4);
        r.p = p + 4;
        break;
    default:
        break;
    }
    return r;
}

static size_t encoded_size(const char *p)
{
    switch (*p) {
    case TagInt:
    case TagReal:
        return 9;
    case TagText:
    case TagBlob: {
        quint32 len = 0;
        std::memcpy(&len, p + 1, 4);
        return 5 + len;
    }
    default:
        return 1;
    }
}

Raw Table::Private::raw(quint32 slot, int column) const
{
    // Callers read the fields of one row after another: the column offsets of
    // the last row read are kept, so each row is walked once.
    if (slot != offsets_slot) {
        offsets.resize(size_t(columns.size()));
        size_t at = slots[slot].offset;
        for (size_t c = 0; c < offsets.size(); ++c) {
            offsets[c] = at;
            at += encoded_size(arena.data() + at);
        }
        offsets_slot = slot;
    }
    return decode_at(arena.data() + offsets[size_t(column)]);
}

Table::Private::~Private()
{
    // Finalizing after the database closed is fine: sqlite3_close_v2 waits for it.
    for (sqlite3_stmt *stmt : std::as_const(statements))
        sqlite3_finalize(stmt);
}

sqlite3_stmt *Table::Private::cached(quint64 shape, const QString &sql, int *rc)
{
    *rc = SQLITE_OK;
    if (shape) {
        if (sqlite3_stmt *stmt = statements.value(shape))
            return stmt;
    } else {
        // Not kept (a table of more than 63 fields): the previous one-off statement is replaced.
        sqlite3_finalize(statements.take(0));
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    *rc = sqlite3_prepare_v3(db->m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (*rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    statements.insert(shape, stmt);
    return stmt;
}

bool Table::Private::usable() const
{
    if (!alive || !*alive) {
        error = QStringLiteral("the database of table %1 is closed").arg(name);
        return false;
    }
    return true;
}

int Table::Private::column_of(const QString &field) const
{
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c] == field)
            return c;
    }
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

bool Table::Private::init(const QString &table_name)
{
    name = table_name;
    if (!usable())
        return false;
    if (table_name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
        || table_name.compare(QLatin1String("ktv_meta"), Qt::CaseInsensitive) == 0) {
        error = QStringLiteral("no table %1 in %2").arg(table_name, db->m_path);
        return false;
    }
    Transaction tx(*db, Transaction::Read);
    if (!tx.ok()) {
        error = db->m_error;
        return false;
    }
    Statement find(db->m_db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    find.bind_text(1, table_name);
    const int rc = prepare_rc(find) == SQLITE_OK ? step_rc(find) : prepare_rc(find);
    if (rc == SQLITE_DONE) {
        error = QStringLiteral("no table %1 in %2").arg(table_name, db->m_path);
        return false;
    }
    if (rc != SQLITE_ROW) {
        error = describe(db->m_db, rc, db->m_path, QStringLiteral("cannot read table %1").arg(table_name));
        return false;
    }
    name = find.column_text(0);
    autoincrement = find.column_text(1).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);

    Statement info(db->m_db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name)));
    int pk_count = 0;
    int pk_candidate = -1;
    int r;
    while ((r = step_rc(info)) == SQLITE_ROW) {
        const QString column = info.column_text(1);
        const QString type = info.column_text(2);
        if (sqlite3_column_int(statement_handle(info), 5) > 0) {
            ++pk_count;
            if (type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                pk_candidate = int(columns.size());
        }
        columns << column;
        money.push_back(is_money_column(name, column));
    }
    if (r != SQLITE_DONE || columns.isEmpty()) {
        error = describe(db->m_db, r, db->m_path, QStringLiteral("cannot read the fields of table %1").arg(name));
        return false;
    }
    pk_column = pk_count == 1 ? pk_candidate : -1;
    if (pk_column < 0)
        autoincrement = false;
    tx.commit();
    return true;
}

bool Table::Private::sql_ordered() const
{
    return !index || index->kind == KeyKind::Integer || index->kind == KeyKind::DateText;
}

bool Table::Private::fresh() const
{
    return loaded && generation == db->m_generation;
}

size_t Table::Private::append_row(sqlite3_stmt *stmt)
{
    const size_t offset = arena.size();
    for (int c = 0; c < columns.size(); ++c) {
        const int col = c + 1;
        switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_column_int64(stmt, col);
            arena.push_back(TagInt);
            arena.append(reinterpret_cast<const char *>(&v), 8);
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(stmt, col);
            arena.push_back(TagReal);
            arena.append(reinterpret_cast<const char *>(&v), 8);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const bool text = sqlite3_column_type(stmt, col) == SQLITE_TEXT;
            const char *p = text ? reinterpret_cast<const char *>(sqlite3_column_text(stmt, col))
                                 : static_cast<const char *>(sqlite3_column_blob(stmt, col));
            const quint32 len = quint32(sqlite3_column_bytes(stmt, col));
            arena.push_back(text ? TagText : TagBlob);
            arena.append(reinterpret_cast<const char *>(&len), 4);
            if (len)
                arena.append(p, len);
            break;
        }
        default:
            arena.push_back(TagNull);
            break;
        }
    }
    slots.push_back({sqlite3_column_int64(stmt, 0), offset, true});
    return slots.size() - 1;
}

bool Table::Private::load(bool whole, const Key &low)
{
    loaded = false;
    arena.clear();
    slots.clear();
    order.clear();
    offsets_slot = quint32(-1);
    pos = 0;
    on_deleted = false;
    if (!usable())
        return false;

    QStringList cols;
    for (const QString &c : columns)
        cols << quoted(c);
    QString sql = QStringLiteral("SELECT rowid, %1 FROM %2").arg(cols.join(u','), quoted(name));
    if (!whole)
        sql += QStringLiteral(" WHERE %1 >= ?1").arg(quoted(columns[index_column]));
    if (index && sql_ordered())
        sql += QStringLiteral(" ORDER BY %1, rowid").arg(quoted(columns[index_column]));
    else
        sql += QStringLiteral(" ORDER BY rowid");

    Transaction tx(*db, Transaction::Read);
    if (!tx.ok()) {
        error = db->m_error;
        return false;
    }
    Statement stmt(db->m_db, sql);
    if (prepare_rc(stmt) != SQLITE_OK) {
        error = describe(db->m_db, prepare_rc(stmt), db->m_path, QStringLiteral("cannot read table %1").arg(name));
        return false;
    }
    if (!whole) {
        if (low.cls == Key::Bytes)
            sqlite3_bind_text(statement_handle(stmt), 1, low.bytes.constData(), int(low.bytes.size()), SQLITE_TRANSIENT);
        else if (low.is_int)
            sqlite3_bind_int64(statement_handle(stmt), 1, low.i);
        else
            sqlite3_bind_double(statement_handle(stmt), 1, low.d);
    }
    int rc;
    if (whole) {
        // One allocation for the rows: growing a large buffer step by step costs a copy and fresh pages each time.
        const qint64 file_size = QFileInfo(db->m_path).size();
        arena.reserve(size_t(qBound<qint64>(4096, file_size, qint64(1) << 31)));
        Statement count(db->m_db, QStringLiteral("SELECT count(*) FROM %1").arg(quoted(name)));
        if (step_rc(count) == SQLITE_ROW)
            slots.reserve(size_t(sqlite3_column_int64(statement_handle(count), 0)));
    }

    while ((rc = step_rc(stmt)) == SQLITE_ROW)
        append_row(statement_handle(stmt));
    if (rc != SQLITE_DONE) {
        error = describe(db->m_db, rc, db->m_path, QStringLiteral("cannot read table %1").arg(name));
        arena.clear();
        slots.clear();
        return false;
    }
    tx.commit();
    order.resize(slots.size());
    for (size_t s = 0; s < slots.size(); ++s)
        order[s] = quint32(s);
    if (!sql_ordered())
        sort_order();
    loaded = true;
    full = whole;
    window_low = low;
    generation = db->m_generation;
    return true;
}

void Table::Private::sort_order()
{
    order.clear();
    for (size_t s = 0; s < slots.size(); ++s) {
        if (slots[s].live)
            order.push_back(quint32(s));
    }
    const auto by_rowid = [this](quint32 a, quint32 b) { return slots[a].rowid < slots[b].rowid; };
    if (index && index->kind == KeyKind::Number) {
        // Song codes: plain numbers, sorted side by side with their slots.
        std::vector<std::pair<double, quint32>> keys;
        keys.reserve(order.size());
        for (quint32 s : order)
            keys.emplace_back(slot_key(s).d, s);
        std::sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : by_rowid(a.second, b.second);
        });
        for (size_t i = 0; i < keys.size(); ++i)
            order[i] = keys[i].second;
        return;
    }
    std::vector<Key> keys(slots.size());
    for (quint32 s : order)
        keys[s] = slot_key(s);
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        const int c = compare_keys(keys[a], keys[b]);
        return c != 0 ? c < 0 : by_rowid(a, b);
    });
}

Key Table::Private::slot_key(quint32 slot) const
{
    if (!index)
        return int_key(slots[slot].rowid);
    const Raw r = raw(slot, index_column);
    switch (index->kind) {
    case KeyKind::Integer:
    case KeyKind::DateText:
        switch (r.tag) {
        case TagInt: return int_key(r.i);
        case TagReal: return number_key(r.d);
        case TagText:
        case TagBlob: return bytes_key(QByteArray(r.p, r.len));
        default: return Key();
        }
    case KeyKind::Number:
        switch (r.tag) {
        case TagInt: return number_key(double(r.i));
        case TagReal: return number_key(r.d);
        case TagText: return number_key(leading_number(std::string_view(r.p, r.len)));
        default: return number_key(0);
        }
    case KeyKind::Gbk:
        switch (r.tag) {
        case TagInt: return bytes_key(QByteArray::number(r.i));
        case TagReal: return bytes_key(QByteArray::number(r.d, 'g', 17));
        case TagText:
        case TagBlob: return bytes_key(gbk::from_utf8(QByteArrayView(r.p, qsizetype(r.len))));
        default: return bytes_key(QByteArray());
        }
    }
    return Key();
}

bool Table::Private::less(quint32 a, quint32 b) const
{
    const int c = compare_keys(slot_key(a), slot_key(b));
    return c != 0 ? c < 0 : slots[a].rowid < slots[b].rowid;
}

bool Table::Private::ensure_loaded()
{
    if (!usable())
        return false;
    if (fresh())
        return true;
    if (!loaded)
        return load(true, Key());
    // Another table of this database wrote: read again and stay on the same row where it still exists.
    quint32 current = 0;
    const bool had_row = current_row(&current);
    const qint64 rowid = had_row ? slots[current].rowid : 0;
    const size_t old_pos = pos;
    if (!load(full, window_low))
        return false;
    pos = std::min(old_pos, order.size());
    if (had_row) {
        for (size_t i = 0; i < order.size(); ++i) {
            if (slots[order[i]].rowid == rowid) {
                pos = i;
                break;
            }
        }
    }
    return true;
}

bool Table::Private::current_row(quint32 *slot) const
{
    if (!loaded || on_deleted || pos >= order.size())
        return false;
    *slot = order[pos];
    return true;
}

QVariant Table::Private::raw_value(quint32 slot, int column) const
{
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

bool Table::Private::bind(sqlite3_stmt *stmt, int at, int column, const QVariant &v)
{
    if (is_null(v))
        return sqlite3_bind_null(stmt, at) == SQLITE_OK;
    const int type = v.typeId();
    if (money[column]) {
        const std::optional<Money> m = money_from_user(v);
        if (!m) {
            error = QStringLiteral("\"%1\" is not an amount (field %2)").arg(v.toString(), columns[column]);
            return false;
        }
        return sqlite3_bind_int64(stmt, at, m->units()) == SQLITE_OK;
    }
    QString text;
    if (is_integer_type(type) || type == QMetaType::Bool)
        return sqlite3_bind_int64(stmt, at, v.toLongLong()) == SQLITE_OK;
    if (is_real_type(type))
        return sqlite3_bind_double(stmt, at, v.toDouble()) == SQLITE_OK;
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
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text(stmt, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Table::Private::reserve_counter()
{
    // The next code is taken from SQLite's own AUTOINCREMENT counter and
    // written back at once, so it is never handed out twice, even when the
    // row is abandoned or deleted later.
    Transaction tx(*db, Transaction::Write);
    if (!tx.ok()) {
        error = db->m_error;
        return false;
    }
    qint64 next = 0;
    {
        Statement seq(db->m_db, QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
                                               "coalesce((SELECT max(rowid) FROM %1), 0)) + 1").arg(quoted(name)));
        seq.bind_text(1, name);
        const int rc = prepare_rc(seq) == SQLITE_OK ? step_rc(seq) : prepare_rc(seq);
        if (rc != SQLITE_ROW) {
            error = describe(db->m_db, rc, db->m_path, QStringLiteral("cannot take a new code for %1").arg(name));
            return false;
        }
        next = sqlite3_column_int64(statement_handle(seq), 0);
    }
    Statement upd(db->m_db, QStringLiteral("UPDATE sqlite_sequence SET seq = ?1 WHERE name = ?2"));
    upd.bind_int(1, next);
    upd.bind_text(2, name);
    int rc = step_rc(upd);
    if (rc == SQLITE_DONE && sqlite3_changes(db->m_db) == 0) {
        Statement ins(db->m_db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?2, ?1)"));
        ins.bind_int(1, next);
        ins.bind_text(2, name);
        rc = step_rc(ins);
    }
    if (rc != SQLITE_DONE || !tx.commit()) {
        error = rc != SQLITE_DONE ? describe(db->m_db, rc, db->m_path, QStringLiteral("cannot take a new code for %1").arg(name))
                                  : db->m_error;
        return false;
    }
    buffer[size_t(pk_column)] = QVariant(qlonglong(next));
    dirty[size_t(pk_column)] = true;
    return true;
}

bool Table::Private::refresh_row(qint64 rowid, bool editing)
{
    if (editing) {
        // The edited row is normally the current one; look it up when the rows were read again meanwhile.
        size_t at = pos;
        if (at >= order.size() || slots[order[at]].rowid != edit_rowid) {
            at = 0;
            while (at < order.size() && slots[order[at]].rowid != edit_rowid)
                ++at;
        }
        if (at < order.size()) {
            slots[order[at]].live = false;
            order.erase(order.begin() + qsizetype(at));
        }
        pos = std::min(at, order.size());
    }
    QStringList cols;
    for (const QString &c : columns)
        cols << quoted(c);
    Statement stmt(db->m_db, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid = ?1").arg(cols.join(u','), quoted(name)));
    stmt.bind_int(1, rowid);
    const int rc = step_rc(stmt);
    if (rc != SQLITE_ROW) {
        error = describe(db->m_db, rc, db->m_path, QStringLiteral("cannot read back the saved row of %1").arg(name));
        return false;
    }
    const quint32 slot = quint32(append_row(statement_handle(stmt)));
    if (!full && compare_keys(slot_key(slot), window_low) < 0) {
        slots[slot].live = false;
        pos = std::min(pos, order.size());
        return true;
    }
    const auto at = std::upper_bound(order.begin(), order.end(), slot, [this](quint32 a, quint32 b) { return less(a, b); });
    const size_t place = size_t(at - order.begin());
    order.insert(at, slot);
    if (editing)
        pos = place;
    else if (place <= pos)
        ++pos;
    return true;
}

// ---------------------------------------------------------------------------
// Table

Table::Table(Database *db, QString name) : d(std::make_unique<Private>())
{
    d->db = db;
    d->alive = db->m_self;
    d->name = std::move(name);
}

Table::~Table() = default;

QString Table::error() const
{
    return d->error;
}

QString Table::name() const
{
    return d->name;
}

QStringList Table::field_names() const
{
    return d->columns;
}

QString Table::index() const
{
    return d->index ? QLatin1String(d->index->name) : QString();
}

bool Table::set_index(const QString &name)
{
    if (!d->usable())
        return false;
    d->mode = Private::Mode::None;
    const IndexDef *def = nullptr;
    int column = -1;
    if (!name.isEmpty()) {
        def = find_index(d->name, name);
        if (!def) {
            const QStringList known = index_names(d->name);
            d->error = QStringLiteral("table %1 has no index %2 (%3)")
                           .arg(d->name, name,
                                known.isEmpty() ? QStringLiteral("it has none") : QStringLiteral("known: ") + known.join(QLatin1String(", ")));
            return false;
        }
        column = d->column_of(QLatin1String(def->column));
        if (column < 0) {
            d->error = QStringLiteral("table %1 lacks the field %2 of index %3").arg(d->name, QLatin1String(def->column), name);
            return false;
        }
    }
    d->index = def;
    d->index_column = column;
    if (d->fresh() && d->full) {
        d->sort_order();
        d->pos = 0;
        d->on_deleted = false;
    } else {
        d->loaded = false;
    }
    return true;
}

bool Table::seek(const QVariant &key)
{
    m_no_match = true;
    if (!d->usable())
        return false;
    d->mode = Private::Mode::None;
    if (!d->index) {
        d->error = QStringLiteral("seek on table %1 needs an index").arg(d->name);
        return false;
    }
    Key k;
    if (!d->convert_key(key, &k)) {
        if (d->loaded)
            d->pos = d->order.size();
        return false;
    }
    const bool in_window = d->fresh() && (d->full || compare_keys(k, d->window_low) >= 0);
    if (!in_window) {
        // A key with an SQL order is looked up through SQL; only the rows from it on are read.
        const bool ok = d->sql_ordered() ? d->load(false, k) : d->ensure_loaded();
        if (!ok)
            return false;
    }
    const auto it = std::lower_bound(d->order.begin(), d->order.end(), k, [this](quint32 slot, const Key &key) {
        return compare_keys(d->slot_key(slot), key) < 0;
    });
    const bool found = it != d->order.end() && compare_keys(d->slot_key(*it), k) == 0;
    d->pos = found ? size_t(it - d->order.begin()) : d->order.size();
    d->on_deleted = false;
    m_no_match = !found;
    return found;
}

void Table::move_first()
{
    d->mode = Private::Mode::None;
    if (!(d->fresh() && d->full)) {
        d->load(true, Key());
        return;
    }
    d->pos = 0;
    d->on_deleted = false;
}

void Table::move_next()
{
    d->mode = Private::Mode::None;
    if (!d->ensure_loaded())
        return;
    if (d->on_deleted)
        d->on_deleted = false;
    else if (d->pos < d->order.size())
        ++d->pos;
}

bool Table::eof() const
{
    if (!d->ensure_loaded())
        return true;
    return d->pos >= d->order.size();
}

qint64 Table::record_count() const
{
    if (!d->usable())
        return 0;
    if (d->fresh() && d->full)
        return qint64(d->order.size());
    Transaction tx(*d->db, Transaction::Read);
    if (!tx.ok()) {
        d->error = d->db->m_error;
        return 0;
    }
    Statement count(d->db->m_db, QStringLiteral("SELECT count(*) FROM %1").arg(quoted(d->name)));
    const int rc = prepare_rc(count) == SQLITE_OK ? step_rc(count) : prepare_rc(count);
    if (rc != SQLITE_ROW) {
        d->error = describe(d->db->m_db, rc, d->db->m_path, QStringLiteral("cannot count the rows of %1").arg(d->name));
        return 0;
    }
    return sqlite3_column_int64(statement_handle(count), 0);
}

QVariant Table::field(const QString &name) const
{
    const int column = d->column_of(name);
    if (column < 0) {
        d->error = QStringLiteral("no field %1 in table %2").arg(name, d->name);
        return QVariant();
    }
    if (d->mode != Private::Mode::None) {
        const QVariant &v = d->buffer[size_t(column)];
        if (d->money[size_t(column)] && !is_null(v)) {
            const std::optional<Money> m = money_from_user(v);
            return m ? QVariant(m->to_text()) : v;
        }
        if (v.typeId() == QMetaType::QByteArray)
            return gbk::to_unicode(v.toByteArray());
        return v;
    }
    quint32 slot = 0;
    if (!d->ensure_loaded() || !d->current_row(&slot)) {
        if (d->loaded)
            d->error = QStringLiteral("no current row in table %1").arg(d->name);
        return QVariant();
    }
    return d->value(slot, column);
}

QString Table::text(const QString &name) const
{
    const QVariant v = field(name);
    return is_null(v) ? QStringLiteral("") : v.toString();
}

Money Table::money(const QString &name) const
{
    const QVariant v = field(name);
    if (is_null(v))
        return Money();
    return money_from_user(v).value_or(Money());
}

void Table::set_field(const QString &name, const QVariant &value)
{
    if (d->mode == Private::Mode::None) {
        d->error = QStringLiteral("set_field on table %1 without add_new or edit").arg(d->name);
        return;
    }
    const int column = d->column_of(name);
    if (column < 0) {
        d->error = QStringLiteral("no field %1 in table %2").arg(name, d->name);
        return;
    }
    d->buffer[size_t(column)] = value;
    d->dirty[size_t(column)] = true;
}

void Table::add_new()
{
    if (!d->usable())
        return;
    d->mode = Private::Mode::Adding;
    d->buffer.assign(size_t(d->columns.size()), QVariant());
    d->dirty.assign(size_t(d->columns.size()), false);
    if (d->autoincrement)
        d->reserve_counter();
}

void Table::edit()
{
    d->mode = Private::Mode::None;
    quint32 slot = 0;
    if (!d->ensure_loaded() || !d->current_row(&slot)) {
        if (d->loaded)
            d->error = QStringLiteral("no current row to edit in table %1").arg(d->name);
        return;
    }
    d->buffer.clear();
    for (int c = 0; c < d->columns.size(); ++c)
        d->buffer.push_back(d->raw_value(slot, c));
    for (int c = 0; c < d->columns.size(); ++c) {
        if (d->money[size_t(c)] && d->buffer[size_t(c)].typeId() == QMetaType::LongLong)
            d->buffer[size_t(c)] = QVariant::fromValue(Money::from_units(d->buffer[size_t(c)].toLongLong()));
    }
    d->dirty.assign(size_t(d->columns.size()), false);
    d->edit_rowid = d->slots[slot].rowid;
    d->mode = Private::Mode::Editing;
}

void Table::cancel_update()
{
    d->mode = Private::Mode::None;
}

bool Table::update()
{
    if (!d->usable())
        return false;
    if (d->mode == Private::Mode::None) {
        d->error = QStringLiteral("update on table %1 without add_new or edit").arg(d->name);
        return false;
    }
    const bool adding = d->mode == Private::Mode::Adding;
    d->mode = Private::Mode::None;

    std::vector<int> changed;
    quint64 shape = adding ? quint64(1) << 63 : 0;  // which statement: add or edit, and the fields set
    for (int c = 0; c < d->columns.size(); ++c) {
        if (d->dirty[size_t(c)]) {
            changed.push_back(c);
            shape |= quint64(1) << (c % 63);
        }
    }
    if (!adding && changed.empty())
        return true;
    const bool reusable = d->columns.size() <= 63;
    QString sql;
    if (!reusable || !d->statements.contains(shape)) {
        QStringList names;
        for (int c : changed)
            names << quoted(d->columns[c]);
        if (adding && changed.empty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING rowid").arg(quoted(d->name));
        } else if (adding) {
            QStringList marks;
            for (size_t i = 0; i < changed.size(); ++i)
                marks << QStringLiteral("?%1").arg(i + 1);
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING rowid")
                      .arg(quoted(d->name), names.join(u','), marks.join(u','));
        } else {
            QStringList sets;
            for (size_t i = 0; i < changed.size(); ++i)
                sets << QStringLiteral("%1 = ?%2").arg(names[qsizetype(i)]).arg(i + 1);
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3 RETURNING rowid")
                      .arg(quoted(d->name), sets.join(u','))
                      .arg(changed.size() + 1);
        }
    }

    const bool was_fresh = d->fresh();
    Transaction tx(*d->db, Transaction::Write);
    if (!tx.ok()) {
        d->error = d->db->m_error;
        return false;
    }
    qint64 rowid = 0;
    {
        int prepared = SQLITE_OK;
        sqlite3_stmt *stmt = d->cached(reusable ? shape : 0, sql, &prepared);
        if (!stmt) {
            d->error = describe(d->db->m_db, prepared, d->db->m_path, QStringLiteral("cannot save the row"));
            return false;
        }
        struct Reset
        {
            sqlite3_stmt *s;
            ~Reset()
            {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{stmt};
        for (size_t i = 0; i < changed.size(); ++i) {
            if (!d->bind(stmt, int(i + 1), changed[i], d->buffer[size_t(changed[i])]))
                return false;
        }
        if (!adding)
            sqlite3_bind_int64(stmt, int(changed.size() + 1), d->edit_rowid);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE && !adding) {
            d->error = QStringLiteral("the row being edited in %1 no longer exists").arg(d->name);
            return false;
        }
        if (rc != SQLITE_ROW) {
            d->error = describe(d->db->m_db, rc, d->db->m_path, QStringLiteral("cannot save the row in %1").arg(d->name));
            return false;
        }
        rowid = sqlite3_column_int64(stmt, 0);
        const int done = sqlite3_step(stmt);
        if (done != SQLITE_DONE) {
            d->error = describe(d->db->m_db, done, d->db->m_path, QStringLiteral("cannot save the row in %1").arg(d->name));
            return false;
        }
    }
    const bool kept = was_fresh && d->refresh_row(rowid, !adding);
    if (!tx.commit()) {
        d->error = d->db->m_error;
        d->loaded = false;
        return false;
    }
    ++d->db->m_generation;
    if (kept)
        d->generation = d->db->m_generation;
    return true;
}

bool Table::remove()
{
    d->mode = Private::Mode::None;
    quint32 slot = 0;
    if (!d->ensure_loaded() || !d->current_row(&slot)) {
        if (d->loaded)
            d->error = QStringLiteral("no current row to delete in table %1").arg(d->name);
        return false;
    }
    Transaction tx(*d->db, Transaction::Write);
    if (!tx.ok()) {
        d->error = d->db->m_error;
        return false;
    }
    Statement stmt(d->db->m_db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quoted(d->name)));
    stmt.bind_int(1, d->slots[slot].rowid);
    const int rc = prepare_rc(stmt) == SQLITE_OK ? step_rc(stmt) : prepare_rc(stmt);
    if (rc != SQLITE_DONE || !tx.commit()) {
        d->error = rc != SQLITE_DONE ? describe(d->db->m_db, rc, d->db->m_path, QStringLiteral("cannot delete the row in %1").arg(d->name))
                                     : d->db->m_error;
        return false;
    }
    d->slots[slot].live = false;
    d->order.erase(d->order.begin() + qsizetype(d->pos));
    d->on_deleted = true;
    ++d->db->m_generation;
    d->generation = d->db->m_generation;
    return true;
}

bool Table::find_first(const QString &condition)
{
    m_no_match = true;
    d->mode = Private::Mode::None;
    static const QRegularExpression form(QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*?)\s*$)"));
    const QRegularExpressionMatch m = form.match(condition);
    if (!m.hasMatch()) {
        d->error = QStringLiteral("find_first understands only FIELD=VALUE, not \"%1\"").arg(condition);
        return false;
    }
    const int column = d->column_of(m.captured(1));
    if (column < 0) {
        d->error = QStringLiteral("no field %1 in table %2").arg(m.captured(1), d->name);
        return false;
    }
    QString wanted = m.captured(2);
    bool numeric = false;
    double number = 0;
    if (wanted.size() >= 2 && (wanted.front() == u'\'' || wanted.front() == u'"') && wanted.back() == wanted.front()) {
        wanted = wanted.mid(1, wanted.size() - 2);
    } else {
        number = wanted.toDouble(&numeric);
        if (!numeric) {
            d->error = QStringLiteral("find_first: \"%1\" is neither a number nor quoted text").arg(m.captured(2));
            return false;
        }
    }
    if (!(d->fresh() && d->full) && !d->load(true, Key()))
        return false;
    for (size_t i = 0; i < d->order.size(); ++i) {
        const QVariant v = d->value(d->order[i], column);
        bool hit = false;
        if (numeric) {
            bool ok = false;
            const double x = v.toDouble(&ok);
            hit = ok && !is_null(v) && x == number;
        } else {
            hit = !is_null(v) && v.toString() == wanted;
        }
        if (hit) {
            d->pos = i;
            d->on_deleted = false;
            m_no_match = false;
            return true;
        }
    }
    d->pos = d->order.size();
    return false;
}

}  // namespace ktv::store
