#pragma once

#include "profile/settings.h"

/**
 * The keys the console keeps in the system profile (platform::system_profile_path(),
 * win.ini on the original systems), declared once.
 */
namespace ktv::settings::system {

/** Name of the console's single-instance guard; written back on every start. */
inline constexpr Setting console_instance{"QV_VOD", "PID", "QV_VOD_CRL"};
/** "0" until the remote receiver's kit was first copied to c:\remote2, then "9". */
inline constexpr Setting receiver_kit_copied{"QV_VOD", "FIRST_RUN", "0"};
/** The media handler of ".dat" files: the console writes this default on every start. */
inline constexpr Setting dat_handler{"mci extensions", "dat", "MPEGVideo"};

}  // namespace ktv::settings::system
