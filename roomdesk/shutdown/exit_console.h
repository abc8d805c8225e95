#pragma once

/**
 * The end of the console: the player is told to end and its windows and
 * files go, the instance name is given up, the pointer comes back, then
 * either the console ends (SYSTEM/DEBUG 1, the default) or the computer is
 * switched off while the console stays on screen.
 */
namespace ktv::desk {

class Room;

/**
 * Ends the player: "uld", a wait of 200 ms, every window whose title holds
 * "DAR_ARE" asked to close (waiting until each has handled it), the instance
 * name given up, then sys/dar_are and sys/qv_mainplay deleted. Failures are
 * ignored.
 */
void end_player(Room &room);

/**
 * The exit procedure. True when it ended the console (DEBUG 1); false when
 * it started the shutdown command instead and the console goes on.
 */
bool exit_console(Room &room);

}  // namespace ktv::desk
