/*
 * Implements Table, a record-set cursor over one SQLite table. Rows are loaded into Private's
 * slots and an order vector sorted by the current index, and pos marks the current row in that
 * order. Reads go through field, text and money. Writes follow add_new or edit, then set_field,
 * then update, which builds an INSERT or UPDATE of the changed columns only and runs it in a write
 * transaction. update and remove advance the Database's m_generation and, when the loaded rows
 * were kept in step with the file, copy it into the table's own generation; otherwise the rows are
 * loaded again before the next use.
 */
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

// The index is replaced only after both checks pass, so a failed call keeps the old index. An
// empty name drops the index. Example: set_index("Foo") on boxx fails with "table boxx has no
// index Foo (known: PrimaryKey)".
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
    // Rows that are complete and fresh are re-sorted in place and the cursor moves to the first
    // row. Otherwise they are marked unloaded and are read again on next use.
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
    // m_no_match is set first, so every early return reports no match.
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
        // An unconvertible key leaves loaded rows positioned past the end, so eof() holds.
        if (d->loaded)
            d->pos = d->order.size();
        return false;
    }
    // The loaded rows can answer only when they are fresh and either hold the whole table or were
    // read starting at a key no greater than k (window_low).
    const bool in_window = d->fresh() && (d->full || compare_keys(k, d->window_low) >= 0);
    if (!in_window) {
        // A key with an SQL order is looked up through SQL; only the rows from it on are read.
        const bool ok = d->sql_ordered() ? d->load(false, k) : d->ensure_loaded();
        if (!ok)
            return false;
    }
    // lower_bound needs order sorted by the index key. It finds the first row whose key is not
    // below k, and only an equal key counts as found. A miss leaves pos at the end.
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
    // Rows that are stale or partial are read again in full through load with an empty key.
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
    // After remove, erasing the row has already shifted the next row to pos, so the first
    // move_next only clears the flag. pos never goes past order.size().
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
    // A complete, fresh load is counted locally. Otherwise count(*) runs in a read transaction. A
    // failure gives 0 with error set, the same value as an empty table.
    if (d->fresh() && d->full)
        return qint64(d->order.size());
    Transaction tx(*d->db, Transaction::Read);
    if (!tx.ok()) {
        d->error = d->db->m_error;
        return 0;
    }
    Statement count = d->statement(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(d->name)));
    if (count.step() != Statement::Step::Row) {
        d->error = count.error(QStringLiteral("cannot count the rows of %1").arg(d->name));
        return 0;
    }
    return count.column_int(0);
}

QVariant Table::field(const QString &name) const
{
    const int column = d->column_of(name);
    if (column < 0) {
        d->error = QStringLiteral("no field %1 in table %2").arg(name, d->name);
        return QVariant();
    }
    // During add_new or edit, reads come from the edit buffer. Money columns are shown as Money
    // text such as "12.5000", and byte arrays are converted from GBK.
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
        // The "no current row" message is set only when rows are loaded, so a failed load keeps
        // its own error.
        if (d->loaded)
            d->error = QStringLiteral("no current row in table %1").arg(d->name);
        return QVariant();
    }
    return d->value(slot, column);
}

QString Table::text(const QString &name) const
{
    const QVariant v = field(name);
    // NULL reads as an empty string, never a null QString.
    return is_null(v) ? QStringLiteral("") : v.toString();
}

Money Table::money(const QString &name) const
{
    const QVariant v = field(name);
    if (is_null(v))
        return Money();
    // NULL and values that do not convert to money both give a default Money().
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
    // Only dirty columns are written by update. A field set to the value it already had is still
    // written.
    d->dirty[size_t(column)] = true;
}

