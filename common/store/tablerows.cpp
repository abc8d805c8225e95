// The row cache of the table cursor: the table read into memory in one
// SELECT, in the cursor's order, kept in step with every change.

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

// ---------------------------------------------------------------------------
// Private: reading the table into memory and keeping it in step

static Raw decode_at(const char *p)
{
    // Reads one packed field: a tag byte, then an 8-byte integer or double, or a 4-byte length
    // followed by that many bytes; a NULL is the tag alone. The values are copied with memcpy
    // because fields sit at arbitrary byte offsets in the arena.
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

// The size in bytes of the packed field at p, used to step from one column to the next: 9 for an
// integer or real (tag plus 8), 5 plus the length for text or blob, 1 for NULL. For example, the
// text "abc" takes 8 bytes.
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
        // For a row of NULL, integer and text "ab" starting at offset 100, the offsets come out as
        // 100, 101 and 110. load resets offsets_slot to -1 because the arena is rebuilt and old
        // offsets no longer hold.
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

Statement *Table::Private::cached(quint64 shape, const QString &sql)
{
    // A nonzero shape is the key of a kept statement. Shape 0 is never reused: its old entry is
    // dropped and the new statement replaces it under key 0, so at most one uncached statement is
    // held at a time.
    if (shape) {
        if (const auto found = statements.find(shape); found != statements.end())
            return found->second.get();
    } else {
        // Not kept (a table of more than 63 fields): the previous one-off statement is replaced.
        statements.erase(0);
    }
    const QByteArray utf8 = sql.toUtf8();
    auto stmt = std::make_unique<Statement>(*db, std::string_view(utf8.constData(), size_t(utf8.size())), Statement::Reuse::Kept);
    // On failure nothing is stored, error is set and the caller gets null.
    if (!stmt->ok()) {
        error = stmt->error(QStringLiteral("cannot save the row"));
        return nullptr;
    }
    return statements.emplace(shape, std::move(stmt)).first->second.get();
}

// Compiled from the UTF-8 text on this table's database; the caller checks ok() or the step
// result.
Statement Table::Private::statement(const QString &sql) const
{
    const QByteArray utf8 = sql.toUtf8();
    return Statement(*db, std::string_view(utf8.constData(), size_t(utf8.size())));
}

bool Table::Private::usable() const
{
    // Fails, with error set, when the shared holder is empty or holds a null database pointer.
    if (!alive || !*alive) {
        error = QStringLiteral("the database of table %1 is closed").arg(name);
        return false;
    }
    return true;
}

// An exact match is tried over all columns before a case-insensitive one, so an exact spelling
// wins over a column that differs only in case. Returns -1 when neither matches.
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
    // The name is stored before usable() so that its error message can name the table.
    name = table_name;
    if (!usable())
        return false;
    // SQLite's internal tables and ktv_meta are reported as absent, the same as a missing table.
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
    Statement find = statement(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    find.bind_text(1, table_name);
    const Statement::Step found = find.step();
    if (found == Statement::Step::Done) {
        error = QStringLiteral("no table %1 in %2").arg(table_name, db->m_path);
        return false;
    }
    if (found != Statement::Step::Row) {
        error = find.error(QStringLiteral("cannot read table %1").arg(table_name));
        return false;
    }
    name = find.column_text(0);
    // AUTOINCREMENT is detected by searching the CREATE statement text for the word.
    autoincrement = find.column_text(1).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);

    Statement info = statement(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name)));
    int pk_count = 0;
    int pk_candidate = -1;
    Statement::Step r;
    while ((r = info.step()) == Statement::Step::Row) {
        const QString column = info.column_text(1);
        const QString type = info.column_text(2);
        // pk_candidate records only an INTEGER-typed key column; a single key column of another
        // type leaves it at -1.
        if (info.column_int(5) > 0) {
            ++pk_count;
            if (type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                pk_candidate = int(columns.size());
        }
        columns << column;
        money.push_back(is_money_column(name, column));
    }
    // A table without columns is treated as a read failure.
    if (r != Statement::Step::Done || columns.isEmpty()) {
        error = info.error(QStringLiteral("cannot read the fields of table %1").arg(name));
        return false;
    }
    // Only a primary key of exactly one INTEGER column becomes pk_column. Without one,
    // autoincrement is cleared, since reserve_counter writes its code into pk_column.
    pk_column = pk_count == 1 ? pk_candidate : -1;
    if (pk_column < 0)
        autoincrement = false;
    tx.commit();
    return true;
}

bool Table::Private::sql_ordered() const
{
    // With no index, or with Integer or DateText keys, SQLite's ORDER BY already gives the
    // cursor's order. Number and Gbk keys are ordered in memory by sort_order.
    return !index || index->kind == KeyKind::Integer || index->kind == KeyKind::DateText;
}

bool Table::Private::fresh() const
{
    // Stale when the database's generation counter has moved since this copy was read.
    return loaded && generation == db->m_generation;
}

