/*
 * Sends waiter calls and orders over the room's bar link, opening the link when needed and holding
 * one message in m_pending until the socket connects. Every outcome goes through set_answer, which
 * stops the wait timer and bumps m_serial: a station reply, a failed connect or send, or the
 * answer_wait_ms timeout.
 */
#include "web/phonebar.h"

#include "room/consolesettings.h"
#include "room/room.h"

#include <QTcpSocket>
#include <QTimer>

namespace ktv::desk {

namespace {
const QString not_reached = QStringLiteral("未连上吧台服务器");
}

PhoneBar::PhoneBar(Room &room, QObject *parent) : QObject(parent), m_room(room), m_wait(new QTimer(this))
{
    m_wait->setSingleShot(true);
    m_wait->setInterval(answer_wait_ms);
    // With no answer within answer_wait_ms, any message still waiting is dropped and the page is
    // told that none came.
    connect(m_wait, &QTimer::timeout, this, [this] {
        m_pending.clear();
        set_answer(QStringLiteral("吧台没有回答，请稍后再试"));
    });
    wire::BarLink &link = m_room.bar_link();
    connect(&link, &wire::BarLink::reply_received, this, [this](wire::Reply reply) {
        const QString text = wire::reply_message(reply);
        // Replies without a message text leave the latest answer as it was.
        if (!text.isEmpty())
            set_answer(text);
    });
    connect(&link, &wire::BarLink::connect_failed, this, [this] {
        // Connection events are ignored when no message is waiting.
        if (m_pending.isEmpty())
            return;
        m_pending.clear();
        set_answer(not_reached);
    });
    connect(link.socket(), &QTcpSocket::connected, this, [this] {
        if (m_pending.isEmpty())
            return;
        const QByteArray message = m_pending;
        m_pending.clear();
        send_now(message);
    });
}

void PhoneBar::send(const QByteArray &message)
{
    // The serial counts the send as well as the answer: one send and its answer move it from 0 to
    // 2.
    ++m_serial;
    m_wait->start();
    wire::BarLink &link = m_room.bar_link();
    if (link.connected()) {
        send_now(message);
        return;
    }
    // Only the latest message waits; a second send before the link connects replaces the first.
    m_pending = message;
    if (link.state() == wire::BarLink::Connecting)
        return;  // the attempt under way carries it
    if (!link.open(read_setting(settings::bar_address), m_port)) {
        m_pending.clear();
        set_answer(not_reached);
    }
}

void PhoneBar::send_now(const QByteArray &message)
{
    if (!m_room.bar_link().send(message)) {
        // After a failed send the link is closed, so the next send opens it again.
        m_room.bar_link().close();  // as the drink menu does when a send fails
        set_answer(QStringLiteral("没接通吧台服务"));
    }
}

void PhoneBar::set_answer(const QString &text)
{
    // Stopping the wait here means a late timeout cannot overwrite an answer that came in time.
    m_wait->stop();
    m_answer = text;
    ++m_serial;
    Q_EMIT answered(text);
}

}  // namespace ktv::desk
