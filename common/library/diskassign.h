#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace ktv {
class Profile;
}

/**
 * The disk assignment of the set-up tool: every song disk that the song
 * server lists in its own settings file ("\sys\s_roomdesk.ini" in the room)
 * gets a free local drive letter, recorded in the room's "\sys\roomdesk.ini"
 * together with the network share to connect under it. Nothing is connected
 * here; see connect_drive() for how a recorded pair is made real.
 */
namespace ktv::library {

/** What the assignment asks about the drive letters of this computer. */
struct DriveQuery
{
    /** True when the letter is taken (fixed, removable, CD-ROM or network drive). */
    std::function<bool(QChar letter)> taken;
    /**
     * True when the letter is a network drive already connected to \a unc
     * ("\\host\share"). Such a letter is used again for the disk that needs
     * that very share, so a second download keeps the letters of the first.
     * May be empty (no letter counts as connected).
     */
    std::function<bool(QChar letter, const QByteArray &unc)> connected_to;
};

/** What happened to one song disk. */
struct DiskEntry
{
    int disk = 0;          ///< 1 … 20
    QChar letter;          ///< the free letter found; null when none was free
    QByteArray number;     ///< value written to Disk_number/disk; empty when nothing was written
    QByteArray netdisk;    ///< value written to NETDISK/letter; empty when none
};

struct DiskAssignResult
{
    std::vector<DiskEntry> disks;  ///< one entry per disk looked at, in order
    /** Set when the assignment stopped early with a message for the user. */
    QString message;
    /**
     * Set when the room's settings file could not be written (a full disk,
     * a file that cannot be rewritten whole): nothing of this assignment was
     * recorded, and the file is as it was. Names the file and the cause.
     */
    QString write_error;
};

/** Text shown when a share must be built but the song server has no name. */
QString missing_server_text();

/**
 * Runs the assignment. \a server is the server's settings file (sections
 * Disk_share and NETDISK), \a room the room's settings file (LASTDISK,
 * MY_NUM, SERVER_NAME read; Disk_number and NETDISK written, all in one
 * rewrite of the file at the end). Keys of an earlier assignment that this
 * one does not write stay as they are.
 */
DiskAssignResult assign_disks(const Profile &server, Profile &room, const DriveQuery &drives);

/** The drive map of this machine: platform::drive_taken and drive_connected_to(). */
DriveQuery local_drives();

/** True when drive \a letter of the drive map leads to the folder of network path \a unc. */
bool drive_connected_to(QChar letter, const QByteArray &unc);

/** The same with the drive map of this machine. */
DiskAssignResult assign_disks(const Profile &server, Profile &room);

/**
 * Connects network path \a unc ("\\host\share") under drive \a letter: on
 * this platform the drive map entry drive_root/<letter> becomes a symbolic
 * link to the share's folder in the network map. An existing entry that is
 * not a symbolic link is never replaced. False with a reason on failure.
 */
bool connect_drive(QChar letter, const QString &unc, QString *error = nullptr);

/**
 * Connects every NETDISK pair recorded in \a room (letters A … Z); returns
 * the number connected and collects one line per failure in \a errors.
 */
int connect_recorded_drives(const Profile &room, QStringList *errors = nullptr);

}  // namespace ktv::library
