#pragma once

#include "wire/roombill.h"

#include <QObject>
#include <QString>

class QTimer;

namespace ktv::wire {

class BarLink;

/**
 * The console's side of the talk with the bar, without widgets: it keeps the
 * console's one bar link up from start-up (the hello naming the room goes
 * first on every connection; when the bar is away or says "NWORK" it
 * connects again after a pause that doubles from 1 s to 30 s), holds the
 * notice the bar sent last while it is shown and the room's bill as the bar
 * answered it. Screens render its signals.
 */
class BarTalk : public QObject
{
    Q_OBJECT
public:
    static constexpr int first_pause_ms = 1000;
    static constexpr int longest_pause_ms = 30000;
    /** A connection up this long makes the next pause the first one again. */
    static constexpr int settled_ms = 10000;
    /** An attempt that has not connected by then (the bar's computer does not answer at all) is given up. */
    static constexpr int connect_wait_ms = 5000;
    /** How long the bar may take to answer a bill request. */
    static constexpr int bill_wait_ms = 1500;

    /** The state of the bill the drink menu asked for. */
    enum class BillState {
        None,        ///< not asked
        Waiting,     ///< asked, no answer yet
        Shown,       ///< bill() holds the open room's bill
        Closed,      ///< the room is not open
        NoAnswer,    ///< no link, or the bar did not answer in time
        Unreadable,  ///< the bar could not read the bill
    };

    explicit BarTalk(BarLink *link, QObject *parent = nullptr);
    ~BarTalk() override;

    BarLink &link() const { return *m_link; }

    /**
     * Keeps the link to \a host : \a port up for room \a room (its number as the
     * console writes it, "01"), from now on. An empty host: nothing is started.
     */
    void start(const QString &host, quint16 port, const QString &room);
    bool started() const { return m_started; }
    /** Keeps the link up no longer: no more attempts, the connection closed without a word. */
    void stop();
    /** Connects at once when the link is down (the drink menu opened); the pauses go on otherwise. */
    void connect_now();
    /** The pause before the next attempt (for tests and the status). */
    int next_pause_ms() const { return m_pause_ms; }
    /** True while an attempt waits for its pause to end. */
    bool retry_pending() const;

    /** The notice shown now; empty when none. */
    QString notice() const { return m_notice; }
    /** How long a notice of \a text stays: 5 s, a quarter second more per character, at most 30 s. */
    static int notice_ms(const QString &text);
    /** Takes the notice away before its time. */
    void clear_notice();

    /** Asks the bar for the room's bill; the answer (or its absence) comes as bill_changed. */
    void request_bill();
    BillState bill_state() const { return m_bill_state; }
    const RoomBill &bill() const { return m_bill; }
    /** The lines to show for the bill state: the bill's lines, or a short text. */
    QStringList bill_lines() const;

Q_SIGNALS:
    /** A notice arrived (the text), or the shown one ended (empty). */
    void notice_changed(const QString &text);
    void bill_changed();
    /** The link came up (true) or went down (false). */
    void link_changed(bool up);

private:
    void schedule();
    void attempt();
    void link_went_down();
    void take_note(const QString &text);
    void take_bill(const QByteArray &body);

    BarLink *m_link;
    QTimer *m_retry;
    QTimer *m_settled;
    QTimer *m_connect_wait;
    QTimer *m_notice_timer;
    QTimer *m_bill_timer;
    QString m_host;
    quint16 m_port = 0;
    QString m_room;
    bool m_started = false;
    int m_pause_ms = first_pause_ms;
    QString m_notice;
    BillState m_bill_state = BillState::None;
    RoomBill m_bill;
};

}  // namespace ktv::wire
