/*
 * Gives each song disk listed in the server's settings a drive letter of this machine, records it
 * in the room's settings, and later turns the recorded letter and share pairs into drive map
 * links. assign_disks walks the Disk_share keys 1 to 20 and picks letters upward from LASTDISK
 * through a DriveQuery. It queues every Disk_number and NETDISK key for a single write_all at the
 * end. local_drives supplies the real drive map, where drive_connected_to compares the canonical
 * paths of a link and a share. connect_recorded_drives reads the NETDISK pairs back and hands each
 * to connect_drive, which checks the path and replaces only symbolic links.
 */
#include "library/diskassign.h"

#include "platform/paths.h"
#include "profile/profile.h"
#include "text/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ktv::library {

namespace {

// Disk_share keys run from 1 to 20, and the first empty key ends the walk earlier.
constexpr int max_disks = 20;

// Keys of Disk_share and Disk_number are decimal numbers, e.g. 3 gives "3".
QByteArray number_key(int n)
{
    return QByteArray::number(n);
}

/**
 * First letter of LASTDISK as the start of the search. Lower case counts as
 * its capital; a value that does not start with a letter (or is empty)
 * starts at the usual "G".
 */
char first_letter(const QByteArray &lastdisk)
{
    if (!lastdisk.isEmpty()) {
        const char c = lastdisk.at(0);
        if (c >= 'A' && c <= 'Z')
            return c;
        if (c >= 'a' && c <= 'z')
            return char(c - 'a' + 'A');
    }
    return 'G';
}

/** Host and share of "\\host\share…": host in capitals, share = everything after the host's backslash. */
void split_unc(const QByteArray &net, QString *host, QByteArray *share)
{
    QByteArray rest = net;
    // Both leading backslashes are dropped, so \\srv\songs\a is scanned as srv\songs\a, giving
    // host "SRV" and share "songs\a". With no backslash after the host, the whole rest is the host
    // and the share is empty.
    if (rest.startsWith("\\\\"))
        rest = rest.mid(2);
    // Find the backslash after the host; a backslash inside a double-byte character does not count.
    qsizetype cut = -1;
    for (qsizetype i = 0; i < rest.size();) {
        if (rest.at(i) == '\\') {
            cut = i;
            break;
        }
        i += gbk::char_length_at(rest, i);
    }
    const QByteArray host_bytes = cut < 0 ? rest : rest.left(cut);
    *host = gbk::to_unicode(host_bytes).toUpper();
    *share = cut < 0 ? QByteArray() : rest.mid(cut + 1);
}

}  // namespace

QString missing_server_text()
{
    return QStringLiteral("服务器名不能为空,请设置!");
}

DiskAssignResult assign_disks(const Profile &server, Profile &room, const DriveQuery &drives)
{
    DiskAssignResult result;
    // Every key goes into one rewrite at the end: a write that fails records
    // nothing, and the caller hears of it.
    QList<Profile::Entry> writes;
    const auto write = [&](const char *section, const QByteArray &key, const QByteArray &value) {
        writes.append(Profile::Entry{section, key, value});
    };
    const auto finish = [&]() {
        if (!room.write_all(writes))
            result.write_error = room.error();
        return result;
    };
    // Letters are searched upward from here, and next never goes down; e.g. LASTDISK "h" with H
    // free gives disk 1 the letter H, and after a share is recorded the next disk starts at I.
    int next = first_letter(room.read_str(settings::first_disk_letter));
    // Compared with the host of a NETDISK path, both in capitals, to tell this room's own share
    // apart.
    const QString my_num = gbk::to_unicode(room.read_str(settings::room_name_for_setup)).toUpper();

    for (int n = 1; n <= max_disks; ++n) {
        const QByteArray share = server.read_str("Disk_share", number_key(n), "");
        if (share.isEmpty())
            break;
        // The share's first character names the server drive, which is also its NETDISK key on the
        // server, e.g. a share starting with D gives key "D".
        const QByteArray drive = gbk::left_chars(share, 1);
        const QByteArray net = server.read_str("NETDISK", drive, "");

        // The share this disk will be connected to, when it needs a letter of its own.
        QByteArray wanted = net;
        if (wanted.isEmpty()) {
            const QByteArray server_name = room.read_str(settings::server_name);
            if (!server_name.isEmpty())
                wanted = "\\\\" + server_name + "\\" + drive;
        }

        DiskEntry entry;
        entry.disk = n;
        // A taken letter still qualifies when it already leads to the wanted share, so a repeated
        // run keeps its letters; the search never goes past Z.
        for (int c = next; c <= 'Z'; ++c) {
            const QChar letter(c);
            if (!drives.taken(letter)
                || (drives.connected_to && !wanted.isEmpty() && drives.connected_to(letter, wanted))) {
                entry.letter = letter;
                break;
            }
        }
        // No letter is left between next and Z, so the disk is reported with a null letter,
        // nothing is queued for it and next stays where it was.
        if (entry.letter.isNull()) {
            result.disks.push_back(entry);
            continue;
        }
        const int letter = entry.letter.unicode();
        next = letter;
        const QByteArray letter_key(1, char(letter));

        if (!net.isEmpty()) {
            QString host;
            QByteArray share_name;
            split_unc(net, &host, &share_name);
            // When the host is another machine, the letter is recorded together with the server's
            // NETDISK path, and next moves past that letter.
            if (my_num != host) {
                entry.number = letter_key;
                entry.netdisk = net;
                write(settings::disk_section, number_key(n), entry.number);
                write(settings::netdisk_section, letter_key, entry.netdisk);
                next = letter + 1;
            } else {
                // On this room's own host, the disk number is the share text after the host and no
                // NETDISK key is written. Next stays on the letter, so the following disk may take
                // it too.
                entry.number = share_name;
                write(settings::disk_section, number_key(n), entry.number);
            }
            result.disks.push_back(entry);
            continue;
        }

        // The server has no NETDISK path, so the share is built from SERVER_NAME and the drive;
        // e.g. SRV and D give \\SRV\D.
        entry.number = letter_key;
        write(settings::disk_section, number_key(n), entry.number);
        const QByteArray server_name = room.read_str(settings::server_name);
        // Without a server name, this disk's Disk_number is still queued. The walk then stops, and
        // finish writes every key queued so far while the message is returned.
        if (server_name.isEmpty()) {
            result.disks.push_back(entry);
            result.message = missing_server_text();
            return finish();
        }
        entry.netdisk = "\\\\" + server_name + "\\" + drive;
        write(settings::netdisk_section, letter_key, entry.netdisk);
        next = letter + 1;
        result.disks.push_back(entry);
    }
    return finish();
}

