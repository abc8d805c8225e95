#pragma once

#include "store/database.h"

#include <sqlite3.h>

/**
 * One store operation: a transaction around a read or a write, taking
 * SQLite's exclusive lock when the database was opened exclusively. Inside a
 * transaction started with Database::begin() it does nothing of its own.
 * Rolls back when it ends without commit().
 */
namespace ktv::store {

class Transaction
{
public:
    enum Kind { Read, Write };

    Transaction(Database &db, Kind kind);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    /** False when the transaction could not start (the database's error says why). */
    bool ok() const { return m_ok; }
    bool commit();

private:
    Database &m_db;
    bool m_ok = false;
    bool m_own = false;
};

/** A clear message for an SQLite result code, naming the file where it helps. */
QString describe(sqlite3 *db, int rc, const QString &path, const QString &what);

/** Quotes an SQL identifier ("name", doubled quotes inside). */
QString quoted(const QString &identifier);

/** RAII wrapper for a prepared statement. */
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql);
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    int prepare_rc() const { return m_rc; }
    sqlite3_stmt *get() const { return m_stmt; }
    int step() { return sqlite3_step(m_stmt); }
    void bind_text(int index, const QString &text);
    void bind_int(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    QString column_text(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

}  // namespace ktv::store