size_t Table::Private::append_row(const Statement &stmt)
{
    // Column 0 of the statement is the rowid; fields 1 to n are packed after it in column order.
    // The row's start offset goes into a new slot, and the slot's index is returned. Slots are
    // only ever appended; refresh_row retires old ones by clearing live.
    const size_t offset = arena.size();
    for (int c = 0; c < columns.size(); ++c) {
        const int col = c + 1;
        const Statement::Type type = stmt.column_type(col);
        switch (type) {
        case Statement::Type::Integer: {
            const qint64 v = stmt.column_int(col);
            arena.push_back(TagInt);
            arena.append(reinterpret_cast<const char *>(&v), 8);
            break;
        }
        case Statement::Type::Real: {
            const double v = stmt.column_double(col);
            arena.push_back(TagReal);
            arena.append(reinterpret_cast<const char *>(&v), 8);
            break;
        }
        case Statement::Type::Text:
        case Statement::Type::Blob: {
            const bool text = type == Statement::Type::Text;
            const std::string_view bytes = text ? stmt.column_utf8(col) : stmt.column_blob(col);
            const quint32 len = quint32(bytes.size());
            arena.push_back(text ? TagText : TagBlob);
            arena.append(reinterpret_cast<const char *>(&len), 4);
            // An empty text or blob is stored as the tag and a zero length only.
            if (len)
                arena.append(bytes.data(), len);
            break;
        }
        case Statement::Type::Null:
            arena.push_back(TagNull);
            break;
        }
    }
    slots.push_back({stmt.column_int(0), offset, true});
    return slots.size() - 1;
}

bool Table::Private::load(bool whole, const Key &low)
{
    // Everything is cleared first, so a failed load leaves loaded false and ensure_loaded reads
    // again next time.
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
    // A windowed load keeps only rows whose key is at or above low; this relies on index_column
    // being valid.
    if (!whole)
        sql += QStringLiteral(" WHERE %1 >= ?1").arg(quoted(columns[index_column]));
    // The key is followed by rowid as a tie-break, the same rule as less(), so rows with equal
    // keys come out the same way from SQL and from sort_order.
    if (index && sql_ordered())
        sql += QStringLiteral(" ORDER BY %1, rowid").arg(quoted(columns[index_column]));
    else
        sql += QStringLiteral(" ORDER BY rowid");

    Transaction tx(*db, Transaction::Read);
    if (!tx.ok()) {
        error = db->m_error;
        return false;
    }
    Statement stmt = statement(sql);
    if (!stmt.ok()) {
        error = stmt.error(QStringLiteral("cannot read table %1").arg(name));
        return false;
    }
    if (!whole) {
        // The low key is bound by its class: bytes as UTF-8 text, otherwise as an integer or a
        // double.
        if (low.cls == Key::Bytes)
            stmt.bind_utf8(1, low.bytes);
        else if (low.is_int)
            stmt.bind_int(1, low.i);
        else
            stmt.bind_double(1, low.d);
    }
    // The arena is reserved from the database file size, clamped between 4 KiB and 2 GiB, and the
    // slots from a row count.
    if (whole) {
        // One allocation for the rows: growing a large buffer step by step costs a copy and fresh pages each time.
        const qint64 file_size = QFileInfo(db->m_path).size();
        arena.reserve(size_t(qBound<qint64>(4096, file_size, qint64(1) << 31)));
        Statement count = statement(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(name)));
        if (count.step() == Statement::Step::Row)
            slots.reserve(size_t(count.column_int(0)));
    }

    Statement::Step step;
    while ((step = stmt.step()) == Statement::Step::Row)
        append_row(stmt);
    // On a read error the partial rows are discarded and loaded stays false.
    if (step != Statement::Step::Done) {
        error = stmt.error(QStringLiteral("cannot read table %1").arg(name));
        arena.clear();
        slots.clear();
        return false;
    }
    tx.commit();
    // order starts as the read order, which is final when SQL sorted the rows.
    order.resize(slots.size());
    for (size_t s = 0; s < slots.size(); ++s)
        order[s] = quint32(s);
    if (!sql_ordered())
        sort_order();
    loaded = true;
    // The window and generation are recorded so that ensure_loaded can read the same window again
    // when the data goes stale.
    full = whole;
    window_low = low;
    generation = db->m_generation;
    return true;
}

