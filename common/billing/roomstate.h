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
 * change together or not at all: the row is written inside a transaction that
 * is committed only after the settings file took the new value, and the old
 * value is put back when the commit fails.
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

/** Opens \a room at \a now: START = the moment, a "KK" row. Failed gives the reason in \a error. */
RoomChange open_room(store::Database &journal, const QString &boxall_path, int room, const QDateTime &now,
                     QString *error = nullptr);

/** Closes \a room at \a now: START emptied, an "XX" row. */
RoomChange close_room(store::Database &journal, const QString &boxall_path, int room, const QDateTime &now,
                      QString *error = nullptr);

}  // namespace ktv::billing
