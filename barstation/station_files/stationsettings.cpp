/*
 * Reads and writes box_all.ini in the program folder and derives the station's database paths and
 * passwords from it. Each call builds a fresh Profile on the file, so every value is read again
 * from disk and nothing is kept between calls. Section and key names given as Unicode are turned
 * into GBK bytes before the Profile sees them.
 */
#include "station_files/stationsettings.h"

#include "platform/paths.h"
#include "profile/barsettings.h"
#include "profile/profile.h"
#include "store/passwords.h"
#include "store/roomcount.h"
#include "text/gbk.h"

namespace ktv::barstation {

QString boxall_path()
{
    return platform::program_path(u"\\box_all.ini");
}

QString read_boxall_ini(const QString &section, const QString &key, const QString &fallback)
{
    const Profile profile(boxall_path());
    return profile.read_text(gbk::from_unicode(section), gbk::from_unicode(key), fallback);
}

bool write_boxall_ini(const QString &section, const QString &key, const QString &value)
{
    Profile profile(boxall_path());
    return profile.write_text(gbk::from_unicode(section), gbk::from_unicode(key), value);
}

bool write_boxall_ini(const settings::Setting &setting, const QString &value)
{
    Profile profile(boxall_path());
    return profile.write_text(setting, value);
}

int room_count_setting()
{
    const Profile profile(boxall_path());
    return store::room_count_from_text(profile.read_str(settings::bar::room_count));
}

qint64 max_order_quantity_setting()
{
    const Profile profile(boxall_path());
    bool ok = false;
    const qint64 value = profile.read_str(settings::bar::max_order_quantity).trimmed().toLongLong(&ok);
    // Example: " 12 " trims to 12. "0", "abc" or a missing key give the declared fallback, parsed
    // from its own text.
    return ok && value >= 1 ? value : QByteArray(settings::bar::max_order_quantity.fallback).toLongLong();
}

int late_minutes_setting()
{
    const Profile profile(boxall_path());
    bool ok = false;
    const int value = profile.read_str(settings::bar::late_minutes).trimmed().toInt(&ok);
    return ok && value >= 1 ? value : QByteArray(settings::bar::late_minutes.fallback).toInt();
}

QString alert_sound_path(const QString &key)
{
    const Profile profile(boxall_path());
    const QByteArray k = gbk::from_unicode(key);
    // The default is the program's own sound; only a written value goes through the 55-byte read.
    const QByteArray raw = profile.read_raw(settings::bar::alert_sound_section, k);
    // A null result means the key is absent and the program's own wav\<key>.wav is used. A key
    // written with an empty value gives an empty path instead.
    if (raw.isNull())
        return platform::program_path(QString(QStringLiteral("\\wav\\") + key + QStringLiteral(".wav")));
    // The raw bytes are cut to Profile::max_value_bytes before decoding, the same 55-byte limit
    // every box_all.ini read has.
    const QString value = gbk::to_unicode(gbk::cut(raw, Profile::max_value_bytes));
    return value.isEmpty() ? QString() : platform::native_path(value);
}

QString rooms_db_path()
{
    return platform::program_path(u"\\value1.mdb");
}

QString journal_db_path()
{
    return platform::program_path(u"\\detail.mdb");
}

QString rooms_db_password()
{
    // The password comes from box_all.ini through store::rooms_password and is read again on each
    // call.
    return store::rooms_password(Profile(boxall_path()));
}

QString journal_db_password()
{
    return store::journal_password(Profile(boxall_path()));
}

}  // namespace ktv::barstation
