#pragma once

#include <QString>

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
 * program's exit code. When the name cannot be taken although no other
 * console holds it (the runtime folder is refused), the reason is shown and
 * the start ends with 1.
 */
int assign_s(QApplication &app, listfile::ListAccess &lists);

/** The message shown when the start ends for \a why (a cause other than a running copy). */
QString start_refused_text(const QString &why);

}  // namespace ktv::desk