DriveQuery local_drives()
{
    DriveQuery query;
    query.taken = [](QChar c) { return platform::drive_taken(c); };
    query.connected_to = [](QChar c, const QByteArray &unc) { return drive_connected_to(c, unc); };
    return query;
}

bool drive_connected_to(QChar letter, const QByteArray &unc)
{
    const QString entry = platform::drive_dir(letter);
    // Only a symbolic link counts as a connected drive; a missing entry or a plain folder gives
    // false.
    if (entry.isEmpty() || !QFileInfo(entry).isSymLink())
        return false;
    const QString mine = QFileInfo(entry).canonicalFilePath();
    const QString share = QFileInfo(platform::native_path(gbk::to_unicode(unc))).canonicalFilePath();
    // Canonical paths resolve both the link and the share's folder. An unresolvable path is empty,
    // so a broken link gives false even when the share is missing too.
    return !mine.isEmpty() && mine == share;
}

DiskAssignResult assign_disks(const Profile &server, Profile &room)
{
    return assign_disks(server, room, local_drives());
}

bool connect_drive(QChar letter, const QString &unc, QString *error)
{
    // Stores the reason only when the caller asked for it and always yields false, so each check
    // can return it directly.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QChar upper = letter.toUpper();
    if (upper < QLatin1Char('A') || upper > QLatin1Char('Z'))
        return fail(QStringLiteral("'%1' is not a drive letter").arg(letter));
    // Needs two leading backslashes and at least one more character before the host is split.
    if (!unc.startsWith(QLatin1String("\\\\")) || unc.size() < 3)
        return fail(QStringLiteral("'%1' is not a network path").arg(unc));
    QString host;
    QByteArray share;
    // The path is turned into GBK so split_unc skips backslash bytes inside double-byte
    // characters, just as it does for recorded values.
    split_unc(gbk::from_unicode(unc), &host, &share);
    if (host.isEmpty() || share.isEmpty() || host.contains(QLatin1Char('/'))
        || host == QLatin1String(".") || host == QLatin1String(".."))
        return fail(QStringLiteral("'%1' names no share").arg(unc));
    // Each share component is checked so that ".", ".." or a slash cannot lead the link out of the
    // network map.
    for (const QByteArray &part : share.split('\\')) {
        if (part == "." || part == ".." || part.contains('/'))
            return fail(QStringLiteral("'%1' leaves the network map").arg(unc));
    }

    const QString target = platform::native_path(unc);
    QString entry = platform::drive_dir(upper);
    if (entry.isEmpty())
        return fail(QStringLiteral("no drive map entry for %1").arg(upper));
    const QFileInfo info(entry);
    // An old link is removed first so the new one can take its name. A real file or folder is left
    // in place and the call fails.
    if (info.isSymLink()) {
        if (!QFile::remove(entry))
            return fail(QStringLiteral("cannot replace the link %1").arg(entry));
    } else if (info.exists()) {
        return fail(QStringLiteral("drive %1 is a local drive (%2); not replaced").arg(upper).arg(entry));
    }
    // Creates the drive map's folder when it is missing; if that fails, the failure shows up as a
    // failed link.
    QDir().mkpath(QFileInfo(entry).absolutePath());
    if (!QFile::link(target, entry))
        return fail(QStringLiteral("cannot link %1 to %2").arg(entry, target));
    return true;
}

int connect_recorded_drives(const Profile &room, QStringList *errors)
{
    int connected = 0;
    // Letters are tried in order from A to Z. Each failure adds a line "X: reason", and the
    // remaining letters still run.
    for (char c = 'A'; c <= 'Z'; ++c) {
        const QByteArray key(1, c);
        const QByteArray net = room.read_str(settings::netdisk_section, key, "");
        if (net.isEmpty())
            continue;
        QString why;
        if (connect_drive(QLatin1Char(c), gbk::to_unicode(net), &why))
            ++connected;
        else if (errors)
            errors->append(QStringLiteral("%1: %2").arg(QLatin1Char(c)).arg(why));
    }
    return connected;
}

}  // namespace ktv::library
