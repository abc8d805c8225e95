// connect-drives: makes the drive letters that the disk assignment recorded real.
#include "command.h"

#include "library/diskassign.h"
#include "platform/paths.h"
#include "profile/profile.h"

#include <cstdio>

namespace {

int connect_drives(const QStringList &args)
{
    if (!args.isEmpty())
        return ktv_fail(QStringLiteral("usage: connect-drives   (program folder: KTV_PROGRAM_DIR)"));
    // The settings come from sys\roomdesk.ini under the program folder, which the usage text ties
    // to KTV_PROGRAM_DIR.
    const QString ini = ktv::platform::program_path(u"\\sys\\roomdesk.ini");
    const ktv::Profile room(ini);
    QStringList errors;
    const int connected = ktv::library::connect_recorded_drives(room, &errors);
    // Errors do not stop the command. Each one is printed to stderr, and the count still goes to
    // stdout.
    for (const QString &e : errors)
        std::fprintf(stderr, "ktvtool: %s\n", e.toLocal8Bit().constData());
    ktv_out(QByteArray::number(connected) + " drive(s) connected under "
            + ktv::platform::drive_root().toLocal8Bit() + '\n');
    // Any error gives exit 1 even when some drives were connected. For example, 3 connected and 1
    // error prints 3 and returns 1.
    return errors.isEmpty() ? 0 : 1;
}

const KtvCommand command("connect-drives", "  (links every NETDISK letter of KTV_PROGRAM_DIR's roomdesk.ini)",
                         connect_drives);

}  // namespace
