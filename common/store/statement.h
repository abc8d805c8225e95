#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

/**
 * One prepared SQL statement of a store database: the one way code outside
 * the table cursor reads or writes a database in bulk (the generator's walk
 * of the song library, the singer-table rebuild, bulk loads). It keeps
 * SQLite's own handles to itself.
 */
namespace ktv::store {

class Database;

class Statement
{
public:
    /** Prepares \a sql (UTF-8) on \a db; ok() tells whether that worked, error() why not. */
    Statement(Database &db, std::string_view sql);
    /** The same on a connection the store's own files hold. */
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_stmt != nullptr; }

    /** What a step gave. */
    enum class Step { Row, Done, Constraint, Error };
    /** Runs the statement to its next row (or its end). */
    Step step();
    /** Steps to the end; true when it ran without an error. Resets afterwards, so it can run again. */
    bool run();
    /** Makes the statement ready to run again (bindings stay). */
    void reset();

    void bind_null(int index);
    void bind_int(int index, qint64 value);
    /** Binds UTF-8 bytes; they are copied. */
    void bind_utf8(int index, QByteArrayView utf8);
    void bind_text(int index, const QString &text);

    /** How a column's value of the current row is stored. */
    enum class Type { Integer, Real, Text, Blob, Null };
    Type column_type(int column) const;
    qint64 column_int(int column) const;
    double column_double(int column) const;
    /** The column's text as UTF-8 bytes, valid until the next step; empty for NULL. */
    std::string_view column_utf8(int column) const;
    QString column_text(int column) const;

    /** Why the last prepare or step failed, naming the file. */
    QString error() const;

private:
    friend sqlite3_stmt *statement_handle(const Statement &statement);
    friend int prepare_rc(const Statement &statement);
    friend int step_rc(Statement &statement);

    void prepare(std::string_view sql);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_path;
    int m_rc = 0;
};

}  // namespace ktv::store
