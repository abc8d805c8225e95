#pragma once

#include "wire/call.h"
#include "wire/message.h"
#include "wire/roombill.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace ktv::wire {

/**
 * What the room server asks of the station that hosts it: the serving switch,
 * the room count and board, the rooms' addresses, the alert sounds, the
 * pending list and the status line. The bar station's main window implements
 * it; tests implement it with plain members.
 */
class RoomHandler
{
public:
    virtual ~RoomHandler() = default;

    /** True while the station serves; read on every connection request and data arrival. */
    virtual bool serving() const = 0;
    /** The number of rooms N, read again whenever it matters. */
    virtual int room_count() const = 0;
    /** True while the room is open (its board cell is red). */
    virtual bool room_open(int room) const = 0;
    /**
     * The address the room's computer has ("" or "127.0.0.1" when any address
     * will do); nullopt when it has never been known (the rooms table could not
     * be read since the start): the room is then heard like a room without a
     * fixed address, under the binding of its opening.
     * Asked for every message, so it must answer without waiting.
     */
    virtual std::optional<QString> room_address(int room) = 0;
    /**
     * Empty while the rooms table was read last time it was looked at; else the
     * text the status line shows with every message heard on what is known.
     * Asked after room_address().
     */
    virtual QString address_table_problem() const { return {}; }
    /** Native path of the alert sound for a call of kind \a command. */
    virtual QString alert_sound(Command command) const = 0;
    /**
     * A call arrived: it goes to the end of the pending list. False when the
     * station does not list it (it says why on its status line); the room then
     * hears nothing and no alert sounds.
     */
    virtual bool call_arrived(const Call &call) = 0;
    /** Writes \a text to the station's status line. */
    virtual void show_status(const QString &text) = 0;
    /**
     * The bill a room asked for with "BILLQ": what the close-room panel would
     * show now, or the closed state. By default: closed, or unreadable while open.
     */
    virtual RoomBill room_bill(int room)
    {
        RoomBill bill;
        bill.room = room;
        bill.state = room_open(room) ? RoomBill::State::Unreadable : RoomBill::State::Closed;
        return bill;
    }
};

/**
 * The station's side of the room-to-bar exchange: a listener (port 3128 by
 * default) and slots 1..N, one accepted connection each. A room takes the
 * lowest free slot; calls are listed as "kind|slot|payload" entries with an
 * alert sound and acknowledged with "ENTER"; while the station is stopped,
 * new connections get "NWORK" and are closed, and arriving data waits unread.
 *
 * A slot is freed when the station closes it ("CLOSE", stopping) and when the
 * peer goes away (closed end, or dead past the TCP keep-alive limit), so
 * reconnecting rooms never run out of slots. A connection speaks for the first
 * room it names; later messages naming another room are refused, and a room
 * with a fixed address in the rooms table is heard only from that address.
 *
 * Who may speak for an open room: when room N opens (room_opened()), it is
 * bound to the address of the connection then speaking for it, or else to the
 * first address that names it afterwards; until it closes (room_closed(), or
 * the handler says it is no longer open) a message naming N from any other
 * address is refused and shown once on the status line, and never reaches the
 * handler. A console that connects again from the bound address takes the room
 * over; answers go to the room's current connection, whichever slot it holds.
 * A closed room is heard from any address (waiter calls, the hello).
 *
 * Silent connections cannot lock rooms out. A connection that has named no room
 * within idle_grace() gives its slot up to a newcomer when no slot is free. A
 * newcomer that finds no free slot is held for idle_grace(): once its first
 * valid message names a room it takes that room's own older connection's slot
 * (a room that connects again replaces its stale connection), else a free or
 * silent one; held past that, it is closed. A room that connects again while
 * slots are free takes one, and its older connection is closed once the new
 * one names the room.
 *
 * A flood of silent connections cannot keep a room's own console out either:
 * a newcomer from a known address (bound to an open room, or fixed in the rooms
 * table) takes at once the slot of a connection from an unknown address that
 * has named no room, or the place of an unknown newcomer held, and connections
 * from known addresses never give their slots up to unknown newcomers.
 */
class RoomServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 default_port = 3128;
    /** How long a connection must stay quiet before a message whose end is open is taken. */
    static constexpr int quiet_ms = 40;
    /** How long the rest of a message that surely lacks its end may take to arrive. */
    static constexpr int incomplete_ms = 2000;
    /** The most bytes of one connection handled in one pass of the event loop (about 25 messages). */
    static constexpr qint64 read_share = 512;
    /** How long a connection may stay without naming its room before it may lose its slot. */
    static constexpr int default_idle_grace_ms = 5000;
    /** Newcomers held at most at once while every slot is taken; more are refused at once. */
    static constexpr int max_held = 16;
    /** Connection attempts the kernel keeps waiting for accept (Qt's default is 50). */
    static constexpr int listen_backlog = 1024;

    RoomServer(RoomHandler *handler, int slot_count, QObject *parent = nullptr);
    ~RoomServer() override;

    /** Starts listening; false with error_string() when the port cannot be had. */
    bool listen(const QHostAddress &address = QHostAddress::Any, quint16 port = default_port);
    QString error_string() const;
    /** The port listened on (useful with port 0). */
    quint16 port() const;

    int slot_count() const { return int(m_slots.size()); }
    /** True when slot \a slot (1..N) holds a connection. */
    bool connected(int slot) const;
    /** The room the connection in \a slot speaks for; -1 when it has named none. */
    int bound_room(int slot) const;
    /** Remote port of the connection in \a slot; 0 when the slot is free. */
    quint16 remote_port(int slot) const;
    /** The Understands flags the hello of the connection in \a slot announced; 0 without a hello. */
    int understands(int slot) const;
    /**
     * The slot of the connection that speaks for \a room now and announced every
     * flag of \a understands in its hello (the newest such); 0 when none.
     */
    int announcing_slot(int room, int understands) const;
    /** Sends notice \a text to \a room's console; false when no connection of it announced notices. */
    bool send_note(int room, const QString &text);

    int idle_grace() const { return m_idle_grace_ms; }
    void set_idle_grace(int ms) { m_idle_grace_ms = ms; }
    /** Newcomers held now because every slot was taken. */
    int held_count() const { return int(m_held.size()); }

    /** Sends \a text on \a slot; false when the slot is not connected or the write fails. */
    bool send(int slot, QByteArrayView text);
    /**
     * The slot of the room's current connection (the one that named the room
     * last and holds its slot still); 0 when the room has none.
     */
    int current_slot(int room) const;
    /** True while \a room has a current connection that can hear an answer. */
    bool can_answer(int room) const;
    /**
     * Sends the answer "_WINE" for a call of \a room on the room's current
     * connection (whichever slot the call arrived on); false when it has none.
     */
    bool answer(int room);

    /** Room \a room was opened: it is bound to the address of its current connection, if any. */
    void room_opened(int room);
    /** Room \a room was closed: its binding ends. */
    void room_closed(int room);
    /** The address \a room is bound to; null when it is bound to none. */
    QHostAddress bound_address(int room) const;

    /** Tells every connected room "NWORK" and closes its slot. */
    void stop_all();
    /** Serving again: handles the data that waited unread while stopped. */
    void resume();
    /** Closes every slot without a word (the program ends). */
    void release_all();

Q_SIGNALS:
    /** A connection was accepted on \a slot while serving. */
    void slot_taken(int slot);
    /** \a slot became free again. */
    void slot_freed(int slot);
    /** \a room's bill request was answered with the bill body \a body. */
    void bill_sent(int room, const QByteArray &body);

private:
    struct Slot
    {
        QTcpSocket *socket = nullptr;
        MessageSplitter splitter;
        QTimer *quiet = nullptr;
        int room = -1;
        int understands = 0;  ///< what the connection's hello announced
        QElapsedTimer since;  ///< started when the connection took the slot
    };

    void accept_pending();
    /**
     * A slot for a newcomer when none is free: the oldest connection from an
     * unknown address silent past the grace; for a newcomer from a known
     * address (\a known) any unknown one that has named no room, else a known
     * one silent past the grace; 0 when none. \a known_list: known_addresses().
     */
    int silent_slot(bool known, const QList<QHostAddress> &known_list) const;
    /** The known addresses: bound to an open room, or fixed for a room in the rooms table. */
    QList<QHostAddress> known_addresses() const;
    static bool among(const QList<QHostAddress> &addresses, const QHostAddress &peer);
    /** Why a message naming \a room from \a peer is refused ("" when shown already); nullopt when it is heard. */
    std::optional<QString> refusal(const QHostAddress &peer, int room);
    /** The message was heard: binds an open room that is not bound yet to \a peer. */
    void note_speaker(const QHostAddress &peer, int room);
    void hold(QTcpSocket *socket);
    void release_held(QTcpSocket *socket);
    /** Gives a held newcomer a slot once its first message names a room; closes it when it cannot have one. */
    void place_held(QTcpSocket *socket);
    /** Closes every other slot that speaks for \a room: the room connected again. */
    void close_stale(int slot, int room);
    void attach(int slot, QTcpSocket *socket);
    void close_slot(int slot);
    void peer_gone(int slot, QTcpSocket *socket);
    enum class ReadAmount { Share, All };
    /** Handles the complete messages of what \a slot has received: a share of it, or all of it. */
    void read_slot(int slot, ReadAmount amount = ReadAmount::Share);
    void take_rest(int slot);
    /** Handles one message; false when the slot was closed by it. */
    bool handle(int slot, const QByteArray &raw);
    void drop(int slot);
    Slot *slot_at(int slot);
    const Slot *slot_at(int slot) const;

    RoomHandler *m_handler;
    QTcpServer *m_server;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<QTcpSocket *> m_held;
    /** Open rooms and the address each is bound to. */
    std::map<int, QHostAddress> m_bound;
    /** The rooms and addresses whose refusal was shown while the binding holds. */
    std::set<std::pair<int, QString>> m_refusals_shown;
    int m_idle_grace_ms = default_idle_grace_ms;
};

/** True when \a configured restricts a room to one address ("" and "127.0.0.1" do not). */
bool address_restricts(const QString &configured);
/** True when \a peer is the address written in \a configured (IPv4-mapped forms compare equal). */
bool same_address(const QHostAddress &peer, const QString &configured);
/** \a peer as the status line shows it: an IPv4-mapped address in its IPv4 form. */
QString address_text(const QHostAddress &peer);

}  // namespace ktv::wire
