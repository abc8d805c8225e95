#pragma once

#include "store/database.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

/**
 * What the store knows about the tables of each database kind: the
 * statements that create them, the index names callers choose by name and
 * the columns that hold amounts of money.
 */
namespace ktv::store {

/** The singer table's own statements; the rebuild runs them through Database::execute. */
inline constexpr const char *singer_drop_statement = "DROP TABLE star_py;";
inline constexpr const char *singer_create_statement =
    "CREATE TABLE star_py (star_name TEXT (16) CONSTRAINT star_name PRIMARY KEY, "
    "star_num integer , star_file text (16) );";

/** How an index orders the rows. */
enum class KeyKind {
    Integer,   ///< whole-number column (a key column): numeric order, SQL can order it
    DateText,  ///< 'YYYY-MM-DD' text with an SQL index: byte order, SQL can order it
    Number,    ///< numeric value of the leading number of a text (song codes)
    Gbk,       ///< GBK bytes of a text, unsigned, shorter first
};

/**
 * The value a Number index orders a text by: the numeric value of its leading
 * number after blanks, sign and fraction included ("0012" is 12, "12a" is 12,
 * "1.5x" is 1.5, "a" is 0).
 */
double leading_number(std::string_view text);

/**
 * The order of a Gbk index: the GBK bytes compared unsigned, the shorter
 * first on a common start (<0, 0, >0). Code that sorts rows the way an index
 * keeps them (the list generator) compares with this function.
 */
int gbk_order(QByteArrayView a, QByteArrayView b);

struct IndexDef
{
    const char *table;
    const char *name;
    const char *column;
    KeyKind kind;
};

/** The index of \a table called \a name (both without regard to case); null when there is none. */
const IndexDef *find_index(const QString &table, const QString &name);
/** Index names known for \a table, for messages. */
QStringList index_names(const QString &table);

/** True when the column holds an amount (stored as whole ten-thousandths, shown as "12.5000"). */
bool is_money_column(const QString &table, const QString &column);

/** The statements that create the tables of \a kind (in one transaction). */
QStringList schema_statements(Schema kind);
/** Tables a file of \a kind must hold; the singer table is dropped and recreated, so it is not required. */
QStringList required_tables(Schema kind);
/** Name kept in the file for \a kind ("song-library", "singer-table", "rooms", "journal"). */
QString kind_name(Schema kind);
bool kind_from_name(const QString &name, Schema *kind);

/** A column added to a table after its first format. */
struct AddedColumn
{
    const char *table;
    const char *column;
    const char *declaration;  ///< type and default as ALTER TABLE ADD COLUMN takes them
};
/**
 * The columns added since the first format, in order. A file opened for writing
 * that holds the table but not the column gets it, in one transaction.
 */
const std::vector<AddedColumn> &added_columns();

}  // namespace ktv::store
