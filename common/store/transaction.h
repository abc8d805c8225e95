#pragma once

#include "store/database.h"
#include "store/statement.h"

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

/** SQLite's quick check of an open database; false with a message naming \a path when it finds damage. */
bool quick_check(sqlite3 *db, const QString &path, QString *message);

/** Quotes an SQL identifier ("name", doubled quotes inside). */
QString quoted(const QString &identifier);

}  // namespace ktv::store
