#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;

/**
 * The room console's end of the room-to-bar exchange: the replies the station
 * sends, the messages a room sends (waiter call and the four orders) and the
 * one connection a console keeps to the station's port 3128.
 */
namespace ktv::wire {

/** What the station says to a room. Replies are compared in exact case. */
enum class Reply {
    Other,        ///< anything else: ignored
    Enter,        ///< "ENTER": the call was listed
    Answered,     ///< "_WINE": the staff answered a call
    Wait,         ///< "_WAIT": a waiter is on the way
    NotWorking,   ///< "NWORK": the bar stopped serving
};

/** The reply of one message from the station (exact case, the whole message). */
Reply reply_of(QByteArrayView message);

/** The drink menu's message for a reply: "信息发送成功！", "服务员马上为您服务!", "吧台不在服务中"; empty for others. */
QString reply_message(Reply reply);

/**
 * Cuts what the station sends into replies. Each reply is a five-byte word, so
 * a word is taken as soon as its five bytes are there; bytes that begin no word
 * run up to the next word and come out as one message of their own (an
 * unknown one), except a tail that may be the beginning of a word still
 * arriving. Two replies in one read give two messages; one reply split over
 * two reads gives one. Replies are cut out as the bytes arrive, so a read of
 * any length keeps every reply in it; only the unfinished remainder is bounded
 * by the cap.
 */
class ReplySplitter
{
public:
    static constexpr qsizetype default_cap = 1024;

    explicit ReplySplitter(qsizetype cap = default_cap) : m_cap(cap) {}

    /**
     * Appends received bytes and cuts out the messages they complete. False when
     * the unfinished remainder outgrew the cap and its oldest bytes were dropped.
     */
    bool feed(QByteArrayView bytes);
    /** Takes every message whose end is known, in order. */
    QList<QByteArray> take_complete();
    /** Forgets everything: remainder and messages not yet taken. */
    void clear();
    /** Size of the unfinished remainder; never more than the cap. */
    qsizetype buffered() const { return m_buffer.size(); }

private:
    void split();

    QByteArray m_buffer;
    QList<QByteArray> m_complete;
    qsizetype m_cap;
};

/** The catalogue tables a room orders from. */
enum class Category { Wine, Disc, Cafe, Coco };

/** The category of a table name ("wine", "disc", "cafe", "coco", exact case); false when it is none. */
bool category_of_table(const QString &table, Category *category);

/** "WAITE[" + room + "]AA()0". */
QByteArray waiter_call(const QString &room);

/**
 * An order of \a quantity of item \a id: prefix + "[" + room + "]" + code +
 * "(" + id + ")" + quantity, with WINE_/BB, DISC_/CC, CAFE_/EE, COCO_/DD.
 */
QByteArray order_message(Category category, const QString &room, qint64 id, qint64 quantity);

/**
 * The console's connection to the bar station (the socket `Wsock1`). It is
 * opened when the drink menu opens and is not connected, kept across visits,
 * and closed when the station says "NWORK" or a send from the drink menu
 * fails. What arrives is split into replies and reported one by one.
 */
class BarLink : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 station_port = 3128;
    /** The socket states as the console queries them. */
    enum State { Closed = 0, Connecting = 6, Connected = 7 };

    explicit BarLink(QObject *parent = nullptr);
    ~BarLink() override;

    State state() const;
    bool connected() const { return state() == Connected; }

    /**
     * Connected already: nothing happens (true). Otherwise the socket is closed
     * and a connection to \a host : \a port is started; false when it cannot
     * start at once (an empty host).
     */
    bool open(const QString &host, quint16 port = station_port);
    /** Sends one message; false when not connected or the write fails. */
    bool send(QByteArrayView message);
    /** Closes the connection without a word. */
    void close();

    /** The socket, for tests that look at its ports. */
    QTcpSocket *socket() const { return m_socket; }

Q_SIGNALS:
    /** One reply arrived (any kind, "NWORK" included, before the link closes for it). */
    void reply_received(ktv::wire::Reply reply);
    /**
     * The station stopped serving: "CLOSE" was sent, the connection closed and
     * the link is ready to connect again; screens that depend on it close.
     */
    void bar_stopped();
    /** A connection attempt failed later on (refused, no such host); the link is closed again. */
    void connect_failed();

private:
    void read_replies();
    void stop_for_bar();

    QTcpSocket *m_socket;
    ReplySplitter m_splitter;
    bool m_was_up = false;  ///< the current attempt got connected
};

}  // namespace ktv::wire
