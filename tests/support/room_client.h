#pragma once

// A room console's end of the connection to the bar station, for tests.

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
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

}  // namespace ktv::test
