#include "platform/commands.h"

#include <QProcess>
#include <QSysInfo>

namespace ktv::platform {
namespace {

QString setting(const char *name, const char *fallback)
{
    if (qEnvironmentVariableIsSet(name))
        return qEnvironmentVariable(name);
    return QString::fromLatin1(fallback);
}

}  // namespace

QStringList split_command(const QString &command)
{
    QStringList parts;
    QString current;
    bool quoted = false, any = false;
    for (QChar c : command) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (any)
                parts.append(current);
            current.clear();
            any = false;
        } else {
            current.append(c);
            any = true;
        }
    }
    if (any)
        parts.append(current);
    return parts;
}

bool run_shutdown()
{
    QStringList parts = split_command(setting("KTV_SHUTDOWN_CMD", "systemctl poweroff"));
    if (parts.isEmpty())
        return false;
    const QString program = parts.takeFirst();
    return QProcess::startDetached(program, parts);
}

bool run_set_hostname(const QString &name)
{
    QStringList parts = split_command(setting("KTV_SET_HOSTNAME_CMD", "hostnamectl set-hostname"));
    if (parts.isEmpty())
        return false;
    const QString program = parts.takeFirst();
    parts.append(name);
    QProcess p;
    p.start(program, parts);
    if (!p.waitForStarted(5000))
        return false;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString host_name()
{
    if (qEnvironmentVariableIsSet("KTV_HOSTNAME"))
        return qEnvironmentVariable("KTV_HOSTNAME");
    return QSysInfo::machineHostName();
}

}  // namespace ktv::platform