void Table::add_new()
{
    if (!d->usable())
        return;
    d->mode = Private::Mode::Adding;
    // A new row starts with every field NULL and none dirty.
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
        // Money columns stored as whole units become Money, so field shows them as amounts and the
        // update binds them as money.
        if (d->money[size_t(c)] && d->buffer[size_t(c)].typeId() == QMetaType::LongLong)
            d->buffer[size_t(c)] = QVariant::fromValue(Money::from_units(d->buffer[size_t(c)].toLongLong()));
    }
    d->dirty.assign(size_t(d->columns.size()), false);
    // The rowid is kept so that update targets this row even if the cursor moves before the save.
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
    // The mode is cleared before any work, so after a failure a second update fails until add_new
    // or edit is called again.
    d->mode = Private::Mode::None;

    std::vector<int> changed;
    // Bit 63 marks an insert, and bit c%63 marks each changed column. Example: an edit changing
    // columns 1 and 3 gives shape 10; an add setting only column 0 gives 2^63+1. With at most 63
    // columns a shape names exactly one statement text.
    quint64 shape = adding ? quint64(1) << 63 : 0;  // which statement: add or edit, and the fields set
    for (int c = 0; c < d->columns.size(); ++c) {
        if (d->dirty[size_t(c)]) {
            changed.push_back(c);
            shape |= quint64(1) << (c % 63);
        }
    }
    // An edit with nothing changed succeeds without touching the file.
    if (!adding && changed.empty())
        return true;
    // Above 63 columns, two different column sets could share a shape, so the SQL is always built
    // and passed under key 0. Otherwise sql stays empty when a statement for the shape is already
    // cached.
    const bool reusable = d->columns.size() <= 63;
    QString sql;
    if (!reusable || !d->statements.count(shape)) {
        QStringList names;
        for (int c : changed)
            names << quoted(d->columns[c]);
        // RETURNING rowid lets the new or edited row be reread. Parameters follow changed's order:
        // changed {2,5} gives SET c2 = ?1, c5 = ?2 WHERE rowid = ?3.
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

    // Freshness is read before the write; only rows that were fresh then are patched afterwards.
    const bool was_fresh = d->fresh();
    Transaction tx(*d->db, Transaction::Write);
    if (!tx.ok()) {
        d->error = d->db->m_error;
        return false;
    }
    qint64 rowid = 0;
    {
        Statement *stmt = d->cached(reusable ? shape : 0, sql);
        if (!stmt)
            return false;
        // Every exit from this block, including a failed bind, resets the cached statement and
        // clears its bindings, so its next use starts clean.
        struct Reset
        {
            Statement *s;
            ~Reset()
            {
                s->reset();
                s->clear_bindings();
            }
        } reset{stmt};
        for (size_t i = 0; i < changed.size(); ++i) {
            if (!d->bind(*stmt, int(i + 1), changed[i], d->buffer[size_t(changed[i])]))
                return false;
        }
        if (!adding)
            stmt->bind_int(int(changed.size() + 1), d->edit_rowid);
        const Statement::Step saved = stmt->step();
        // An UPDATE that matches no row returns no row, so Done on an edit means the row was
        // deleted meanwhile.
        if (saved == Statement::Step::Done && !adding) {
            d->error = QStringLiteral("the row being edited in %1 no longer exists").arg(d->name);
            return false;
        }
        if (saved != Statement::Step::Row) {
            d->error = stmt->error(QStringLiteral("cannot save the row in %1").arg(d->name));
            return false;
        }
        rowid = stmt->column_int(0);
        // The second step finishes the statement after its single returned row, and reports any
        // error raised after that row.
        if (stmt->step() != Statement::Step::Done) {
            d->error = stmt->error(QStringLiteral("cannot save the row in %1").arg(d->name));
            return false;
        }
    }
    // The loaded copy is patched in place, and after the commit it takes the new generation so it
    // is not reloaded. If the commit fails, loaded is cleared and a full reload is forced.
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

// The slot's rowid names the row to delete. After the commit the slot is marked dead and removed
// from order, and on_deleted lets the next move_next land on the row that followed. The order
// vector now matches the file, so the table keeps the new generation.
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
    Statement stmt = d->statement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quoted(d->name)));
    stmt.bind_int(1, d->slots[slot].rowid);
    const bool deleted = stmt.step() == Statement::Step::Done;
    if (!deleted || !tx.commit()) {
        d->error = !deleted ? stmt.error(QStringLiteral("cannot delete the row in %1").arg(d->name)) : d->db->m_error;
        return false;
    }
    d->slots[slot].live = false;
    d->order.erase(d->order.begin() + qsizetype(d->pos));
    d->on_deleted = true;
    ++d->db->m_generation;
    d->generation = d->db->m_generation;
    return true;
}

// Only FIELD=VALUE is understood. A value in matching single or double quotes is compared as text;
// an unquoted value must parse as a number and is compared numerically. Example: "ID=7" matches
// any value that converts to 7, including the text "7.0", while "name='Tea'" needs the exact text.
// Rows are scanned in the current index order and the first hit becomes current. A miss puts pos
// at the end and returns false without setting error.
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
    // The closing quote must match the opening one. Otherwise the text goes to the number parse
    // and, failing it, is rejected.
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
