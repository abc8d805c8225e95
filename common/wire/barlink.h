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
    Note,         ///< "NOTE_" frame: a notice from the bar
    Bill,         ///< "BILL_" frame: the room's bill
};

/** The header of a length-stated frame: the five-byte word and four decimal digits. */
inline constexpr qsizetype frame_header_length = 9;
/** The longest notice text in bytes (GBK). */
inline constexpr qsizetype max_note_bytes = 1000;
/** The longest bill body in bytes. */
inline constexpr qsizetype max_bill_bytes = 9999;
/** The longest frame the station sends. */
inline constexpr qsizetype max_frame_length = frame_header_length + max_bill_bytes;

/**
 * The frame "NOTE_" + four digits + text of a notice (GBK); the text is cut at
 * a character boundary to max_note_bytes. Empty when the text is empty.
 */
QByteArray note_frame(const QString &text);
/** The frame "BILL_" + four digits + \a body; empty when the body is longer than max_bill_bytes. */
QByteArray bill_frame(QByteArrayView body);
/** The text of a frame (what follows its header); empty for anything that is no frame. */
QByteArray frame_body(QByteArrayView message);

/** The reply of one message from the station (exact case, the whole message; a frame with its stated length). */
Reply reply_of(QByteArrayView message);

/** The drink menu's message for a reply: "信息发送成功！", "服务员马上为您服务!", "吧台不在服务中"; empty for others. */
QString reply_message(Reply reply);

/**
 * Cuts what the station sends into replies. Each reply is a five-byte word, so
 * a word is taken as soon as its five bytes are there; a frame ("NOTE_",
 * "BILL_") once its header and the length it states have arrived, whatever
 * its text holds (a bad length field makes its word junk); bytes that begin no word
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
    /** Room for the longest frame: only an unfinished frame (or the start of a word) waits. */
    static constexpr qsizetype default_cap = max_frame_length;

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
 * The console's connection to the bar station (the socket `Wsock1`). The
 * console's BarTalk opens it at start-up and again after it went away; the
 * drink menu opens it too when it finds it down. It is closed when the
 * station says "NWORK" or a send from the drink menu fails. Every new
 * connection sends the hello first; what arrives is split into replies and
 * frames and reported one by one.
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
    /** What every new connection sends first (the hello); empty: nothing. */
    void set_hello(const QByteArray &hello) { m_hello = hello; }
    QByteArray hello() const { return m_hello; }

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
    /** The connection is up (the hello, when set, went first). */
    void link_up();
    /** A connection that was up went away (closed by either end, or NWORK). */
    void link_down();
    /** A notice arrived (text decoded from GBK). */
    void note_received(const QString &text);
    /** A bill arrived: the body as sent (see parse_bill_body()). */
    void bill_received(const QByteArray &body);

private:
    void read_replies();
    void stop_for_bar();

    QTcpSocket *m_socket;
    ReplySplitter m_splitter;
    bool m_was_up = false;  ///< the current attempt got connected
    bool m_up = false;      ///< link_up was reported and link_down not yet
    QByteArray m_hello;
};

}  // namespace ktv::wire
