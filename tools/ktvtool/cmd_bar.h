#pragma once

#include "billing/roomstate.h"
#include "platform/folderlock.h"

#include <QString>

#include <memory>

namespace ktv::store {
class Database;
}

/** What the bar commands (bill, open-room, close-room) share: a bar folder and a room. */
struct BarRoom
{
    QString dir;
    int room = 0;
    QString boxall_path() const;
    QString journal_path() const;
};

/**
 * Reads "BARDIR ROOM" for \a command; on a mistake prints it and gives the
 * exit code in \a code (and false).
 */
bool parse_bar_room(const char *command, const QStringList &args, BarRoom *target, int *code);

/**
 * Takes the bar folder's lock for a room change; false after printing why: a
 * bar station serves the folder (it holds the lock while it runs, and keeps
 * the rooms' state in its window), or the folder cannot be locked.
 */
bool lock_bar_folder(const char *command, const QString &dir, ktv::platform::FolderLock *lock);

/** detail.mdb of the bar, with its password from box_all.ini; null after printing why. */
std::unique_ptr<ktv::store::Database> open_bar_journal(const char *command, const BarRoom &bar, bool read_only);

/** Prints what a room change that did not happen means; the exit code. */
int report_room_change(const char *command, const BarRoom &bar, ktv::billing::RoomChange result, const QString &error);
