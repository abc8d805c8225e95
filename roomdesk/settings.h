#pragma once

#include "keymap.h"

#include <QString>

/**
 * The console's settings: sys\roomdesk.ini and sys\remox.ini of the program
 * folder, and the values the console keeps for its whole run.
 */
namespace ktv::desk {

/** Values kept for the life of the console. */
struct Console
{
    QString room_no_text = QStringLiteral("00");
    int screen_left = 0;       ///< pixels: 0, or the primary display's width when SCREEN/CNG is not "0"
    int screen_w_px = 640;
    int screen_h_px = 480;
    bool key_click_muted = false;
    bool karaoke_mode = true;
    KeyMap keys;
};
Console &console();

/** sys\roomdesk.ini of the program folder (at most 55 bytes of a value). */
QString read_ini_str(const char *section, const char *key, const QString &fallback);
int read_ini_int(const char *section, const char *key, int fallback);
void write_ini_str(const char *section, const char *key, const QString &value);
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
