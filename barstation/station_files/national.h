#pragma once

namespace ktv::platform {
class SingleInstance;
}

/**
 * The station's support module: the single-instance guard and publishing
 * the program folder to the rooms. (The station's settings and paths are in
 * stationsettings.h, its message boxes in stationprompts.h.)
 */
namespace ktv::barstation {

/**
 * Ends the program's start when another copy runs: shows "这程序已执行",
 * asks the running copy to come to the front and returns false. When the
 * name cannot be taken although no copy holds it (a runtime folder that is
 * refused, a lock file that cannot be opened), shows why instead. True when
 * this copy holds the name and may go on.
 */
bool check_single_instance(platform::SingleInstance &guard);

/**
 * Publishes the program folder as the share "RedoZaz" with the remark
 * "吧台服务". A failure is not an error for the station; false tells the caller.
 */
bool publish_program_share();

}  // namespace ktv::barstation
