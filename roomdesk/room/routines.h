#pragma once

/**
 * The console's small routines that hold no state: the millisecond wait of
 * the start-up and exit steps, the taskbar and the shutdown command.
 */
namespace ktv::desk {

/**
 * Waits \a ms milliseconds on a monotonic clock while events keep flowing.
 * Only the start-up and exit steps wait so; screens wait with timers they
 * own, so nothing deletes a screen while its own code runs.
 */
void delay_ms(int ms);

/** Taskbar: nothing to show on this platform. */
void show_taskbar();
/** Starts the command that switches the computer off (KTV_SHUTDOWN_CMD); returns at once. */
void shutdown_windows();

}  // namespace ktv::desk
