#pragma once

#include "platform/safecopy.h"

#include <QString>

struct sqlite3;

/**
 * Checks on database files as files: used by the safe copy, which puts a
 * database file in place of another without opening it as a store database.
 */
namespace ktv::store {

/** SQLite's quick check of the database file at \a path, opened read-only; false with \a why when it fails. */
bool quick_check_file(const QString &path, QString *why);

/**
 * Holds the database being replaced against every other connection while a
 * copy takes its place, and clears what SQLite keeps beside it: SQLite would
 * otherwise play the old file's rollback journal or write-ahead log onto the
 * new file. Taking the lock rolls a hot journal back onto the old file; a
 * write-ahead log is folded into the old file first. A file that is no
 * database has nothing to roll back, so a journal beside it is just removed.
 * The lock is let go when the object ends (after the copy's rename).
 */
class ReplacedDatabase
{
public:
    ReplacedDatabase() = default;
    ~ReplacedDatabase();
    ReplacedDatabase(const ReplacedDatabase &) = delete;
    ReplacedDatabase &operator=(const ReplacedDatabase &) = delete;

    /** Locks \a target and removes its journal and log; false with \a why when it is in use. */
    bool take(const QString &target, QString *why);

private:
    bool open(const QString &target);

    sqlite3 *m_db = nullptr;
};

/**
 * The safe copy's check of a database file: SQLite's quick check of the
 * copy, and the database it replaces held (ReplacedDatabase) until the copy
 * has taken its place.
 */
platform::CopyCheck database_copy_check();

}  // namespace ktv::store
