/*
 * Turns environment command settings into a program and argument list and runs them through
 * QProcess without a shell. split_command parses, command_setting chooses the variable or the
 * fallback, run_shutdown starts its command detached, and run_set_hostname waits for an exit code
 * through run_and_wait.
 */
#include "platform/commands.h"

#include <QProcess>
#include <QSysInfo>

namespace ktv::platform {
QStringList split_command(const QString &command)
{
    QStringList parts;
    QString current;
    // any marks a started token, so a quoted empty pair still gives an argument while blank runs
    // give none: a "" b yields a, an empty string and b. Quotes are dropped, and an unclosed quote
    // runs to the end.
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

QStringList command_setting(const char *variable, const char *fallback)
{
    // The set test, not an emptiness test, lets an empty value produce an empty list, which the
    // callers treat as failure.
    return split_command(qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable)
                                                             : QString::fromLatin1(fallback));
}

bool run_shutdown()
{
    QStringList parts = command_setting("KTV_SHUTDOWN_CMD", "systemctl poweroff");
    if (parts.isEmpty())
        return false;
    const QString program = parts.takeFirst();
    return QProcess::startDetached(program, parts);
}

bool run_set_hostname(const QString &name)
{
    // An empty name would reset the computer's name to its default, and a name
    // starting with "-" would reach the rename command as an option: neither is
    // passed on; the refusal is a failure like any other.
    if (name.isEmpty() || name.startsWith(u'-'))
        return false;
    QStringList parts = command_setting("KTV_SET_HOSTNAME_CMD", "hostnamectl set-hostname");
    if (parts.isEmpty())
        return false;
    const QString program = parts.takeFirst();
    parts.append(name);
    // Only exit code 0 counts as success; a start failure, crash or 30 s timeout gives -1.
    return run_and_wait(program, parts, 30000) == 0;
}

int run_and_wait(const QString &program, const QStringList &arguments, int timeout_ms)
{
    QProcess process;
    // The child's errors go to this program's stderr; its normal output is discarded.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        // After the kill, a short wait reaps the process before returning.
        process.waitForFinished(1000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString host_name()
{
    if (qEnvironmentVariableIsSet("KTV_HOSTNAME"))
        return qEnvironmentVariable("KTV_HOSTNAME");
    return QSysInfo::machineHostName();
}

}  // namespace ktv::platform
