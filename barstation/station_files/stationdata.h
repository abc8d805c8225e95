#pragma once

#include "billing/journal.h"
#include "text/money.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>

#include <memory>

namespace ktv::store {
class Database;
}

/**
 * The station's reads and writes of value1.mdb and detail.mdb. Each call
 * opens the database exclusively with its password, does its work and closes
 * it again; a failure gives false or an empty result with a reason in \a error.
 */
namespace ktv::barstation {

/**
 * Checks value1.mdb and detail.mdb whole (SQLite's quick check) once, at the
 * station's start. The operations after it open a file that passed without
 * going over the whole file again, so an answer costs the same however long
 * the journal grows; a damaged page an operation reads still fails it. A file
 * that did not pass (missing, damaged, busy) or that was replaced since is
 * checked whole at its next open, until it passes.
 */
void check_databases();

/** box_alias of every row of boxx in key order (the board's tooltips). */
QStringList room_aliases(QString *error = nullptr);

/** What the station keeps of value1.mdb for every message a room sends. */
struct RoomsFileFacts
{
    QHash<int, QString> ips;                   ///< box_ip of every row of boxx by room number
    QHash<QString, QSet<qint64>> item_codes;   ///< the item codes of each catalogue table ("wine", ...)
};

/**
 * Reads box_ip of every room and the item codes of the four catalogue tables in
 * one open. With \a wait_for_lock the file is opened as every station operation
 * opens it (waiting a moment for another program's lock); without, it is read
 * shared and a locked file fails at once.
 */
bool read_rooms_file(RoomsFileFacts *facts, bool wait_for_lock, QString *error = nullptr);

/** One item of a catalogue table (wine, disc, cafe, coco). */
struct CatalogueItem
{
    bool found = false;
    QString name;
    Money price;
};

/** What the call detail panel shows of a call from value1.mdb. */
struct CallDetails
{
    bool room_found = false;  ///< the room is in boxx
    QString alias;            ///< its box_alias
    CatalogueItem item;
};
/** box_alias of room \a room and item \a id of catalogue \a table, read in one open of value1.mdb. */
CallDetails call_details(int room, const QString &table, qint64 id, QString *error = nullptr);

using JournalRow = billing::JournalRow;
/** Appends \a row to the journal cus_waste of detail.mdb in one open of the file. */
bool append_journal(const JournalRow &row, QString *error = nullptr);

/** detail.mdb opened as every station operation opens it; null with the reason in \a error. */
std::unique_ptr<store::Database> open_journal(QString *error = nullptr);

}  // namespace ktv::barstation
