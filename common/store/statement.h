#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

/**
 * One prepared SQL statement of a store database: the one way to run SQL
 * outside the connection itself (which keeps open, close, plain execution and
 * transactions). The table cursor, the generator's walk of the song library,
 * the singer-table rebuild, bulk loads and the bill all go through it. It keeps
 * SQLite's own handles to itself.
 */
namespace ktv::store {

class Database;

class Statement
{
public:
    /** How long the statement is meant to live. */
    enum class Reuse {
        Once,  ///< run a few times and dropped
        Kept,  ///< kept for the life of its owner and run many times (SQLite places it for long use)
    };

    /** Prepares \a sql (UTF-8) on \a db; ok() tells whether that worked, error() why not. */
    Statement(Database &db, std::string_view sql, Reuse reuse = Reuse::Once);
    /** The same on a connection the store's own files hold. */
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_stmt != nullptr; }

    /** What a step gave. */
    enum class Step { Row, Done, Constraint, Error };
    /** Runs the statement to its next row (or its end). A statement that did not prepare gives Error. */
    Step step();
    /** Steps to the end; true when it ran without an error. Resets afterwards, so it can run again. */
    bool run();
    /** Makes the statement ready to run again (bindings stay). */
    void reset();
    /** Sets every parameter back to NULL. */
    void clear_bindings();

    /** Each bind gives false when SQLite refused it (no such parameter, statement not prepared). */
    bool bind_null(int index);
    bool bind_int(int index, qint64 value);
    bool bind_double(int index, double value);
    /** Binds UTF-8 bytes; they are copied. */
    bool bind_utf8(int index, QByteArrayView utf8);
    bool bind_text(int index, const QString &text);

    /** How a column's value of the current row is stored. */
    enum class Type { Integer, Real, Text, Blob, Null };
    Type column_type(int column) const;
    qint64 column_int(int column) const;
    double column_double(int column) const;
    /** The column's text as UTF-8 bytes, valid until the next step; empty for NULL. */
    std::string_view column_utf8(int column) const;
    /** The column's bytes as stored (a blob), valid until the next step; empty for NULL. */
    std::string_view column_blob(int column) const;
    QString column_text(int column) const;

    /** SQLite's result code of the last prepare or step (SQLITE_ROW, SQLITE_DONE, an error). */
    int result_code() const { return m_rc; }
    /** Why the last prepare or step failed, naming the file. */
    QString error() const;
    /** The same, with \a what saying what was being done where SQLite's own text is all there is. */
    QString error(const QString &what) const;

private:
    void prepare(std::string_view sql, unsigned flags);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_path;
    int m_rc = 0;
};

}  // namespace ktv::store
