/*
 * Keeps each room's open state in two places and changes them as a pair: the START entry of
 * box_all.ini and a marker row in the journal. open_room and close_room both run change().
 * change() checks the room and its current state, appends the marker, writes the settings file,
 * and deletes the marker again if that write fails. settle_last_change reads only the journal's
 * newest row through newest_marker. When START disagrees with that row, it rewrites START, so it
 * only acts while the marker is still the newest row.
 */
#include "billing/roomstate.h"

#include "billing/journal.h"
#include "billing/moment.h"
#include "profile/barsettings.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/database.h"
#include "store/roomcount.h"
#include "store/statement.h"

#include <optional>

namespace ktv::billing {
namespace {

// The START key of a room is its decimal number, e.g. room 7 uses key "7".
QByteArray room_key(int room)
{
    return QByteArray::number(room);
}

struct Marker
{
    int room = 0;
    QString type;
    QDateTime moment;
};

/** The journal's newest row when it is a room's marker. */
std::optional<Marker> newest_marker(store::Database &journal, QString *error)
{
    // Only the row with the largest rowid is examined, so an older marker followed by any other
    // row is never settled.
    store::Statement newest(journal, "SELECT box_num, calltype, calldate, calltime FROM cus_waste "
                                     "WHERE rowid = (SELECT max(rowid) FROM cus_waste)");
    // Failing to prepare the statement is the only case that sets \a error; an empty journal or a
    // newest row that is not a marker returns nullopt with \a error untouched.
    if (!newest.ok()) {
        *error = newest.error();
        return std::nullopt;
    }
    if (newest.step() != store::Statement::Step::Row)
        return std::nullopt;
    Marker m;
    m.room = int(newest.column_int(0));
    m.type = newest.column_text(1);
    if (m.type != QLatin1String(opened_type) && m.type != QLatin1String(closed_type))
        return std::nullopt;
    // A date or time text that does not parse leaves moment invalid, which settle_last_change
    // treats as nothing to do.
    m.moment = QDateTime(QDate::fromString(newest.column_text(2), QStringLiteral("yyyy-MM-dd")),
                         QTime::fromString(newest.column_text(3), QStringLiteral("HH:mm:ss")));
    return m;
}

/** Takes back \a marker, still the journal's newest row, after the settings file refused its change. */
bool remove_newest_marker(store::Database &journal, const JournalRow &marker, QString *error)
{
    // The extra conditions make the delete touch the newest row only while it still equals \a
    // marker in room, type, date and time, so a row appended after it is never removed in its
    // place.
    store::Statement remove(journal, "DELETE FROM cus_waste WHERE rowid = (SELECT max(rowid) FROM cus_waste) "
                                     "AND box_num = ?1 AND calltype = ?2 AND calldate = ?3 AND calltime = ?4");
    if (remove.ok()) {
        remove.bind_int(1, marker.box_num);
        remove.bind_text(2, marker.calltype);
        remove.bind_text(3, marker.date.toString(QStringLiteral("yyyy-MM-dd")));
        remove.bind_text(4, marker.time.toString(QStringLiteral("HH:mm:ss")));
        if (remove.run())
            return true;
    }
    *error = remove.error();
    return false;
}

/** Writes the START value and the marker row as one change. */
RoomChange change(store::Database &journal, const QString &boxall_path, int room, const QDateTime &now,
                  bool opening, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return RoomChange::Failed;
    };
    // The range is checked first: a room outside 1..room_count, e.g. 13 with 12 rooms, is rejected
    // before its state is read.
    if (room < 1 || room > room_count(boxall_path))
        return RoomChange::NoSuchRoom;
    // An empty START value means closed, so opening needs it empty and closing needs it set.
    const QString before = opening_value(boxall_path, room);
    if (opening && !before.isEmpty())
        return RoomChange::AlreadyOpen;
    if (!opening && before.isEmpty())
        return RoomChange::AlreadyClosed;

    // E.g. 21:14:05.730 becomes 21:14:05.000, so the marker's date and time texts and the START
    // moment name the same second.
    const QDateTime moment = now.addMSecs(-now.time().msec());  // stored and compared to the second
    // The journal row first, then the settings file: a program ended in between leaves
    // the row as the journal's newest, and settle_last_change() finishes the change.
    const JournalRow marker = marker_row(room, moment, opening ? opened_type : closed_type);
    QString reason;
    if (!append_row(journal, marker, &reason))
        return fail(reason);
    Profile ini(boxall_path);
    // Closing writes an empty value rather than removing the key.
    if (!ini.write_text(settings::bar::opened_section, room_key(room), opening ? moment_text(moment) : QString())) {
        const QString why = QStringLiteral("box_all.ini cannot be written: ") + boxall_path;
        QString undo_error;
        // When the undo also fails, the reason carries both errors and the marker stays the newest
        // row, so settle_last_change would complete the change at the next start.
        if (!remove_newest_marker(journal, marker, &undo_error))
            return fail(why + QStringLiteral("; ") + undo_error);
        return fail(why);
    }
    return RoomChange::Done;
}

}  // namespace

int settle_last_change(store::Database &journal, const QString &boxall_path, QString *error)
{
    QString reason;
    const std::optional<Marker> m = newest_marker(journal, &reason);
    if (!m) {
        if (error)
            *error = reason;
        return 0;
    }
    // A marker for a room no longer in range, or one with an unreadable moment, is left alone.
    if (m->room < 1 || m->room > room_count(boxall_path) || !m->moment.isValid())
        return 0;
    const bool opened = m->type == QLatin1String(opened_type);
    const QString stored = opening_value(boxall_path, m->room);
    // E.g. an opening marker with START already holding a moment, or a closing marker with START
    // empty, means the pair already agrees.
    if (opened != stored.isEmpty())
        return 0;  // the settings file took the change (or another one since)
    Profile ini(boxall_path);
    if (!ini.write_text(settings::bar::opened_section, room_key(m->room), opened ? moment_text(m->moment) : QString())) {
        if (error)
            *error = ini.error();
        return 0;
    }
    // The settled room number is returned so the caller can tell it from 0, which means nothing
    // was done.
    return m->room;
}

int room_count(const QString &boxall_path)
{
    // The count text is read fresh from the settings file on every call.
    return store::room_count_from_text(Profile(boxall_path).read_str(settings::bar::room_count));
}

QString opening_value(const QString &boxall_path, int room)
{
    // A missing key reads as the empty default, which means closed.
    return Profile(boxall_path).read_text(settings::bar::opened_section, room_key(room), QString());
}

RoomChange open_room(store::Database &journal, const QString &boxall_path, int room, const QDateTime &now,
                     QString *error)
{
    return change(journal, boxall_path, room, now, true, error);
}

RoomChange close_room(store::Database &journal, const QString &boxall_path, int room, const QDateTime &now,
                      QString *error)
{
    return change(journal, boxall_path, room, now, false, error);
}

}  // namespace ktv::billing
