#pragma once

#include <QString>

#include <functional>

/**
 * Sounds are played without waiting. A missing or unplayable file, or the
 * empty name, falls back to the system alert (the beep hook, which a program
 * with a display sets to QApplication::beep). The player command is
 * KTV_SOUND_CMD (default "aplay -q"), started without a shell; an empty
 * KTV_SOUND_CMD plays nothing but still reports to the observer.
 */
namespace ktv::platform {

/** Plays \a file (a native path) without waiting. */
void play_sound(const QString &file);

/** What a display program does for the system alert. */
void set_beep_hook(std::function<void()> hook);

/**
 * Tests observe sounds here: called with the file for every play_sound(),
 * with the empty text when the alert was used instead.
 */
void set_sound_observer(std::function<void(const QString &played)> observer);

}  // namespace ktv::platform
