#include "billing/roomstate.h"

#include "billing/journal.h"
#include "billing/moment.h"
#include "profile/barsettings.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/database.h"
#include "store/roomcount.h"

namespace ktv::billing {
namespace {

QByteArray room_key(int room)
{
    return QByteArray::number(room);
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
    if (room < 1 || room > room_count(boxall_path))
        return RoomChange::NoSuchRoom;
    const QString before = opening_value(boxall_path, room);
    if (opening && !before.isEmpty())
        return RoomChange::AlreadyOpen;
    if (!opening && before.isEmpty())
        return RoomChange::AlreadyClosed;

    const QDateTime moment = now.addMSecs(-now.time().msec());  // stored and compared to the second
    if (!journal.begin())
        return fail(journal.error());
    QString reason;
    if (!append_row(journal, marker_row(room, moment, opening ? opened_type : closed_type), &reason)) {
        journal.rollback();
        return fail(reason);
    }
    Profile ini(boxall_path);
    if (!ini.write_text(settings::bar::opened_section, room_key(room), opening ? moment_text(moment) : QString())) {
        journal.rollback();
        return fail(QStringLiteral("box_all.ini cannot be written: ") + boxall_path);
    }
    if (!journal.commit()) {
        reason = journal.error();
        journal.rollback();
        Profile(boxall_path).write_text(settings::bar::opened_section, room_key(room), before);
        return fail(reason);
    }
    return RoomChange::Done;
}

}  // namespace

int room_count(const QString &boxall_path)
{
    return store::room_count_from_text(Profile(boxall_path).read_str(settings::bar::room_count));
}

QString opening_value(const QString &boxall_path, int room)
{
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
