#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QTimer;

namespace ktv::desk {

/**
 * A flash sequence that does not block: each step sets a look and holds it
 * for its time, then the closing step runs. Socket data and other events keep
 * flowing meanwhile.
 */
class Flash : public QObject
{
    Q_OBJECT
public:
    struct Step
    {
        std::function<void()> look;
        int hold_ms;
    };

    explicit Flash(QObject *parent = nullptr);

    /** Starts \a steps; \a done runs after the last hold. A running sequence is dropped. */
    void start(QList<Step> steps, std::function<void()> done);
    /** Drops the running sequence without its closing step. */
    void cancel();
    bool running() const;

private:
    void next();

    QTimer *m_timer;
    QList<Step> m_steps;
    std::function<void()> m_done;
};

}  // namespace ktv::desk
