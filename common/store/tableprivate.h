#pragma once

#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QVariant>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// Values as the row cache packs them, and the conversions the cursor's files share.
enum Tag : char { TagNull = 0, TagInt = 1, TagReal = 2, TagText = 3, TagBlob = 4 };

inline Key number_key(double v)
{
    Key k;
    k.cls = Key::Number;
    k.is_int = false;
    k.d = v;
    return k;
}

inline Key int_key(qint64 v)
{
    Key k;
    k.cls = Key::Number;
    k.i = v;
    return k;
}

inline Key bytes_key(QByteArray b)
{
    Key k;
    k.cls = Key::Bytes;
    k.bytes = std::move(b);
    return k;
}

inline bool is_integer_type(int type)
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

inline bool is_real_type(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

inline bool is_null(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

/** An amount as a caller gives it: Money, whole yuan, a double, or text such as "12.5". */
inline std::optional<Money> money_from_user(const QVariant &v)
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

inline QString date_text(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}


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
    std::unordered_map<quint64, std::unique_ptr<Statement>> statements;

    /**
     * The prepared statement of \a shape (add or edit, and which fields are set),
     * made from \a sql the first time; null with \a error set when it cannot be prepared.
     */
    Statement *cached(quint64 shape, const QString &sql);
    /** A one-off statement of this table's database. */
    Statement statement(const QString &sql) const;

    bool init(const QString &table_name);
    bool usable() const;
    int column_of(const QString &field) const;

    bool sql_ordered() const;
    bool fresh() const;
    bool ensure_loaded();
    bool load(bool whole, const Key &low);
    void sort_order();
    size_t append_row(const Statement &stmt);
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

    bool bind(Statement &stmt, int index, int column, const QVariant &value);
    bool reserve_counter();
    bool refresh_row(qint64 rowid, bool was_current);
};

}  // namespace ktv::store
