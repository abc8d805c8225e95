#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QProcess;

namespace ktv::platform {

/**
 * The computer's rename (the command of run_set_hostname()) without waiting
 * for it: start() returns at once and finished() reports the outcome from the
 * event loop, so a window that starts it stays responsive while the command
 * runs. A command that has not ended after 30 s is killed and counts as
 * failed. Destroying the object kills a command still running.
 */
class HostnameChange : public QObject
{
    Q_OBJECT
public:
    static constexpr int timeout_ms = 30000;

    explicit HostnameChange(QObject *parent = nullptr);
    ~HostnameChange() override;

    /**
     * Starts the rename to \a name. False, with nothing started and no
     * signal, when the name is refused (empty, starting with "-"), no rename
     * command is set, or a rename runs already.
     */
    bool start(const QString &name);
    bool running() const { return m_process != nullptr; }

Q_SIGNALS:
    /** The command ended: \a ok when it exited with 0. */
    void finished(bool ok);

private:
    void end(bool ok);

    QProcess *m_process = nullptr;
    QTimer m_timeout;
};

}  // namespace ktv::platform
