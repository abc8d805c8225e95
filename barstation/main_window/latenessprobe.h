#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

namespace ktv::barstation {

/**
 * Measures how long the window's thread keeps a timer waiting: a timer due every
 * tick_ms, and how much later than due each tick comes. Once a second the worst
 * lateness of that second is appended to a file as a line
 * "<ms since the epoch> <worst lateness ms> <ticks> <entries>", so a load run can
 * tell how responsive the window stayed while it ran and how many calls the
 * window lists (waiting and answered) at that moment. The station starts it only when
 * KTV_LATENESS_FILE names the file; nobody else sees it.
 */
class LatenessProbe : public QObject
{
    Q_OBJECT
public:
    static constexpr int tick_ms = 10;

    /** Counts the calls the window lists. */
    using EntryCount = std::function<int()>;

    /** A probe writing to \a file; it runs from construction on. */
    LatenessProbe(const QString &file, EntryCount entries, QObject *parent = nullptr);
    ~LatenessProbe() override;

    /** The probe KTV_LATENESS_FILE asks for; null when it is not set. */
    static LatenessProbe *from_environment(EntryCount entries, QObject *parent);

private:
    void tick();
    void write_second();

    QFile m_file;
    EntryCount m_entries;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    qint64 m_last_ns = 0;
    qint64 m_second_started_ns = 0;
    qint64 m_second_worst_ns = 0;
    int m_second_ticks = 0;
};

}  // namespace ktv::barstation
