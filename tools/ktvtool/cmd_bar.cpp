/*
 * Shared helpers for the room commands (bill, open-room, close-room). parse_bar_room checks the
 * arguments and the bar folder, lock_bar_folder takes the folder lock, open_bar_journal opens
 * detail.mdb with the password read from box_all.ini, and report_room_change turns a room change's
 * outcome into a message and an exit code. A command parses first, because every later path comes
 * from BarRoom::dir, then locks, then opens the journal. Each helper prints its own error through
 * ktv_fail, so a caller only has to return the code.
 */
#include "cmd_bar.h"

#include "command.h"

#include "billing/roomstate.h"
#include "profile/profile.h"
#include "store/database.h"
#include "store/passwords.h"

#include <QDir>
#include <QFileInfo>

// Both paths are joined onto dir as it was given, so they are relative whenever dir is.
QString BarRoom::boxall_path() const
{
    return QDir(dir).filePath(QStringLiteral("box_all.ini"));
}

QString BarRoom::journal_path() const
{
    return QDir(dir).filePath(QStringLiteral("detail.mdb"));
}

bool parse_bar_room(const char *command, const QStringList &args, BarRoom *target, int *code)
{
    const QString name = QString::fromLatin1(command);
    // This usage error takes ktv_fail's default code, while the later failures here pass 1.
    if (args.size() != 2) {
        *code = ktv_fail(QStringLiteral("usage: ktvtool %1 BARDIR ROOM").arg(name));
        return false;
    }
    target->dir = args[0];
    bool ok = false;
    target->room = args[1].toInt(&ok);
    // Rooms are numbered from 1, so "0" and "-3" are refused here. toInt also fails on trailing
    // text, so "2a" is refused too.
    if (!ok || target->room < 1) {
        *code = ktv_fail(QStringLiteral("%1: the room must be a number from 1, not \"%2\"").arg(name, args[1]));
        return false;
    }
    // box_all.ini must exist before room_count reads it, so a wrong folder is reported as such.
    if (!QFileInfo(target->boxall_path()).isFile()) {
        *code = ktv_fail(QStringLiteral("%1: %2 is not a bar folder (no box_all.ini)").arg(name, target->dir), 1);
        return false;
    }
    const int rooms = ktv::billing::room_count(target->boxall_path());
    // Upper bound: with rooms = 12, room 12 passes and room 13 is refused here.
    if (target->room > rooms) {
        *code = ktv_fail(QStringLiteral("%1: the bar has %2 rooms, there is no room %3").arg(name).arg(rooms).arg(target->room), 1);
        return false;
    }
    return true;
}

bool lock_bar_folder(const char *command, const QString &dir, ktv::platform::FolderLock *lock)
{
    QString error;
    if (lock->try_lock(dir, &error))
        return true;
    const QString name = QString::fromLatin1(command);
    // An empty error means the lock is already held, which the message treats as a running
    // station. A non-empty error means the lock itself could not be taken, and that text is shown
    // instead.
    if (error.isEmpty())
        ktv_fail(QStringLiteral("%1: a bar station is running on %2; open and close its rooms at the station, "
                                "or stop it first").arg(name, dir), 1);
    else
        ktv_fail(QStringLiteral("%1: %2").arg(name, error), 1);
    return false;
}

std::unique_ptr<ktv::store::Database> open_bar_journal(const char *command, const BarRoom &bar, bool read_only)
{
    ktv::store::OpenOptions options;
    options.password = ktv::store::journal_password(ktv::Profile(bar.boxall_path()));
    options.read_only = read_only;
    // A writer opens the journal exclusively. A reader opens it read-only and not exclusively.
    options.exclusive = !read_only;
    QString error;
    auto db = ktv::store::Database::open(bar.journal_path(), options, &error);
    if (!db)
        ktv_fail(QStringLiteral("%1: %2").arg(QString::fromLatin1(command), error), 1);
    return db;
}

int report_room_change(const char *command, const BarRoom &bar, ktv::billing::RoomChange result, const QString &error)
{
    const QString name = QString::fromLatin1(command);
    using ktv::billing::RoomChange;
    switch (result) {
    case RoomChange::Done:
        return 0;
    case RoomChange::NoSuchRoom:
        return ktv_fail(QStringLiteral("%1: there is no room %2").arg(name).arg(bar.room), 1);
    case RoomChange::AlreadyOpen:
        return ktv_fail(QStringLiteral("%1: room %2 is already open").arg(name).arg(bar.room), 1);
    case RoomChange::AlreadyClosed:
        return ktv_fail(QStringLiteral("%1: room %2 is not open").arg(name).arg(bar.room), 1);
    case RoomChange::Failed:
        return ktv_fail(QStringLiteral("%1: room %2 unchanged: %3").arg(name).arg(bar.room).arg(error), 1);
    }
    // Reached only when result holds a value that none of the listed cases match; it counts as a
    // failure.
    return 1;
}
