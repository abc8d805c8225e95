#pragma once

#include "wire/barlink.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

namespace ktv::desk {

class Room;

/**
 * The phone page's way to the bar: the room's bar link (Room::bar_link(),
 * the drink menu's socket), opened when it is not connected, carrying the
 * same wire messages the drink menu sends (wire::waiter_call,
 * wire::order_message). What the station answers, or why nothing went, is
 * kept as the latest answer, numbered, for every open page to show.
 */
class PhoneBar : public QObject
{
    Q_OBJECT
public:
    /** How long an answer is waited for before the page is told none came. */
    static constexpr int answer_wait_ms = 5000;

    explicit PhoneBar(Room &room, QObject *parent = nullptr);

    /** The station's port (the bar's 3128; tests give their station's). */
    void set_port(quint16 port) { m_port = port; }

    /** Sends \a message (a waiter call or an order); the answer comes later (answer()). */
    void send(const QByteArray &message);

    /** The latest answer: "信息发送成功！", "吧台不在服务中", "未连上吧台服务器", …; "" before the first. */
    const QString &answer() const { return m_answer; }
    /** Counts sends and answers, so a page sees a new answer even when its text repeats. */
    int serial() const { return m_serial; }

Q_SIGNALS:
    void answered(const QString &text);

private:
    void set_answer(const QString &text);
    void send_now(const QByteArray &message);

    Room &m_room;
    quint16 m_port = wire::BarLink::station_port;
    QByteArray m_pending;  ///< waits for the connection the send opened
    QString m_answer;
    int m_serial = 0;
    QTimer *m_wait;
};

}  // namespace ktv::desk
