/*
 * Measures how late a 10 ms precise timer fires on the thread that owns the probe, and appends one
 * summary line per second to a file. The constructor opens the file and starts the timer. tick()
 * adds each tick's lateness to the current second. write_second() writes that second's line and
 * resets the counters.
 */
#include "main_window/latenessprobe.h"

#include <QDateTime>
#include <QTimer>

namespace ktv::barstation {

LatenessProbe::LatenessProbe(const QString &file, EntryCount entries, QObject *parent)
    : QObject(parent), m_file(file), m_entries(std::move(entries))
{
    // With unbuffered append, each line reaches the file as it is written. If the open fails,
    // write_second() still resets the counters but writes nothing.
    m_file.open(QIODevice::Append | QIODevice::Unbuffered);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(tick_ms);
    connect(m_timer, &QTimer::timeout, this, &LatenessProbe::tick);
    m_clock.start();
    m_timer->start();
}

LatenessProbe::~LatenessProbe()
{
    // With the callback cleared, the last line written here reports -1 entries instead of calling
    // into lists that may already be destroyed.
    m_entries = {};  // the window's lists may be gone already
    write_second();
}

LatenessProbe *LatenessProbe::from_environment(EntryCount entries, QObject *parent)
{
    const QString file = qEnvironmentVariable("KTV_LATENESS_FILE");
    return file.isEmpty() ? nullptr : new LatenessProbe(file, std::move(entries), parent);
}

void LatenessProbe::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    // Lateness is the time since the previous tick minus the 10 ms interval, clamped at zero. For
    // example, ticks 13 ms apart give 3 ms, and ticks 9 ms apart give 0.
    const qint64 late = qMax<qint64>(0, now - m_last_ns - qint64(tick_ms) * 1'000'000);
    m_last_ns = now;
    m_second_worst_ns = qMax(m_second_worst_ns, late);
    ++m_second_ticks;
    if (now - m_second_started_ns >= 1'000'000'000)
        write_second();
}

void LatenessProbe::write_second()
{
    if (m_file.isOpen()) {
        m_file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' '
                  + QByteArray::number(m_second_worst_ns / 1e6, 'f', 1) + ' ' + QByteArray::number(m_second_ticks) + ' '
                  + QByteArray::number(m_entries ? m_entries() : -1) + '\n');
    }
    // The next second is counted from when this line was written, not from the moment the second
    // was due.
    m_second_started_ns = m_clock.nsecsElapsed();
    m_second_worst_ns = 0;
    m_second_ticks = 0;
}

}  // namespace ktv::barstation
