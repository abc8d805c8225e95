#pragma once

#include <QByteArrayView>

/**
 * Every key of the room settings file "\sys\roomdesk.ini", declared once:
 * section, key and the default its reader uses when the key is missing.
 * A key read by the console and by the set-up tool with different defaults
 * is declared once per reader, and the comment says why they differ.
 */
namespace ktv::settings {

/** One key of a settings file and the default used when it is missing. */
struct Setting
{
    const char *section;
    const char *key;
    const char *fallback;
};

// [BOXSVR]
/**
 * The room number. The console calls a room never named "0"; the set-up
 * tool reads it empty (its start-up guard, the disk assignment, its dialog).
 */
inline constexpr Setting room_name{"BOXSVR", "MY_NUM", "0"};
inline constexpr Setting room_name_for_setup{"BOXSVR", "MY_NUM", ""};
/** Network computer name of the bar station (its share holds the drinks catalogue). */
inline constexpr Setting bar_name{"BOXSVR", "REDOZAZ", "redozaz"};
inline constexpr Setting bar_name_shown{"BOXSVR", "REDOZAZ", ""};
/** Host name or address of the bar station's service port. */
inline constexpr Setting bar_address{"BOXSVR", "REDOZAZIP", ""};
inline constexpr Setting bar_address_shown{"BOXSVR", "REDOZAZIP", "127.0.0.1"};
/** "1" when the settings dialog offers the bar station by address, "0" by name. */
inline constexpr Setting bar_by_address{"BOXSVR", "IPORNAME", "0"};
/**
 * The song library server's computer name (source of the download). The
 * set-up tool's own work reads it empty, so a room never set up neither
 * passes the start-up guard by chance nor downloads from a guessed server;
 * its dialog offers "QV_SERVER" to be saved.
 */
inline constexpr Setting server_name{"BOXSVR", "SERVER_NAME", ""};
inline constexpr Setting server_name_shown{"BOXSVR", "SERVER_NAME", "QV_SERVER"};
/** "1" shows a message box when the catalogue copy fails. */
inline constexpr Setting catalogue_failure_message{"BOXSVR", "CLIMSG", "0"};

// [SCREEN]
/** Console screens to the right of the primary display. */
inline constexpr Setting screens_swapped{"SCREEN", "CNG", "0"};
/** "1" single-screen console build, "0" dual-screen. */
inline constexpr Setting single_screen{"SCREEN", "SIN", "1"};
/** Video playback resolution: "0" 640*480, "1" 800*600. */
inline constexpr Setting wide_video{"SCREEN", "widep", "0"};
/** Console screen size: non-zero means 800x600. */
inline constexpr Setting wide_console{"SCREEN", "WIDE", "0"};

// [DELAY]
inline constexpr Setting menu_animation_ms{"DELAY", "main_GIF", "300"};
inline constexpr Setting player_start_wait_ms{"DELAY", "Sh_dd", "500"};

// [WAV]
inline constexpr Setting key_sound_muted{"WAV", "MUTE", "0"};
/** The key-click sound; the console's default is the program folder's wav\keyin.wav. */
inline constexpr Setting key_sound{"WAV", "keyin", ""};

// [SYSTEM]
/**
 * The remote-control type 0, 1 or 2. Its three readers differ on purpose:
 * the key map reads it as text with "1" (a room without the key takes its
 * keys from section VUVOZO), the receiver start reads it as a number with 2
 * (a room without the key starts no receiver program: only type 0 uses one),
 * and the settings dialog shows "0", its first option, for a room never set.
 */
inline constexpr Setting remote_type_for_key_map{"SYSTEM", "REMOTYPE", "1"};
inline constexpr Setting remote_type_for_receiver{"SYSTEM", "REMOTYPE", "2"};
inline constexpr Setting remote_type_shown{"SYSTEM", "REMOTYPE", "0"};
/** Border adjustment of the video playback screen, 0 to 600 in steps of 50. */
inline constexpr Setting logo_x{"SYSTEM", "LOGOX", "0"};
inline constexpr Setting logo_y{"SYSTEM", "LOGOY", "0"};
/** The character key that opens the shutdown password box. */
inline constexpr Setting shutdown_key{"SYSTEM", "PRE_SHUT", "Q"};
/**
 * The shutdown password. The console falls back to "830947", the set-up
 * tool shows "205364" for a room never set (and writes what is shown).
 */
inline constexpr Setting shutdown_password{"SYSTEM", "SHUTPW", "830947"};
inline constexpr Setting shutdown_password_shown{"SYSTEM", "shutpw", "205364"};
/** 1: the exit procedure only closes the console; anything else shuts the computer down. */
inline constexpr Setting debug{"SYSTEM", "DEBUG", "1"};
/** The play mode last chosen on the main screen ("OK" karaoke, empty appreciation). */
inline constexpr Setting play_mode{"SYSTEM", "MODE", ""};
/** First drive letter tried when song disks get drive letters. */
inline constexpr Setting first_disk_letter{"SYSTEM", "LASTDISK", "G"};

// [PHONE]: the page guests open on their phones (roomdesk/web)
/** "0" turns the phone page off; anything else (and a missing key) leaves it on. */
inline constexpr Setting phone_page_on{"PHONE", "ON", "1"};
/** The TCP port the page is served on. */
inline constexpr Setting phone_port{"PHONE", "PORT", "8080"};
/** The address phones use, as written in the QR code; empty: the computer's first LAN address. */
inline constexpr Setting phone_address{"PHONE", "ADDRESS", ""};

// [Disk_number] 1 .. 20 and [NETDISK] <letter> are numbered keys without default.
inline constexpr const char *disk_section = "Disk_number";
inline constexpr const char *netdisk_section = "NETDISK";

}  // namespace ktv::settings
