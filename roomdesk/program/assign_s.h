#pragma once

class QApplication;

namespace ktv::listfile {
class ListAccess;
}

namespace ktv::desk {

/**
 * The console's start-up: the room (the one owner of the console's state)
 * with its screens, the single-instance check by the name in the system
 * profile (QV_VOD/PID), the two profile entries written at every start, the
 * key-click setting, then the main screen and its loading. Returns the
 * program's exit code.
 */
int assign_s(QApplication &app, listfile::ListAccess &lists);

}  // namespace ktv::desk
