#pragma once

#include "profile/settings.h"

#include <QString>

/**
 * The console's settings: sys\roomdesk.ini and sys\remox.ini of the program
 * folder, read when asked (the values kept for the whole run are the room's).
 */
namespace ktv::desk {

/**
 * A declared key of sys\roomdesk.ini in the program folder (at most 55 bytes
 * of a value); its declared default when missing.
 */
QString read_setting(const settings::Setting &setting);
/** The same with a default made at run time (a path in the program folder, say). */
QString read_setting(const settings::Setting &setting, const QString &fallback);
/** Leading decimal digits of the value (0 when it does not start with one); the declared default when missing. */
int read_setting_int(const settings::Setting &setting);
/** Writes a declared key of sys\roomdesk.ini; the outcome is not reported. */
void write_setting(const settings::Setting &setting, const QString &value);
/** sys\remox.ini of the program folder. */
QString read_remox_str(const char *section, const char *key, const QString &fallback);

/** Native path of the program folder + \a rel ("\out\qv_array.qv"). */
QString program_file(const QString &rel);

/** SYSTEM/SHUTPW: the password of the shutdown box (default "830947"). */
QString shutdown_password();
/** SYSTEM/PRE_SHUT: the character that opens the shutdown box (default "Q"). */
QString shutdown_key();
/** SYSTEM/DEBUG read as an integer (default 1): 1 makes the exit end only the console. */
int exit_debug_mode();

}  // namespace ktv::desk
