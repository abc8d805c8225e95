/*
 * Keeps a detached player process running: launch starts it, watch_end learns of its exit through
 * a Linux pidfd watched by a QSocketNotifier, and on_end schedules the next launch on the
 * single-shot m_pause timer. The pause doubles with each restart counted in the last window_ms.
 * Once max_restarts are counted the keeper gives up until start is called again. stop_watching
 * makes later ends pass without a restart.
 */
#include "room/playerkeeper.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace ktv::desk {

namespace {

qint64 now_ms()
{
    // Started on first use, so the values are monotonic milliseconds since the first call; only
    // differences between them are used.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

}  // namespace

PlayerKeeper::PlayerKeeper(QObject *parent) : QObject(parent)
{
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    connect(m_pause, &QTimer::timeout, this, [this] {
        if (m_watching && launch())
            Q_EMIT restarted();
    });
}

PlayerKeeper::~PlayerKeeper()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool PlayerKeeper::start(const QString &program)
{
    m_program = program;
    m_watching = true;
    m_given_up = false;
    m_restart_times.clear();
    return launch();
}

void PlayerKeeper::stop_watching()
{
    m_watching = false;
    m_pause->stop();
}

bool PlayerKeeper::restart_pending() const
{
    return m_pause->isActive();
}

bool PlayerKeeper::launch()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
    m_pid = 0;
    qint64 pid = 0;
    // The program must exist as a file and starts in its own folder. A failed start posts on_end
    // through the event loop, so start() returns before on_end runs.
    if (QFileInfo(m_program).isFile()
        && QProcess::startDetached(m_program, {}, QFileInfo(m_program).absolutePath(), &pid)) {
        m_pid = pid_t(pid);
        watch_end();
        return true;
    }
    // Not started: counts as an end, so the next try waits its pause.
    QTimer::singleShot(0, this, &PlayerKeeper::on_end);
    return false;
}

void PlayerKeeper::watch_end()
{
    // The player runs detached (not our child): its end is seen through a pidfd.
    m_pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_pidfd < 0) {
        if (errno == ESRCH)
            QTimer::singleShot(0, this, &PlayerKeeper::on_end);  // already gone
        return;  // without pidfds the player is not watched
    }
    m_notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // A pidfd stays readable once the process has ended, so the notifier is disabled to fire
        // only once.
        m_notifier->setEnabled(false);
        on_end();
    });
}

void PlayerKeeper::on_end()
{
    m_pid = 0;
    if (!m_watching || m_given_up || m_pause->isActive())
        return;
    Q_EMIT ended();
    const qint64 now = now_ms();
    // Only restarts within the last window_ms count. With none counted the pause is 500 ms, then
    // 1000, then 2000; a fourth end inside the window finds three counted and gives up.
    m_restart_times.removeIf([now](qint64 t) { return now - t > window_ms; });
    if (m_restart_times.size() >= max_restarts) {
        m_given_up = true;
        Q_EMIT gave_up();
        return;
    }
    m_pause->start(first_pause_ms << m_restart_times.size());
    m_restart_times.append(now);
}

}  // namespace ktv::desk
