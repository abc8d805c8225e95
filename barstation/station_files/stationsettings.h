#pragma once

#include <QString>

namespace ktv::settings {
struct Setting;
}

/**
 * The station's files and settings: its settings file box_all.ini with the
 * values every part reads from it, and the paths and passwords of its two
 * databases, all in its program folder.
 */
namespace ktv::barstation {

/** Native path of the station's settings file (program folder + "\box_all.ini"). */
QString boxall_path();

/**
 * Reads a value of box_all.ini: at most 55 bytes, \a fallback when the file or
 * key is missing; sections and keys match without regard to case.
 */
QString read_boxall_ini(const QString &section, const QString &key, const QString &fallback);

/** Writes a value of box_all.ini, creating file, section or key as needed; the success flag. */
bool write_boxall_ini(const QString &section, const QString &key, const QString &value);
/** The same for a declared key of box_all.ini (profile/barsettings.h). */
bool write_boxall_ini(const settings::Setting &setting, const QString &value);

/** The number of rooms N (BOX/ALLBOX, read again on every call), 0 to 100, converted as every reader of the count does. */
int room_count_setting();

/** The largest quantity one order may carry (BOX/MAXNUM, read again on every call); 99 when missing or below 1. */
qint64 max_order_quantity_setting();

/** The minutes a call may wait before it is announced again (BOX/LATEMIN, read again on every call); 3 when missing or below 1. */
int late_minutes_setting();

/** Path of the alert sound of \a key ("WAITE", "WINE", ...): WAV/key, else program folder + "\wav\" + key + ".wav". */
QString alert_sound_path(const QString &key);

/** Native paths and passwords of the two station databases. */
QString rooms_db_path();
QString journal_db_path();
QString rooms_db_password();
QString journal_db_password();

}  // namespace ktv::barstation
