/*
 * Runs the configured rename command as a child process and reports its end once through
 * finished(). start() wires the process's finished and errorOccurred signals and a single-shot
 * timer to end(), and whichever comes first wins. end() clears m_process before anything else, so
 * later calls return at once, and it disconnects the process so no second report follows.
 */
#include "platform/hostnamechange.h"

#include "platform/commands.h"

#include <QProcess>

namespace ktv::platform {

HostnameChange::HostnameChange(QObject *parent) : QObject(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { end(false); });
}

HostnameChange::~HostnameChange()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
        delete m_process;
    }
}

bool HostnameChange::start(const QString &name)
{
    // The same refusals as run_set_hostname(): an empty name would reset the
    // computer's name, one starting with "-" would be taken as an option.
    if (m_process || name.isEmpty() || name.startsWith(u'-'))
        return false;
    QStringList parts = command_setting("KTV_SET_HOSTNAME_CMD", "hostnamectl set-hostname");
    if (parts.isEmpty())
        return false;
    // The setting's first word is the program and the rest are its arguments; the name goes last,
    // after any fixed arguments.
    const QString program = parts.takeFirst();
    parts.append(name);

    m_process = new QProcess;
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        end(status == QProcess::NormalExit && code == 0);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // For other errors, such as a crash, QProcess still emits finished, which reports them;
        // only a failed start never finishes.
        if (error == QProcess::FailedToStart)
            end(false);
    });
    m_timeout.start(timeout_ms);
    m_process->start(program, parts);
    return true;
}

void HostnameChange::end(bool ok)
{
    if (!m_process)
        return;
    m_timeout.stop();
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Reaped from the event loop; nothing here waits for it.
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
    } else {
        process->deleteLater();
    }
    Q_EMIT finished(ok);
}

}  // namespace ktv::platform
