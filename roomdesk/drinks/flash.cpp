/*
 * Runs a list of timed looks one after another on a single-shot timer, so the event loop keeps
 * turning between them. After the last hold, the closing callback runs once.
 */
#include "drinks/flash.h"

#include <QTimer>

namespace ktv::desk {

Flash::Flash(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &Flash::next);
}

void Flash::start(QList<Step> steps, std::function<void()> done)
{
    m_steps = std::move(steps);
    m_done = std::move(done);
    next();
}

void Flash::cancel()
{
    m_timer->stop();
    m_steps.clear();
    m_done = nullptr;
}

bool Flash::running() const
{
    return m_timer->isActive() || !m_steps.isEmpty();
}

void Flash::next()
{
    if (m_steps.isEmpty()) {
        // The callback is taken out before it runs, so a start() made from inside it keeps the new
        // callback it installs.
        auto done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done();  // may delete this object's owner: nothing follows
        return;
    }
    const Step step = m_steps.takeFirst();
    if (step.look)
        step.look();
    // The next step comes on this hold's timeout; running() stays true through the last hold even
    // though the list is already empty.
    m_timer->start(step.hold_ms);
}

}  // namespace ktv::desk
