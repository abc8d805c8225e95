#pragma once

#include <QString>

/**
 * The settings the set-up tool's dialog "本机设定" edits, as one value: the
 * dialog fills its controls from read_room_settings() and hands back what the
 * user chose; write_room_settings() is the one writer of them. The room name
 * is not among them: "设包厢名" writes it on its own, together with the rename.
 */
namespace ktv::settings {

struct RoomSettings
{
    QString bar_name;                   ///< REDOZAZ, the bar station's computer name
    QString bar_address;                ///< REDOZAZIP
    bool bar_by_address = false;        ///< IPORNAME "1": the bar is reached by address
    bool screens_swapped = false;       ///< CNG "1"
    bool single_screen = true;          ///< SIN "1": the single-interface console build
    int remote_type = 0;                ///< REMOTYPE 0..2
    bool wide_video = false;            ///< widep "1": 800*600
    int logo_x = 0;                     ///< LOGOX 0..logo_max
    int logo_y = 0;                     ///< LOGOY 0..logo_max
    QString shutdown_password;          ///< shutpw
    QString shutdown_key;               ///< PRE_SHUT, one character
    QString server_name;                ///< SERVER_NAME, the song server

    bool operator==(const RoomSettings &) const = default;
};

/** The largest border adjustment the dialog offers (its step is 50). */
inline constexpr int logo_max = 600;

/**
 * The settings as the dialog shows them from the file \a path: texts as
 * stored (the dialog's defaults for missing keys), and for every choice a
 * value the file cannot give (not a number, out of range) the dialog's
 * default: by name, no swap, remote 0, border 0.
 */
RoomSettings read_room_settings(const QString &path);

/**
 * Writes \a s into the settings file \a path in one rewrite, keys in their
 * fixed order, the folder made when missing. Nothing is written, and false
 * returned with the message the dialog shows in \a error, when a value holds
 * a character without a GBK form or the file cannot be rewritten whole.
 */
bool write_room_settings(const QString &path, const RoomSettings &s, QString *error);

/** The message when the settings file \a path cannot be written, for \a why. */
QString unsaved_message(const QString &path, const QString &why);
/** The message when \a value holds the characters \a unmappable that have no GBK form. */
QString unmappable_message(const QString &value, const QString &unmappable);

}  // namespace ktv::settings
