#include "room/remote_receiver.h"

#include "room/consolesettings.h"
#include "room/room.h"

#include "platform/paths.h"
#include "platform/safecopy.h"
#include "profile/profile.h"
#include "profile/systemsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ktv::desk {

namespace {

void copy_over(const QString &source, const QString &target)
{
    // Through a temporary file and a rename: a missing or unreadable source
    // leaves a working copy as it was. Each failure is ignored.
    platform::safe_copy(source, target, platform::CopyCheck::None);
}

/** Copies the receiver and its data file into \a kit, and Remote.ini too when asked. */
void copy_kit(const QString &kit, bool with_remote_ini)
{
    QDir().mkpath(kit);
    copy_over(program_file(QStringLiteral("\\sys\\loveLyu")), kit + QStringLiteral("/loveLyu"));
    copy_over(program_file(QStringLiteral("\\sys\\master.def")), kit + QStringLiteral("/master.def"));
    if (with_remote_ini)
        copy_over(program_file(QStringLiteral("\\sys\\Remote.ini")), kit + QStringLiteral("/Remote.ini"));
}

}  // namespace

int start_remote_receiver(Room &room)
{
    int result = 0;
    Profile system(platform::system_profile_path());
    const QString kit = platform::native_path(u"c:\\remote2");
    const QString receiver = kit + QStringLiteral("/loveLyu");
    if (system.read_int(settings::system::receiver_kit_copied) == 0) {
        copy_kit(kit, false);
        result = system.write_text(settings::system::receiver_kit_copied, QStringLiteral("9")) ? 0 : 9;
    }
    if (read_setting_int(settings::remote_type_for_receiver) != 0)
        return result;  // only remote type 0 uses the receiver program
    const bool complete = QFileInfo(receiver).isFile()
                          && QFileInfo(kit + QStringLiteral("/master.def")).isFile()
                          && QFileInfo(program_file(QStringLiteral("\\Remote.ini"))).isFile();
    if (!complete)
        copy_kit(kit, true);
    room.start_program(receiver);  // a failure to start is ignored
    return result;
}

}  // namespace ktv::desk
