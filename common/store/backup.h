#pragma once

#include <QString>

namespace ktv::store {

/**
 * Takes a consistent copy of the database \a from into \a to while other
 * programs keep writing to it: SQLite's online backup copies every page under
 * one read lock, so the copy holds every transaction committed before the copy
 * started (and possibly later ones), never half of one. A writer holding the
 * file is waited for up to \a busy_timeout_ms. The copy is written beside \a to,
 * must pass SQLite's integrity check, and then replaces \a to, so a failed copy
 * never leaves a damaged file under the target's name.
 */
bool backup_database(const QString &from, const QString &to, QString *error, int busy_timeout_ms = 30000);

}  // namespace ktv::store
