#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace ktv::platform {
class SingleInstance;
}
namespace ktv::settings {
struct Setting;
}

/**
 * The station's support routines: its settings file box_all.ini, the
 * single-instance guard, publishing the program folder to the rooms, and the
 * message boxes and modal windows with the station's title (through the
 * shared seam ui::Prompts, so tests never block on one).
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

/** Path of the alert sound of \a key ("WAITE", "WINE", ...): WAV/key, else program folder + "\wav\" + key + ".wav". */
QString alert_sound_path(const QString &key);

/** Native paths and passwords of the two station databases. */
QString rooms_db_path();
QString journal_db_path();
QString rooms_db_password();
QString journal_db_password();

/**
 * Ends the program's start when another copy runs: shows "这程序已执行",
 * asks the running copy to come to the front and returns false. A lock file
 * that cannot be opened or locked ends it too, with a message that says so.
 * True when this copy holds the name and may go on.
 */
bool check_single_instance(platform::SingleInstance &guard);

/**
 * Publishes the program folder as the share "RedoZaz" with the remark
 * "吧台服务". A failure is not an error for the station; false tells the caller.
 */
bool publish_program_share();

/** A message box without icon, with an OK button. */
void inform(QWidget *parent, const QString &text);
/** A message box with the critical icon and an OK button. */
void show_critical(QWidget *parent, const QString &text);
/** A Yes/No question with the question icon; true only for Yes. \a default_no makes No the default button. */
bool ask_yes_no(QWidget *parent, const QString &text, bool default_no = true);
/** An input box without preset text; the empty text when cancelled. */
QString input_text(QWidget *parent, const QString &prompt);
/** The open-file dialog; the chosen file's full path, empty when cancelled. */
QString open_file(QWidget *parent, const QString &title, const QString &filter, const QString &folder);
/** Shows \a dialog modally and returns its result code. */
int run_dialog(QDialog *dialog);

/** The station's title, used for its message boxes. */
QString station_title();

}  // namespace ktv::barstation
