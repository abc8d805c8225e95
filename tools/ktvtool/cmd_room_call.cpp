// room-call: speaks to a bar station the way a room console does, for demos and checks.
#include "command.h"

#include "text/gbk.h"
#include "wire/barlink.h"
#include "wire/message.h"
#include "wire/roomserver.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

namespace {

/**
 * Prints what the station sent, one reply a line: the five-character words as they
 * are, a notice as its header, a blank and its text, a bill as its header and the
 * lines of its body indented (texts in UTF-8). True when the not-working reply was
 * among them.
 */
bool print_replies(ktv::wire::ReplySplitter &splitter, const QByteArray &received)
{
    using ktv::wire::Reply;
    bool not_working = false;
    splitter.feed(received);
    for (const QByteArray &message : splitter.take_complete()) {
        const Reply reply = ktv::wire::reply_of(message);
        not_working = not_working || reply == Reply::NotWorking;
        const QByteArray header = message.left(ktv::wire::frame_header_length);
        const QString body = ktv::gbk::to_unicode(ktv::wire::frame_body(message));
        if (reply == Reply::Note) {
            ktv_out(header + ' ' + body.toUtf8() + '\n');
        } else if (reply == Reply::Bill) {
            QByteArray out = header + '\n';
            for (const QString &line : body.split(u'\n', Qt::SkipEmptyParts))
                out += "  " + line.toUtf8() + '\n';
            ktv_out(out);
        } else {
            ktv_out(message + '\n');
        }
    }
    return not_working;
}

/** Reads for up to \a ms; returns false when the station closed the connection. */
bool read_for(QTcpSocket &socket, int ms, ktv::wire::ReplySplitter &pending, bool &not_working, bool stop_at_first = false)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                return false;
            continue;
        }
        not_working = print_replies(pending, socket.readAll()) || not_working;
        std::fflush(stdout);
        if (not_working || (stop_at_first && pending.buffered() == 0))
            return true;
    }
    return true;
}

int room_call(const QStringList &args)
{
    QString host = QStringLiteral("127.0.0.1");
    QHostAddress from;
    int port = ktv::wire::RoomServer::default_port;
    int listen_seconds = 0;
    int wait_ms = 1000;
    QStringList messages;
    auto number = [&](qsizetype &i, int low, int high, int *out) {
        bool ok = false;
        const int v = (i + 1 < args.size()) ? args[++i].toInt(&ok) : 0;
        if (!ok || v < low || v > high)
            return false;
        *out = v;
        return true;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--host")) {
            if (i + 1 >= args.size())
                return ktv_fail(QStringLiteral("room-call: --host needs a name"));
            host = args[++i];
        } else if (a == QLatin1String("--from")) {
            from = QHostAddress(i + 1 < args.size() ? args[++i] : QString());
            if (from.isNull())
                return ktv_fail(QStringLiteral("room-call: --from needs an address of this computer, e.g. 127.0.0.2"));
        } else if (a == QLatin1String("--port")) {
            if (!number(i, 1, 65535, &port))
                return ktv_fail(QStringLiteral("room-call: --port needs a number from 1 to 65535"));
        } else if (a == QLatin1String("--listen")) {
            if (!number(i, 0, 86400, &listen_seconds))
                return ktv_fail(QStringLiteral("room-call: --listen needs a number of seconds"));
        } else if (a == QLatin1String("--wait")) {
            if (!number(i, 0, 60000, &wait_ms))
                return ktv_fail(QStringLiteral("room-call: --wait needs a number of milliseconds"));
        } else if (a.startsWith(QLatin1String("--"))) {
            return ktv_fail(QStringLiteral("room-call: unknown option %1").arg(a));
        } else if (a.isEmpty()) {
            return ktv_fail(QStringLiteral("room-call: an empty message cannot be sent"));
        } else {
            messages << a;
        }
    }
    if (messages.isEmpty() && listen_seconds == 0)
        return ktv_fail(QStringLiteral("room-call: give at least one message, e.g. WAITE[05]AA()0"));
    // Every message in GBK before anything is sent: a character without a GBK
    // form would reach the bar as "?", a different message.
    QList<QByteArray> sends;
    for (const QString &message : messages) {
        QString unmappable;
        const QByteArray bytes = ktv::gbk::from_unicode_exact(message, &unmappable);
        if (bytes.isNull())
            return ktv_fail(QStringLiteral("room-call: the message %1 holds %2, which has no GBK form; nothing sent")
                                .arg(message, unmappable), 1);
        sends.append(bytes);
    }

    QTcpSocket socket;
    if (!from.isNull() && !socket.bind(from))
        return ktv_fail(QStringLiteral("room-call: cannot speak from %1: %2").arg(from.toString(), socket.errorString()), 1);
    socket.connectToHost(host, quint16(port));
    if (!socket.waitForConnected(3000))
        return ktv_fail(QStringLiteral("room-call: cannot reach %1:%2: %3").arg(host).arg(port).arg(socket.errorString()), 1);

    ktv::wire::ReplySplitter pending;
    bool not_working = false;
    bool open = read_for(socket, 50, pending, not_working);  // a stopped station says "NWORK" at once
    for (const QByteArray &bytes : sends) {
        if (!open || not_working)
            break;
        // One message per send, and its reply before the next, as a room console does.
        socket.write(bytes);
        socket.flush();
        if (ktv::wire::command_at(bytes) == ktv::wire::Command::Close) {
            socket.waitForBytesWritten(1000);
            open = false;
            break;
        }
        open = read_for(socket, wait_ms, pending, not_working, true);
    }
    if (open && !not_working && listen_seconds > 0)
        open = read_for(socket, listen_seconds * 1000, pending, not_working);
    if (not_working && socket.state() == QAbstractSocket::ConnectedState) {
        socket.write(ktv::wire::close_command);
        socket.waitForBytesWritten(1000);
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return 0;
}

const KtvCommand command("room-call", "[--host H] [--port P] [--from ADDRESS] [--wait MS] [--listen SECONDS] MESSAGE... (e.g. WAITE[05]AA()0)",
                         room_call);

}  // namespace
