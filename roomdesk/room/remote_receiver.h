#pragma once

namespace ktv::desk {

class Room;

/**
 * Prepares and starts the remote-control receiver kit (c:\remote2 through the
 * drive map). 0, or 9 when the first-run mark could not be written to the
 * system profile.
 */
int start_remote_receiver(Room &room);

}  // namespace ktv::desk
