#pragma once

#include <QStringList>

namespace ktv::platform {

/**
 * The system-information program: the command KTV_SYSINFO_CMD names (set
 * empty, there is none), else the first of the known programs found on the
 * PATH (hardinfo2, hardinfo, kinfocenter). Program and arguments; empty when
 * there is none.
 */
QStringList system_info_command();

/** Starts the system-information program without waiting; false when there is none or it cannot start. */
bool start_system_info();

}  // namespace ktv::platform
