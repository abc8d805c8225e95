#pragma once

// A room console's end of the connection to the bar station, for tests.

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTcpSocket>
#include <QTest>

namespace ktv::test {

/**
 * Connects to the station on 127.0.0.1 and gathers every byte the station sends.
 * \a from is the address the room speaks from (any of 127.0.0.0/8 on this computer).
 */
struct Room
{
    QTcpSocket socket;
    QByteArray received;

    explicit Room(quint16 port, const QHostAddress &from = {})
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this]() { received += socket.readAll(); });
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool wait_connected() { return QTest::qWaitFor([this]() { return socket.state() == QAbstractSocket::ConnectedState; }); }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    bool wait_closed()
    {
        return QTest::qWaitFor([this]() { return socket.state() == QAbstractSocket::UnconnectedState; });
    }
};

/** Connections from one address that say nothing and come back as fast as they are closed. */
class Flood
{
public:
    Flood(quint16 port, const QHostAddress &from, int count) : m_port(port), m_from(from)
    {
        for (int k = 0; k < count; ++k)
            open();
    }
    ~Flood()
    {
        m_stopping = true;
        for (QTcpSocket *s : m_sockets) {
            s->disconnect();
            s->abort();
            delete s;
        }
    }
    int reopened() const { return m_reopened; }

private:
    void open()
    {
        auto *s = new QTcpSocket;
        m_sockets.insert(s);
        QObject::connect(s, &QAbstractSocket::stateChanged, s, [this, s](QAbstractSocket::SocketState state) {
            if (state != QAbstractSocket::UnconnectedState || m_stopping)
                return;
            m_sockets.remove(s);
            s->deleteLater();
            ++m_reopened;
            open();
        }, Qt::QueuedConnection);
        s->bind(m_from);
        s->connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port;
    QHostAddress m_from;
    QSet<QTcpSocket *> m_sockets;
    int m_reopened = 0;
    bool m_stopping = false;
};

}  // namespace ktv::test
