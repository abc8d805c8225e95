#pragma once

#include "store/database.h"
#include "store/schema.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <string>
#include <vector>

struct sqlite3_stmt;

namespace ktv::store {

/**
 * A key of an index as compared in memory. The classes follow SQLite's order
 * (NULL, then numbers, then text), so rows sorted by SQL and rows placed by
 * our code agree.
 */
struct Key
{
    enum Class { Null = 0, Number = 1, Bytes = 2 };
    Class cls = Null;
    bool is_int = true;
    qint64 i = 0;
    double d = 0;
    QByteArray bytes;
};

int compare_keys(const Key &a, const Key &b);

/** One packed field as found in a table's row buffer. */
struct Raw
{
    char tag = 0;
    qint64 i = 0;
    double d = 0;
    const char *p = nullptr;
    quint32 len = 0;
};

/**
 * The rows of a table read into memory in one SELECT, each packed into one
 * byte arena (a tag and the value per column), with the cursor's order as a
 * vector of row slots. Changes go to SQLite first and then into this copy.
 */
struct Table::Private
{
    Database *db = nullptr;
    std::shared_ptr<Database *> alive;
    QString name;
    QStringList columns;
    int pk_column = -1;          ///< the INTEGER PRIMARY KEY column (same as rowid), -1 if none
    bool autoincrement = false;
    std::vector<bool> money;     ///< per column: holds an amount
    const IndexDef *index = nullptr;
    int index_column = -1;

    struct Slot
    {
        qint64 rowid;
        size_t offset;
        bool live;
    };
    bool loaded = false;
    bool full = false;           ///< all rows, or only those from window_low on (a seek on an SQL-ordered index)
    Key window_low;
    quint64 generation = 0;
    std::string arena;
    std::vector<Slot> slots;
    std::vector<quint32> order;
    size_t pos = 0;
    bool on_deleted = false;

    enum class Mode { None, Adding, Editing };
    Mode mode = Mode::None;
    std::vector<QVariant> buffer;
    std::vector<bool> dirty;
    qint64 edit_rowid = 0;

    mutable QString error;
    /** Prepared writes, kept for the table's life: bulk loads add many rows the same way. */
    QHash<quint64, sqlite3_stmt *> statements;

    ~Private();
    /**
     * The prepared statement of \a shape (add or edit, and which fields are set),
     * made from \a sql the first time; null with \a rc set when it cannot be prepared.
     */
    sqlite3_stmt *cached(quint64 shape, const QString &sql, int *rc);

    bool init(const QString &table_name);
    bool usable() const;
    int column_of(const QString &field) const;

    bool sql_ordered() const;
    bool fresh() const;
    bool ensure_loaded();
    bool load(bool whole, const Key &low);
    void sort_order();
    size_t append_row(sqlite3_stmt *stmt);
    size_t place_of(quint32 slot) const;

    mutable quint32 offsets_slot = quint32(-1);
    mutable std::vector<size_t> offsets;
    Raw raw(quint32 slot, int column) const;

    Key slot_key(quint32 slot) const;
    bool less(quint32 a, quint32 b) const;
    bool current_row(quint32 *slot) const;
    QVariant value(quint32 slot, int column) const;
    QVariant raw_value(quint32 slot, int column) const;
    bool convert_key(const QVariant &value, Key *key) const;

    bool bind(sqlite3_stmt *stmt, int index, int column, const QVariant &value);
    bool reserve_counter();
    bool refresh_row(qint64 rowid, bool was_current);
};

}  // namespace ktv::store
