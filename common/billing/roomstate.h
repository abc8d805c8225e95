#pragma once

#include <QDateTime>
#include <QString>

namespace ktv::store {
class Database;
}

/**
 * Opening and closing a room. The open state lives in section START of the
 * bar's box_all.ini (key: the room number, value: the opening moment, empty
 * while closed) and each change writes its marker row to the journal. Both
 * change together or not at all: the row is committed first, then the
 * settings file takes the new value; when it cannot, the row is taken back.
 * A program ended between the two leaves the row as the journal's newest,
 * and settle_last_change() at the next start completes the change.
 */
namespace ktv::billing {

enum class RoomChange {
    Done,
    NoSuchRoom,     ///< below 1 or above the room count
    AlreadyOpen,
    AlreadyClosed,
    Failed,         ///< the journal or the settings file could not be written; nothing changed
};

/** The number of rooms (BOX/ALLBOX of \a boxall_path), 0 to the venue's maximum. */
int room_count(const QString &boxall_path);

/** The stored opening moment of \a room; empty while the room is closed. */
QString opening_value(const QString &boxall_path, int room);

/**
 * Completes an opening or closing cut short between its journal row and the
 * settings file: when the journal's newest row is a room's "KK" ("XX") and
 * START of that room is empty (set), START takes the row's moment (is
 * emptied). Returns the room settled; 0 when nothing was to do or it failed
 * (the reason in \a error).
 */
int settle_last_change(store::Database &journal, const QString &boxall_path, QString *error = nullptr);

/** Opens \a room at \a now: START = the moment, a "KK" row. Failed gives the reason in \a error. */
RoomChange open_room(store::Database &journal, const QString &boxall_path, int room, const QDateTime &now,
                     QString *error = nullptr);

/** Closes \a room at \a now: START emptied, an "XX" row. */
RoomChange close_room(store::Database &journal, const QString &boxall_path, int room, const QDateTime &now,
                      QString *error = nullptr);

}  // namespace ktv::billing
