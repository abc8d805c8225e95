/*
 * Finds the system-information program, either from KTV_SYSINFO_CMD when that variable is set or
 * else the first known program on the PATH, and starts it detached with its arguments.
 */
#include "platform/sysinfo.h"

#include "platform/commands.h"

#include <QProcess>
#include <QStandardPaths>

namespace ktv::platform {

QStringList system_info_command()
{
    // A set variable takes precedence even when empty; the PATH search runs only when it is unset.
    if (qEnvironmentVariableIsSet("KTV_SYSINFO_CMD"))
        return command_setting("KTV_SYSINFO_CMD", "");
    for (const char *name : {"hardinfo2", "hardinfo", "kinfocenter"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        if (!found.isEmpty())
            return {found};
    }
    return {};
}

bool start_system_info()
{
    QStringList command = system_info_command();
    // A command with an empty program is treated as none.
    if (command.isEmpty() || command.first().isEmpty())
        return false;
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command);
}

}  // namespace ktv::platform
