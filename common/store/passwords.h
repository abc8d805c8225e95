#pragma once

#include <QString>

namespace ktv {
class Profile;
}

/**
 * The database passwords are settings. The station reads them from
 * box_all.ini, section "DATABASE", keys "VALUE1_PWD" (value1.mdb) and
 * "DETAIL_PWD" (detail.mdb); the console reads its copy's password from
 * sys\roomdesk.ini, section "DATABASE", key "VALUE1_PWD". A missing key gives
 * the documented default; a present key is taken whole (also when empty).
 */
namespace ktv::store {

/** Password of value1.mdb from the station's box_all.ini. */
QString rooms_password(const Profile &box_all);
/** Password of detail.mdb from the station's box_all.ini. */
QString journal_password(const Profile &box_all);
/** Password of the console's copy of value1.mdb from sys\roomdesk.ini. */
QString console_rooms_password(const Profile &roomdesk_ini);

}  // namespace ktv::store
