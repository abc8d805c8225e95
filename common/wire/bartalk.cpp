/*
 * Keeps the console's one BarLink connected and tracks what the bar sends back. attempt() opens
 * the link and arms a connect watchdog. A failed attempt, an expired watchdog or a dropped link
 * all go through schedule(), which arms the single-shot retry timer with the current pause and
 * doubles it up to 30 s. A connection that stays up for settled_ms puts the pause back to one
 * second. The object also shows the latest notice for a time based on its length, and follows one
 * bill request from Waiting to an answer, a timeout or a lost link. Nothing is attempted until
 * start() has been called, and stop() ends all attempts.
 */
#include "wire/bartalk.h"

#include "wire/barlink.h"
#include "wire/message.h"

#include <QTimer>

namespace ktv::wire {

BarTalk::BarTalk(BarLink *link, QObject *parent)
    : QObject(parent), m_link(link), m_retry(new QTimer(this)), m_settled(new QTimer(this)),
      m_connect_wait(new QTimer(this)), m_notice_timer(new QTimer(this)), m_bill_timer(new QTimer(this))
{
    m_retry->setSingleShot(true);
    m_settled->setSingleShot(true);
    m_settled->setInterval(settled_ms);
    m_connect_wait->setSingleShot(true);
    m_connect_wait->setInterval(connect_wait_ms);
    connect(m_connect_wait, &QTimer::timeout, this, [this] {
        // The watchdog acts only on an attempt that is still pending; once the link is up, link_up
        // has already stopped it.
        if (m_link->state() != BarLink::Connecting)
            return;
        m_link->close();
        schedule();
    });
    m_notice_timer->setSingleShot(true);
    m_bill_timer->setSingleShot(true);
    m_bill_timer->setInterval(bill_wait_ms);
    connect(m_retry, &QTimer::timeout, this, &BarTalk::attempt);
    // Runs only after a connection has lasted settled_ms, because schedule() stops this timer, so
    // a link that keeps dropping quickly keeps its doubled pause.
    connect(m_settled, &QTimer::timeout, this, [this] { m_pause_ms = first_pause_ms; });
    connect(m_notice_timer, &QTimer::timeout, this, &BarTalk::clear_notice);
    connect(m_bill_timer, &QTimer::timeout, this, [this] {
        if (m_bill_state != BillState::Waiting)
            return;
        m_bill_state = BillState::NoAnswer;
        Q_EMIT bill_changed();
    });
    connect(m_link, &BarLink::link_up, this, [this] {
        m_retry->stop();
        m_connect_wait->stop();
        m_settled->start();
        Q_EMIT link_changed(true);
    });
    connect(m_link, &BarLink::link_down, this, &BarTalk::link_went_down);
    connect(m_link, &BarLink::connect_failed, this, [this] {
        m_connect_wait->stop();
        schedule();
    });
    connect(m_link, &BarLink::note_received, this, &BarTalk::take_note);
    connect(m_link, &BarLink::bill_received, this, &BarTalk::take_bill);
}

BarTalk::~BarTalk() = default;

void BarTalk::start(const QString &host, quint16 port, const QString &room)
{
    // An empty host changes nothing, so an earlier start() stays in effect.
    if (host.trimmed().isEmpty())
        return;
    m_host = host;
    m_port = port;
    m_room = room;
    m_started = true;
    m_link->set_hello(hello_message(room));
    m_pause_ms = first_pause_ms;
    attempt();
}

void BarTalk::stop()
{
    m_started = false;
    m_retry->stop();
    m_settled->stop();
    m_connect_wait->stop();
    m_link->close();
}

void BarTalk::connect_now()
{
    // The retry timer is stopped so that a pending pause does not fire a second attempt.
    if (!m_started || m_link->state() != BarLink::Closed)
        return;
    m_retry->stop();
    attempt();
}

bool BarTalk::retry_pending() const
{
    return m_retry->isActive();
}

void BarTalk::attempt()
{
    if (!m_started || m_link->state() != BarLink::Closed)
        return;  // one link only: an attempt or a connection is there already
    // The watchdog is armed only for a started connection; a failure to start goes straight to the
    // backoff.
    if (m_link->open(m_host, m_port))
        m_connect_wait->start();
    else
        schedule();
}

void BarTalk::schedule()
{
    if (!m_started)
        return;
    m_settled->stop();
    // A retry that is already pending is left alone, so connect_failed and link_down for the same
    // loss double the pause only once. Example: 1000 → retry after 1 s, next 2000; … 16000 → retry
    // after 16 s, next min(30000, 32000) = 30000.
    if (!m_retry->isActive()) {
        m_retry->start(m_pause_ms);
        m_pause_ms = qMin(longest_pause_ms, m_pause_ms * 2);
    }
}

void BarTalk::link_went_down()
{
    Q_EMIT link_changed(false);
    // A request still waiting can no longer be answered on the dead connection, so it becomes
    // NoAnswer at once instead of waiting for the bill timer.
    if (m_bill_state == BillState::Waiting) {
        m_bill_timer->stop();
        m_bill_state = BillState::NoAnswer;
        Q_EMIT bill_changed();
    }
    schedule();
}

int BarTalk::notice_ms(const QString &text)
{
    // The length is capped at 1000 before multiplying, so the int stays small. Example: 10
    // characters gives 5000 + 2500 = 7500 ms; 100 characters gives 30000 ms, the cap.
    return qMin(30000, 5000 + 250 * int(qMin<qsizetype>(text.size(), 1000)));
}

void BarTalk::take_note(const QString &text)
{
    m_notice = text;
    m_notice_timer->start(notice_ms(text));
    Q_EMIT notice_changed(m_notice);
}

void BarTalk::clear_notice()
{
    m_notice_timer->stop();
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    Q_EMIT notice_changed(QString());
}

void BarTalk::request_bill()
{
    // The previous bill is dropped first, so a failed request never leaves an old bill on show; on
    // failure it also tries to bring the link back.
    m_bill = RoomBill();
    if (!m_link->connected() || !m_link->send(bill_request(m_room))) {
        m_bill_state = BillState::NoAnswer;
        Q_EMIT bill_changed();
        connect_now();
        return;
    }
    m_bill_state = BillState::Waiting;
    m_bill_timer->start();
    Q_EMIT bill_changed();
}

void BarTalk::take_bill(const QByteArray &body)
{
    if (m_bill_state != BillState::Waiting)
        return;  // a late answer after the text said there was none
    // The timer is stopped only after the bill has been parsed, and before the new state is
    // reported.
    const std::optional<RoomBill> bill = parse_bill_body(body);
    m_bill_timer->stop();
    if (!bill) {
        m_bill_state = BillState::Unreadable;
    } else {
        m_bill = *bill;
        switch (bill->state) {
        case RoomBill::State::Open: m_bill_state = BillState::Shown; break;
        case RoomBill::State::Closed: m_bill_state = BillState::Closed; break;
        case RoomBill::State::Unreadable: m_bill_state = BillState::Unreadable; break;
        }
    }
    Q_EMIT bill_changed();
}

QStringList BarTalk::bill_lines() const
{
    switch (m_bill_state) {
    case BillState::None: return {};
    case BillState::Waiting: return {QStringLiteral(u"正在向吧台查询……")};
    case BillState::Shown: return room_bill_lines(m_bill);
    case BillState::Closed: return {QStringLiteral(u"包房尚未开房，没有消费记录")};
    case BillState::NoAnswer: return {QStringLiteral(u"吧台没有回答，请稍后再试")};
    case BillState::Unreadable: return {QStringLiteral(u"吧台暂时无法读取账单")};
    }
    return {};
}

}  // namespace ktv::wire
