#pragma once

namespace ktv::ui {
class Prompts;
}

namespace ktv::roomprep {

/**
 * The start-up guard: refuses to run on the song server (room name equal to
 * the server name, both empty included) and asks the user through \a prompts
 * to confirm that this is a room computer. True when the main window may be shown.
 */
bool startup_guard(ui::Prompts &prompts);

}  // namespace ktv::roomprep
