#include "profile/roomsettings.h"

#include "profile/profile.h"
#include "profile/settings.h"
#include "text/gbk.h"

#include <QDir>
#include <QFileInfo>

namespace ktv::settings {

namespace {

/** A numeric setting: the whole text must be a number, else \a ok is false. */
int number_of(const QString &text, bool *ok)
{
    return text.trimmed().toInt(ok);
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

QString unsaved_message(const QString &path, const QString &why)
{
    return QStringLiteral("无法写入设置文件 %1，设置未保存！\n%2").arg(path, why);
}

QString unmappable_message(const QString &value, const QString &unmappable)
{
    return QStringLiteral("“%1”中的字符 %2 无法存入设置文件，设置未保存！").arg(value, unmappable);
}

RoomSettings read_room_settings(const QString &path)
{
    const Profile ini(path);
    RoomSettings s;
    s.bar_name = ini.read_text(bar_name_shown);
    s.bar_address = ini.read_text(bar_address_shown);
    s.bar_by_address = ini.read_text(bar_by_address) == QLatin1String("1");
    bool ok = false;
    s.screens_swapped = number_of(ini.read_text(screens_swapped), &ok) == 1 && ok;
    s.single_screen = ini.read_text(single_screen) == QLatin1String("1");
    // Only "0" is the small picture; anything else the dialog shows as 800*600.
    s.wide_video = ini.read_text(wide_video) != QLatin1String("0");
    const int x = number_of(ini.read_text(logo_x), &ok);
    s.logo_x = ok && x >= 0 && x <= logo_max ? x : 0;
    const int y = number_of(ini.read_text(logo_y), &ok);
    s.logo_y = ok && y >= 0 && y <= logo_max ? y : 0;
    const int remote = number_of(ini.read_text(remote_type_shown), &ok);
    s.remote_type = ok && remote >= 0 && remote <= 2 ? remote : 0;
    s.shutdown_key = ini.read_text(shutdown_key);
    s.shutdown_password = ini.read_text(shutdown_password_shown);
    s.server_name = ini.read_text(server_name_shown);
    return s;
}

bool write_room_settings(const QString &path, const RoomSettings &s, QString *error)
{
    QList<Profile::Entry> entries;
    QString refused;
    const auto entry = [&](const Setting &setting, const QString &value) {
        QString unmappable;
        const QByteArray bytes = gbk::from_unicode_exact(value, &unmappable);
        if (bytes.isNull() && refused.isEmpty())
            refused = unmappable_message(value, unmappable);
        entries.append(Profile::Entry{setting.section, setting.key, bytes});
    };
    entry(bar_name, s.bar_name);
    entry(bar_address, s.bar_address);
    entry(bar_by_address, flag(s.bar_by_address));
    entry(screens_swapped, flag(s.screens_swapped));
    entry(single_screen, flag(s.single_screen));
    entry(remote_type_shown, QString::number(s.remote_type));
    entry(wide_video, flag(s.wide_video));
    entry(logo_x, QString::number(s.logo_x));
    entry(logo_y, QString::number(s.logo_y));
    entry(shutdown_password_shown, s.shutdown_password);
    entry(shutdown_key, s.shutdown_key);
    entry(server_name_shown, s.server_name);
    // A character the file cannot hold would be saved as "?": nothing is saved instead.
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    // A fresh installation may not have its settings folder yet; the settings still get saved.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // One rewrite of the file: a failure leaves the old settings whole.
    Profile ini(path);
    if (!ini.write_all(entries)) {
        if (error)
            *error = unsaved_message(path, ini.error());
        return false;
    }
    if (error)
        error->clear();
    return true;
}

}  // namespace ktv::settings
