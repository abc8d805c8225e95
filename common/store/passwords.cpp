/*
 * Reads the database passwords from a profile's DATABASE section, falling back to the built-in
 * defaults.
 */
#include "store/passwords.h"

#include "profile/profile.h"
#include "store/database.h"
#include "text/gbk.h"

namespace ktv::store {
namespace {

QString read_password(const Profile &profile, const char *key, const char *fallback)
{
    const QByteArray value = profile.read_raw("DATABASE", key);
    // isNull tells a missing key from one that is present but empty, so an empty value stays an
    // empty password; the stored bytes are decoded as GBK.
    return value.isNull() ? QString::fromLatin1(fallback) : gbk::to_unicode(value);
}

}  // namespace

QString rooms_password(const Profile &box_all)
{
    return read_password(box_all, "VALUE1_PWD", default_rooms_password);
}

QString journal_password(const Profile &box_all)
{
    return read_password(box_all, "DETAIL_PWD", default_journal_password);
}

QString console_rooms_password(const Profile &roomdesk_ini)
{
    return read_password(roomdesk_ini, "VALUE1_PWD", default_rooms_password);
}

}  // namespace ktv::store
