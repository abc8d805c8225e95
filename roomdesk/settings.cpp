/*
 * Reads and writes the console's ini files in the program folder through Profile, and holds the
 * Console values kept for the whole run. Each accessor builds a new Profile for its call, so
 * nothing is cached here. The shutdown and exit settings supply defaults when their keys are
 * missing.
 */
#include "settings.h"

#include "platform/paths.h"
#include "profile/profile.h"

namespace ktv::desk {

Console &console()
{
    // One instance for the whole run, built on the first call.
    static Console values;
    return values;
}

namespace {

Profile settings_file()
{
    return Profile(platform::program_path(u"\\sys\\roomdesk.ini"));
}

}  // namespace

QString read_ini_str(const char *section, const char *key, const QString &fallback)
{
    return settings_file().read_text(section, key, fallback);
}

int read_ini_int(const char *section, const char *key, int fallback)
{
    return settings_file().read_int(section, key, fallback);
}

void write_ini_str(const char *section, const char *key, const QString &value)
{
    settings_file().write_text(section, key, value);  // the outcome is not reported
}

QString read_remox_str(const char *section, const char *key, const QString &fallback)
{
    return Profile(platform::program_path(u"\\sys\\remox.ini")).read_text(section, key, fallback);
}

QString program_file(const QString &rel)
{
    return platform::program_path(rel);
}

QString shutdown_password()
{
    return read_ini_str("SYSTEM", "SHUTPW", QStringLiteral("830947"));
}

QString shutdown_key()
{
    return read_ini_str("SYSTEM", "PRE_SHUT", QStringLiteral("Q"));
}

int exit_debug_mode()
{
    // Any value other than 1 makes exit_console shut the computer down instead of ending the
    // console.
    return read_ini_int("SYSTEM", "DEBUG", 1);
}

}  // namespace ktv::desk
