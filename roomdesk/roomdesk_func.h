#pragma once

#include "platform/artwork.h"
#include "ui/cursor.h"
#include "ui/fonts.h"

#include "keymap.h"
#include "screenregistry.h"
#include "seams.h"
#include "settings.h"
#include "song_list/songlistrequest.h"

#include <QString>

#include <optional>

/**
 * The support routines every screen of the console calls: the millisecond
 * delay, pointer and taskbar control, the shutdown command, opening a song
 * list, the key click, fonts and artwork. The key map, the settings, the
 * screen registry and the seams have headers of their own, included here
 * for the screens' convenience.
 */
namespace ktv::desk {

/** Waits \a ms milliseconds on a monotonic clock while events keep flowing. */
void delay_ms(int ms);

/** Pointer hidden / shown over every window (each may be called again without effect). */
using ui::cursor_hidden;
using ui::hide_cursor;
using ui::show_cursor;
/** Taskbar: nothing to show on this platform. */
void show_taskbar();
/** Starts the command that switches the computer off (KTV_SHUTDOWN_CMD); returns at once. */
void shutdown_windows();

/**
 * The request that opens the list file out\<prefix><n>.txt on the song list
 * screen, with the caption of kind \a kind and sub-kind \a sub; nullopt when
 * the file is missing or empty.
 */
std::optional<SongListRequest> open_song_list(const QString &prefix, int n, int kind, int sub);

/** The key click (WAV/keyin), unless muted. */
void play_key_click();

/** The Windows font names the screens use mapped to installed fonts; point sizes as pixels at 96 dpi. */
using ui::install_font_substitutions;
using ui::pixel_font;

/** Folder of the console's own pictures: the programs' shared artwork folder. */
using platform::artwork_dir;
using platform::artwork_file;

}  // namespace ktv::desk
