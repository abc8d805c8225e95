/*
 * Reads and writes the console's ini settings. Each call builds a new Profile on the file's path,
 * so every read sees the file as it is now and nothing is cached.
 */
#include "room/consolesettings.h"

#include "platform/paths.h"
#include "profile/profile.h"

namespace ktv::desk {

namespace {

Profile settings_file()
{
    return Profile(platform::program_path(u"\\sys\\roomdesk.ini"));
}

}  // namespace

QString read_setting(const settings::Setting &setting)
{
    return settings_file().read_text(setting);
}

QString read_setting(const settings::Setting &setting, const QString &fallback)
{
    // A section and key are passed instead of the Setting, so the fallback made at run time
    // replaces the declared default.
    return settings_file().read_text(setting.section, setting.key, fallback);
}

int read_setting_int(const settings::Setting &setting)
{
    return settings_file().read_int(setting);
}

void write_setting(const settings::Setting &setting, const QString &value)
{
    settings_file().write_text(setting, value);  // the outcome is not reported
}

QString read_remox_str(const char *section, const char *key, const QString &fallback)
{
    // This goes through its own Profile with plain section and key strings, not declared settings.
    return Profile(platform::program_path(u"\\sys\\remox.ini")).read_text(section, key, fallback);
}

QString program_file(const QString &rel)
{
    return platform::program_path(rel);
}

QString shutdown_password()
{
    return read_setting(settings::shutdown_password);
}

QString shutdown_key()
{
    return read_setting(settings::shutdown_key);
}

int exit_debug_mode()
{
    return read_setting_int(settings::debug);
}

}  // namespace ktv::desk
