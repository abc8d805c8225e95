/*
 * Implements both ends of the player link over local sockets. LinkServer keeps the latest value of
 * each item and, for each connected socket, a read buffer and the items it advised. read_client
 * turns complete request lines into links, and set_item writes the value line to each linked
 * socket, dropping those that fail. LinkClient sends its ADVISE line once on link() and turns each
 * line it receives into changed(). Both sides accept CRLF endings and bound how much of an
 * unfinished line they buffer.
 */
#include "platform/link.h"

#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace ktv::platform {

QString link_dir()
{
    QString dir = qEnvironmentVariable("KTV_LINK_DIR");
    if (dir.isEmpty()) {
        const QString runtime = runtime_dir();
        if (runtime.isEmpty())
            return QString();  // refused: no socket goes into a folder others control
        const QByteArray folder = QFileInfo(program_dir()).absoluteFilePath().toUtf8();
        // The hash gives each program folder its own link folder, so two installs run by one user
        // do not share socket names.
        const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex();
        dir = runtime + QStringLiteral("/ktv-link-") + QString::fromLatin1(hash.left(12));
    }
    if (!QFileInfo::exists(dir)) {
        // Permissions are set only on creation; a folder already there, including one that
        // KTV_LINK_DIR names, keeps its mode.
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir;
}

QString link_socket_path(const QString &service, const QString &topic)
{
    const QString dir = link_dir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + service + QLatin1Char('.') + topic;
}

LinkServer::LinkServer(QString service, QString topic, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_topic(std::move(topic))
{
}

LinkServer::~LinkServer()
{
    if (m_server)
        m_server->close();
}

bool LinkServer::listen(QString *error)
{
    const QString path = link_socket_path(m_service, m_topic);
    if (path.isEmpty()) {
        QString why;
        runtime_dir(&why);
        if (error)
            *error = why;
        return false;
    }
    // A socket that answers within 200 ms means a live server; one that does not is taken as left
    // over and removed, so listen() can bind the name.
    if (QFileInfo::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            probe.disconnectFromServer();
            if (error)
                *error = QStringLiteral("another program already serves %1").arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    delete m_server;
    m_server = new QLocalServer(this);
    // UserAccessOption limits connections to this user's processes.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        if (error)
            *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &LinkServer::accept_clients);
    return true;
}

bool LinkServer::listening() const
{
    return m_server && m_server->isListening();
}

QString LinkServer::socket_path() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void LinkServer::accept_clients()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_clients.insert(socket, Client{});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read_client(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop_client(socket); });
    }
}

void LinkServer::read_client(QLocalSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    // Data is appended and only whole lines are taken; a partial line waits in the buffer for the
    // next readyRead.
    it->buffer += socket->readAll();
    qsizetype eol;
    while ((eol = it->buffer.indexOf('\n')) >= 0) {
        QByteArray line = it->buffer.left(eol);
        it->buffer.remove(0, eol + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("ADVISE ")) {
            const QByteArray name = line.mid(7).trimmed();
            // A repeated ADVISE for an item already linked is ignored, so advised() fires once per
            // client and item.
            if (!name.isEmpty() && !it->items.contains(name)) {
                it->items.append(name);
                Q_EMIT advised(name);
                it = m_clients.find(socket);  // a slot may have changed the table
                if (it == m_clients.end())
                    return;
            }
        }
        // Any other line is not part of the protocol and is ignored.
    }
    // Checked after the complete lines are taken out, so only an unfinished request longer than
    // 1024 bytes drops the client.
    if (it->buffer.size() > max_line)
        drop_client(socket);
}

void LinkServer::drop_client(QLocalSocket *socket)
{
    if (!m_clients.remove(socket))
        return;
    // deleteLater, not delete, since this runs from the socket's own readyRead or disconnected
    // signal.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

bool LinkServer::set_item(const QByteArray &name, const QByteArray &value)
{
    if (value.contains('\r') || value.contains('\n'))
        return false;
    m_values.insert(name, value);
    const QByteArray line = value + '\n';
    // Failing sockets are gathered and dropped after the loop, because removing from m_clients
    // while iterating it would break the iterator.
    QList<QLocalSocket *> gone;
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (!it->items.contains(name))
            continue;
        QLocalSocket *socket = it.key();
        if (socket->state() != QLocalSocket::ConnectedState || socket->write(line) < 0)
            gone.append(socket);
        else
            socket->flush();
    }
    for (QLocalSocket *socket : gone)
        drop_client(socket);
    return true;
}

int LinkServer::linked_clients(const QByteArray &name) const
{
    int n = 0;
    // Counts clients, not ADVISE lines; read_client never stores an item twice for one client.
    for (const Client &client : m_clients)
        n += client.items.contains(name) ? 1 : 0;
    return n;
}

LinkClient::LinkClient(QObject *parent) : QObject(parent) {}

LinkClient::~LinkClient()
{
    unlink();
}

bool LinkClient::link(const QString &service, const QString &topic, const QByteArray &item,
                      int timeout_ms)
{
    unlink();
    if (item.isEmpty() || item.contains('\n') || item.contains('\r'))
        return false;
    m_socket = new QLocalSocket(this);
    m_socket->connectToServer(link_socket_path(service, topic));
    if (!m_socket->waitForConnected(timeout_ms)) {
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    connect(m_socket, &QLocalSocket::readyRead, this, &LinkClient::read_lines);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] { Q_EMIT disconnected(); });
    // No value comes back at link time; the first changed() arrives with the server's next
    // set_item for this item.
    m_socket->write("ADVISE " + item + '\n');
    m_socket->flush();
    return true;
}

bool LinkClient::linked() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void LinkClient::unlink()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    m_buffer.clear();
    m_skipping = false;
}

void LinkClient::read_lines()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    qsizetype eol;
    while ((eol = m_buffer.indexOf('\n')) >= 0) {
        QByteArray line = m_buffer.left(eol);
        m_buffer.remove(0, eol + 1);
        if (m_skipping) {  // the rest of an over-long line
            m_skipping = false;
            continue;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        Q_EMIT changed(line);
        if (!m_socket)  // a slot unlinked us
            return;
    }
    // When more than 64 KiB arrives without a newline, its first max_line bytes are reported once,
    // the buffer is emptied, and m_skipping drops what follows until a newline ends that line.
    if (m_buffer.size() > max_line) {
        if (!m_skipping)
            Q_EMIT changed(m_buffer.left(max_line));
        m_buffer.clear();
        m_skipping = true;
    }
}

}  // namespace ktv::platform
