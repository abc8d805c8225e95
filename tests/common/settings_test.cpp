// Every declared setting read from a settings file that lacks it: the
// declaration's section, key and default are the ones its readers have always
// used, so moving a reader onto a declaration cannot change what it gets.

#include "profile/barsettings.h"
#include "profile/profile.h"
#include "profile/settings.h"
#include "profile/systemsettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using ktv::Profile;
using ktv::settings::Setting;

namespace {

// One expected declaration per row: the declared setting alongside the section, key and default
// text its readers used before the declaration existed. The setting is held by reference, so each
// row points straight at the global declaration it checks.
struct Row
{
    // The declaration under test; only its section and key members are read directly here, the
    // rest is reached through Profile's read calls.
    const Setting &setting;
    const char *section;
    const char *key;
    // Rows may share a section and key with different fallbacks (MY_NUM gives "0" to one reader
    // and "" to another), so each reader keeps its own default.
    const char *fallback;  ///< what a reader gets when the key is missing
};

// clang-format off
const Row rows[] = {
    // sys\roomdesk.ini
    {ktv::settings::room_name,                  "BOXSVR", "MY_NUM",      "0"},
    {ktv::settings::room_name_for_setup,        "BOXSVR", "MY_NUM",      ""},
    {ktv::settings::bar_name,                   "BOXSVR", "REDOZAZ",     "redozaz"},
    {ktv::settings::bar_name_shown,             "BOXSVR", "REDOZAZ",     ""},
    {ktv::settings::bar_address,                "BOXSVR", "REDOZAZIP",   ""},
    {ktv::settings::bar_address_shown,          "BOXSVR", "REDOZAZIP",   "127.0.0.1"},
    {ktv::settings::bar_by_address,             "BOXSVR", "IPORNAME",    "0"},
    {ktv::settings::server_name,                "BOXSVR", "SERVER_NAME", ""},
    {ktv::settings::server_name_shown,          "BOXSVR", "SERVER_NAME", "QV_SERVER"},
    {ktv::settings::catalogue_failure_message,  "BOXSVR", "CLIMSG",      "0"},
    {ktv::settings::screens_swapped,            "SCREEN", "CNG",         "0"},
    {ktv::settings::single_screen,              "SCREEN", "SIN",         "1"},
    {ktv::settings::wide_video,                 "SCREEN", "widep",       "0"},
    {ktv::settings::wide_console,               "SCREEN", "WIDE",        "0"},
    {ktv::settings::menu_animation_ms,          "DELAY",  "main_GIF",    "300"},
    {ktv::settings::player_start_wait_ms,       "DELAY",  "Sh_dd",       "500"},
    {ktv::settings::key_sound_muted,            "WAV",    "MUTE",        "0"},
    {ktv::settings::key_sound,                  "WAV",    "keyin",       ""},
    {ktv::settings::remote_type_for_key_map,    "SYSTEM", "REMOTYPE",    "1"},
    {ktv::settings::remote_type_for_receiver,   "SYSTEM", "REMOTYPE",    "2"},
    {ktv::settings::remote_type_shown,          "SYSTEM", "REMOTYPE",    "0"},
    {ktv::settings::logo_x,                     "SYSTEM", "LOGOX",       "0"},
    {ktv::settings::logo_y,                     "SYSTEM", "LOGOY",       "0"},
    {ktv::settings::shutdown_key,               "SYSTEM", "PRE_SHUT",    "Q"},
    {ktv::settings::shutdown_password,          "SYSTEM", "SHUTPW",      "830947"},
    {ktv::settings::shutdown_password_shown,    "SYSTEM", "shutpw",      "205364"},
    {ktv::settings::debug,                      "SYSTEM", "DEBUG",       "1"},
    {ktv::settings::play_mode,                  "SYSTEM", "MODE",        ""},
    {ktv::settings::first_disk_letter,          "SYSTEM", "LASTDISK",    "G"},
    // box_all.ini
    {ktv::settings::bar::room_count,            "BOX",      "ALLBOX",     "0"},
    // the system profile
    {ktv::settings::system::console_instance,    "QV_VOD",         "PID",       "QV_VOD_CRL"},
    {ktv::settings::system::receiver_kit_copied, "QV_VOD",         "FIRST_RUN", "0"},
    {ktv::settings::system::dat_handler,         "mci extensions", "dat",       "MPEGVideo"},
};
// clang-format on

}  // namespace

// For each row this checks four things: the declaration's section and key text, the string and
// integer reads from a missing file, and then the reads after a value is written under a
// case-changed section and key.
TEST(Settings, EachDeclarationReadsItsKeyAndItsOldDefault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path lies inside a fresh, empty temporary folder and is never created, so every read
    // must fall back to the declared default.
    const Profile missing(dir.filePath(QStringLiteral("missing.ini")));
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key + " default " + row.fallback);
        // EXPECT_STREQ compares text, not pointers, and is case-sensitive: "SHUTPW" and "shutpw"
        // are separate declarations and each must keep its exact case.
        EXPECT_STREQ(row.setting.section, row.section);
        EXPECT_STREQ(row.setting.key, row.key);
        EXPECT_EQ(missing.read_str(row.setting), QByteArray(row.fallback));
        // The integer read must agree with leading_int of the default text, so a numeric default
        // such as "300" reads as 300.
        EXPECT_EQ(missing.read_int(row.setting), ktv::leading_int(row.fallback));

        // A written value wins over the default, whatever the case of section and key.
        Profile written(dir.filePath(QStringLiteral("written.ini")));
        // The section is written in lower case and the key in upper case, so the following reads
        // pass only if lookup ignores case. The same written.ini is reused for every row, so rows
        // that share a section and key simply overwrite one entry.
        ASSERT_TRUE(written.write_str(QByteArray(row.section).toLower(), QByteArray(row.key).toUpper(), "7x"));
        EXPECT_EQ(written.read_str(row.setting), QByteArray("7x"));
        // "7x" has a leading 7 and a trailing non-digit, so the integer read must take the leading
        // digits and stop at the first non-digit.
        EXPECT_EQ(written.read_int(row.setting), 7);
    }
}
