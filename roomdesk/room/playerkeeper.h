#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace ktv::desk {

/**
 * Starts the video player and starts it again when it ends without the
 * console asking: after a pause that doubles each time (first_pause_ms,
 * then twice that, ...), at most max_restarts times within window_ms. When
 * it cannot keep the player running it gives up (gave_up). An end the
 * console asked for (stop_watching() before "uld") is not restarted. The
 * player runs detached, as before: it outlives a console that crashes.
 */
class PlayerKeeper : public QObject
{
    Q_OBJECT
public:
    explicit PlayerKeeper(QObject *parent = nullptr);
    ~PlayerKeeper() override;

    /** Starts \a program and watches it; false when it could not be started (the retries go on). */
    bool start(const QString &program);
    /** The console ends the player itself: its end is not restarted. */
    void stop_watching();

    /** The process id of the player watched, or 0. */
    pid_t pid() const { return m_pid; }
    /** True once the retries were used up. */
    bool given_up() const { return m_given_up; }
    /** True while a start is waiting for its pause. */
    bool restart_pending() const;

    static constexpr int first_pause_ms = 500;
    static constexpr int max_restarts = 3;
    static constexpr int window_ms = 60000;

Q_SIGNALS:
    /** The player was started again after it ended on its own. */
    void restarted();
    /** The player ended on its own (before any restart). */
    void ended();
    /** The player could not be kept running: the retries are used up. */
    void gave_up();

private:
    bool launch();
    void watch_end();
    void on_end();

    QString m_program;
    pid_t m_pid = 0;
    int m_pidfd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_pause = nullptr;
    QList<qint64> m_restart_times;  ///< monotonic ms of the restarts within the window
    bool m_watching = false;
    bool m_given_up = false;
};

}  // namespace ktv::desk
