#pragma once

namespace ktv::roomprep {

class Prompts;

/**
 * The start-up guard: refuses to run on the song server (room name equal to
 * the server name, both empty included) and asks the user to confirm that
 * this is a room computer. True when the main window may be shown.
 */
bool startup_guard(Prompts &prompts);

}  // namespace ktv::roomprep
