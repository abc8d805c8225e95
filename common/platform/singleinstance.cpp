/*
 * Keeps one running copy per name through an exclusive flock on a lock file in the runtime folder,
 * plus a local socket beside it. acquire() takes the lock without waiting and then listens on the
 * socket. A later start that cannot acquire calls ask_holder_to_raise(), which sends "RAISE", and
 * the holder emits raise_requested(). The destructor releases the lock.
 */
#include "platform/singleinstance.h"

#include "platform/paths.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ktv::platform {
namespace {

/** Any text may name an instance; only safe characters reach the file name. */
QString file_safe(const QString &name)
{
    QString out;
    for (QChar c : name) {
        // Every other character becomes % and four hex digits, so "a b" gives "a%0020b" and
        // distinct names stay distinct.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'_' || c == u'-')
            out.append(c);
        else
            out.append(QStringLiteral("%%%1").arg(c.unicode(), 4, 16, QChar(u'0')));
    }
    return out.isEmpty() ? QStringLiteral("%") : out;
}

}  // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent), m_name(file_safe(name))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock_fd >= 0) {
        ::flock(m_lock_fd, LOCK_UN);
        ::close(m_lock_fd);
    }
}

bool SingleInstance::acquire()
{
    // A second call after success keeps the lock and returns true.
    if (m_held)
        return true;
    m_error.clear();
    const QString dir = runtime_dir(&m_error);
    if (dir.isEmpty())
        return false;
    m_lock_path = dir + u'/' + m_name + QStringLiteral(".lock");
    const QByteArray path = QFile::encodeName(m_lock_path);
    // O_NOFOLLOW refuses a link under the lock name, and the descriptor stays open because the
    // flock lasts only while it is open.
    m_lock_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock_fd < 0) {
        m_error = QStringLiteral("cannot open the lock file %1: %2").arg(m_lock_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::flock(m_lock_fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(m_lock_fd);
        m_lock_fd = -1;
        // EWOULDBLOCK means another copy holds the lock; error() stays empty so callers can tell
        // this from a real failure.
        if (err != EWOULDBLOCK)
            m_error = QStringLiteral("cannot lock %1: %2").arg(m_lock_path, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    m_held = true;

    const QString socket_path = dir + u'/' + m_name + QStringLiteral(".sock");
    // Only the lock holder gets here, so a socket file found here belongs to a copy no longer
    // running and is removed before listening.
    QLocalServer::removeServer(socket_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen does not undo the acquire: the name stays held, but raise requests go
    // unanswered.
    if (m_server->listen(socket_path)) {
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *s = m_server->nextPendingConnection()) {
                connect(s, &QLocalSocket::readyRead, this, [this, s] {
                    if (s->readAll().contains("RAISE"))
                        Q_EMIT raise_requested();
                    s->disconnectFromServer();
                });
                // Each connection deletes itself once it disconnects.
                connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    return true;
}

bool SingleInstance::ask_holder_to_raise(int timeout_ms)
{
    const QString dir = runtime_dir();
    if (dir.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(dir + u'/' + m_name + QStringLiteral(".sock"));
    if (!socket.waitForConnected(timeout_ms))
        return false;
    socket.write("RAISE\n");
    const bool ok = socket.waitForBytesWritten(timeout_ms);
    socket.disconnectFromServer();
    return ok;
}

}  // namespace ktv::platform
