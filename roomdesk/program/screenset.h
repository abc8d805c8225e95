#pragma once

namespace ktv::desk {

class Room;

/**
 * The console's screens as the room opens them: what each typed request
 * (room/screenrequests.h) makes or finds, and the real parts behind the
 * room's seams that are screens or need them (the exit procedure). The one
 * place that knows every screen class; screens know only the room.
 */
void install_screens(Room &room);

/**
 * Builds the song list screen of the next opening now, hidden and not yet
 * loaded, so an opening only reads its list; run while the console waits
 * for keys.
 */
void prepare_spare_list(Room &room);

}  // namespace ktv::desk
