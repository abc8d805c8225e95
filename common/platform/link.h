#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

/**
 * The player link: a small local protocol that carries the console's command
 * words to the video player and the player's reports back.
 *
 * A server (service, topic) is a Unix-domain stream socket named
 * "<service>.<topic>" in the link directory. A client links to an item by
 * sending one line "ADVISE <item>\n"; from then on every change of that
 * item's text value reaches it as one line (GBK bytes, then "\n"). No value is
 * sent at link time. Any number of clients may link; a client that goes away
 * is dropped silently. docs/player-link.md describes it for outside players.
 */
namespace ktv::platform {

/**
 * KTV_LINK_DIR when set; else <runtime dir>/ktv-link-<hash>, with <hash> the
 * first 12 hex digits of SHA-1 of the program folder's absolute path. The
 * folder is created (mode 0700) when missing. Empty when the runtime folder
 * is refused (see runtime_dir()); so is every socket path then.
 */
QString link_dir();

/** Native path of the socket of (\a service, \a topic) in the link directory. */
QString link_socket_path(const QString &service, const QString &topic);

/** The server side: holds item values and sends every change to the clients linked to it. */
class LinkServer : public QObject
{
    Q_OBJECT
public:
    LinkServer(QString service, QString topic, QObject *parent = nullptr);
    ~LinkServer() override;

    /**
     * Starts listening. A socket file left by a server that is gone is
     * replaced; one that still answers is not (false, reason in \a error).
     */
    bool listen(QString *error = nullptr);
    bool listening() const;
    QString socket_path() const;

    /**
     * Sets the item's value and sends it to every client linked to it, even
     * when it did not change. A value holding CR or LF is refused (false).
     */
    bool set_item(const QByteArray &item, const QByteArray &value);
    QByteArray item(const QByteArray &item) const { return m_values.value(item); }
    /** Clients currently linked to \a item. */
    int linked_clients(const QByteArray &item) const;

    /** Longest request line a client may send before it is dropped. */
    static constexpr int max_line = 1024;

Q_SIGNALS:
    /** A client linked to \a item. */
    void advised(const QByteArray &item);

private:
    void accept_clients();
    void read_client(QLocalSocket *socket);
    void drop_client(QLocalSocket *socket);

    QString m_service;
    QString m_topic;
    QLocalServer *m_server = nullptr;
    QHash<QByteArray, QByteArray> m_values;
    struct Client
    {
        QByteArray buffer;
        QList<QByteArray> items;
    };
    QHash<QLocalSocket *, Client> m_clients;
};

/** The client side: links to one item of a server and reports every change. */
class LinkClient : public QObject
{
    Q_OBJECT
public:
    explicit LinkClient(QObject *parent = nullptr);
    ~LinkClient() override;

    /**
     * Connects to (\a service, \a topic) and links to \a item. Waits at most
     * \a timeout_ms for the connection; false when no server answers.
     */
    bool link(const QString &service, const QString &topic, const QByteArray &item,
              int timeout_ms = 1000);
    bool linked() const;
    void unlink();

    /** Longest value line accepted; a longer line is cut off at this length. */
    static constexpr int max_line = 64 * 1024;

Q_SIGNALS:
    /** The linked item has the new text value \a value (GBK bytes). */
    void changed(const QByteArray &value);
    /** The server went away. */
    void disconnected();

private:
    void read_lines();

    QLocalSocket *m_socket = nullptr;
    QByteArray m_buffer;
    bool m_skipping = false;
};

}  // namespace ktv::platform
