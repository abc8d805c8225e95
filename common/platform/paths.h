#pragma once

#include <QString>
#include <QStringView>

/**
 * Where things are on this machine. Every file of the system is addressed as
 * the program folder followed by a path written with backslashes
 * ("\out\num_of_song.txt"); Windows drive paths ("D:\endtime.log") and
 * network paths ("\\HOST\share\x") are mapped onto folders given by
 * environment variables, so tests and venues can point them anywhere.
 */
namespace ktv::platform {

/** KTV_PROGRAM_DIR when set, else the folder of the running executable. Absolute, no trailing slash. */
QString program_dir();

/**
 * Native path of program folder + \a rel ("\out\w7.txt"). An existing file is
 * found case-insensitively per path component; a missing one keeps the
 * spelling given.
 */
QString program_path(QStringView rel);

/** The same below an arbitrary base folder instead of the program folder. */
QString path_under(const QString &base, QStringView rel);

/**
 * Maps a path as the system writes it to a native one: "X:\rest" through the
 * drive map, "\\host\share\rest" through the network map, a path starting with
 * a single backslash below the program folder; anything else is taken as a
 * native path. Existing components are matched case-insensitively.
 *
 * A mapped path never leaves its root: one holding a ".." component gives an
 * empty path, as does a drive letter outside A..Z; \a error then says why.
 */
QString native_path(QStringView windows_path, QString *error = nullptr);

/** True when a path below a root holds a ".." component (it could lead out of the root). */
bool leaves_root(QStringView rel);

/** Looks an existing path up: exact first, then case-insensitively per component. */
QString resolve_existing(const QString &native);

/** KTV_DRIVE_ROOT or /mnt/ktv/drives. */
QString drive_root();
/** The folder that stands for drive \a letter ("D"); empty text for a letter that is not A..Z. */
QString drive_dir(QChar letter);
/** True when the drive letter has an entry in the drive map (fixed or network drive). */
bool drive_taken(QChar letter);

/** KTV_UNC_ROOT or /mnt/ktv/unc. */
QString unc_root();

/** KTV_SYSTEM_PROFILE, else $XDG_CONFIG_HOME/ktv/win.ini (~/.config/ktv/win.ini). */
QString system_profile_path();

/**
 * $XDG_RUNTIME_DIR (or /tmp) + "/ktv-<uid>", the folder of the lock files and
 * local sockets: created with mode 0700. A folder found there is used only
 * when it is this user's own and nobody else may write in it (one readable
 * by others is made private); anything else (another user's folder, one
 * writable by group or others, a link or a file) is refused: the result is
 * empty and \a error says why, naming the folder.
 */
QString runtime_dir(QString *error = nullptr);

}  // namespace ktv::platform