void Table::Private::sort_order()
{
    // The order is rebuilt from live slots only, which drops the dead slots that refresh_row
    // leaves behind.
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
    // keys is indexed by slot number, and each live slot's key is decoded once rather than on
    // every comparison; dead slots keep a default Key that is never read.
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
    // With no index the key is the rowid.
    if (!index)
        return int_key(slots[slot].rowid);
    const Raw r = raw(slot, index_column);
    switch (index->kind) {
    // Integer and DateText keys follow the stored type, so they compare the way SQLite's ORDER BY
    // does.
    case KeyKind::Integer:
    case KeyKind::DateText:
        switch (r.tag) {
        case TagInt: return int_key(r.i);
        case TagReal: return number_key(r.d);
        case TagText:
        case TagBlob: return bytes_key(QByteArray(r.p, r.len));
        default: return Key();
        }
    // Number keys are always doubles: text is read through leading_number, and NULL or blob counts
    // as 0.
    case KeyKind::Number:
        switch (r.tag) {
        case TagInt: return number_key(double(r.i));
        case TagReal: return number_key(r.d);
        case TagText: return number_key(leading_number(std::string_view(r.p, r.len)));
        default: return number_key(0);
        }
    // Gbk keys are always bytes: numbers become their decimal text, stored text is converted from
    // UTF-8 to GBK, and NULL becomes empty bytes.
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
    // The same order as sort_order and SQL's ORDER BY, key then rowid; refresh_row relies on it
    // when it places a row with upper_bound.
    const int c = compare_keys(slot_key(a), slot_key(b));
    return c != 0 ? c < 0 : slots[a].rowid < slots[b].rowid;
}

bool Table::Private::ensure_loaded()
{
    if (!usable())
        return false;
    if (fresh())
        return true;
    // The first use reads the whole table.
    if (!loaded)
        return load(true, Key());
    // Another table of this database wrote: read again and stay on the same row where it still exists.
    quint32 current = 0;
    const bool had_row = current_row(&current);
    const qint64 rowid = had_row ? slots[current].rowid : 0;
    const size_t old_pos = pos;
    if (!load(full, window_low))
        return false;
    // If the current row no longer exists, the old position is kept, clamped to the new row count.
    // For example, pos 10 with 8 rows left becomes 8, which is past the end.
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
    // No current row when nothing is loaded, the cursor sits on a deleted row, or pos is past the
    // end.
    if (!loaded || on_deleted || pos >= order.size())
        return false;
    *slot = order[pos];
    return true;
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
        // The next code is the larger of the stored counter and the largest rowid, plus one. With
        // seq 40 and max rowid 42, it is 43.
        Statement seq = statement(QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
                                                 "coalesce((SELECT max(rowid) FROM %1), 0)) + 1").arg(quoted(name)));
        seq.bind_text(1, name);
        if (seq.step() != Statement::Step::Row) {
            error = seq.error(QStringLiteral("cannot take a new code for %1").arg(name));
            return false;
        }
        next = seq.column_int(0);
    }
    // The counter row is written back: updated when SQLite has one, else inserted.
    Statement upd = statement(QStringLiteral("UPDATE sqlite_sequence SET seq = ?1 WHERE name = ?2 RETURNING seq"));
    upd.bind_int(1, next);
    upd.bind_text(2, name);
    Statement::Step step = upd.step();
    QString why;
    // With RETURNING, an existing counter row yields Row first, so the statement is stepped again
    // to reach Done. Done on the first step means no counter row matched, so one is inserted
    // instead.
    if (step == Statement::Step::Row) {
        step = upd.step();
    } else if (step == Statement::Step::Done) {
        Statement ins = statement(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?2, ?1)"));
        ins.bind_int(1, next);
        ins.bind_text(2, name);
        step = ins.step();
        if (step != Statement::Step::Done)
            why = ins.error(QStringLiteral("cannot take a new code for %1").arg(name));
    }
    // The first failing statement supplies the message; a failed commit reports the database's
    // error.
    if (step != Statement::Step::Done && why.isEmpty())
        why = upd.error(QStringLiteral("cannot take a new code for %1").arg(name));
    if (step != Statement::Step::Done || !tx.commit()) {
        error = step != Statement::Step::Done ? why : db->m_error;
        return false;
    }
    // Requires pk_column >= 0 and buffer and dirty already sized per column.
    buffer[size_t(pk_column)] = QVariant(qlonglong(next));
    dirty[size_t(pk_column)] = true;
    return true;
}

bool Table::Private::refresh_row(qint64 rowid, bool editing)
{
    // When editing, the row's old entry (found by edit_rowid) is taken out of order and its slot
    // marked dead; the fresh copy gets a new slot. Note that the parameter is named editing here
    // but was_current in the declaration.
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
    Statement stmt = statement(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid = ?1").arg(cols.join(u','), quoted(name)));
    stmt.bind_int(1, rowid);
    // The saved row is read back by rowid, so values SQLite filled in or converted end up in the
    // cache.
    if (stmt.step() != Statement::Step::Row) {
        error = stmt.error(QStringLiteral("cannot read back the saved row of %1").arg(name));
        return false;
    }
    const quint32 slot = quint32(append_row(stmt));
    // A row whose key falls below a partial window's low key is not placed in the order, and its
    // slot is marked dead.
    if (!full && compare_keys(slot_key(slot), window_low) < 0) {
        slots[slot].live = false;
        pos = std::min(pos, order.size());
        return true;
    }
    // The row goes after any rows with an equal key. When editing, the cursor follows the row to
    // its new place. When adding, an insert at or before the cursor shifts it by one, so it stays
    // on the same row: with pos 4 and an insert at 2, pos becomes 5.
    const auto at = std::upper_bound(order.begin(), order.end(), slot, [this](quint32 a, quint32 b) { return less(a, b); });
    const size_t place = size_t(at - order.begin());
    order.insert(at, slot);
    if (editing)
        pos = place;
    else if (place <= pos)
        ++pos;
    return true;
}

}  // namespace ktv::store
