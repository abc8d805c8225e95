/*
 * Serves the room consoles over TCP. Each accepted connection goes into one of a fixed number of
 * slots, numbered from 1, which keeps its socket, a MessageSplitter, the room it named and a quiet
 * timer. Bytes go from readyRead through read_slot and the splitter to handle, which checks room
 * and address before passing calls, hellos and bill requests to the RoomHandler. While a room is
 * open, m_bound holds the address its console spoke from, and refusal rejects other addresses. A
 * connection that finds no slot waits in m_held until its first message names a room.
 */
#include "wire/roomserver.h"

#include "platform/sound.h"
#include "wire/barlink.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace ktv::wire {
namespace {

/** A room computer that dies without closing its end is noticed after about 90 seconds. */
void set_keep_alive(QTcpSocket *socket)
{
    // With 60 s idle before the first probe and three unanswered probes 10 s apart, a dead peer is
    // found after 60 + 3 × 10 = 90 s. Without a descriptor, only Qt's keep-alive flag is set.
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
    const int idle = 60, interval = 10, count = 3;
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

/** Lets a socket finish sending and go; gives up on a peer that never answers the close. */
void retire(QTcpSocket *socket, QObject *owner)
{
    // Every connection to the server is dropped first, so a closing socket cannot call back into a
    // slot that may already hold another one. The deleteLater hook is connected before
    // disconnectFromHost, which can emit disconnected at once when nothing is left to write. The
    // five-second timer lives on the socket, so it dies with it.
    socket->disconnect(owner);
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(5000, socket, [socket]() {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

}  // namespace

bool address_restricts(const QString &configured)
{
    const QString text = configured.trimmed();
    if (text.isEmpty() || text == u"127.0.0.1")
        return false;
    return !QHostAddress(text).isNull();
}

bool same_address(const QHostAddress &peer, const QString &configured)
{
    // TolerantConversion lets an IPv4 peer seen as an IPv4-mapped IPv6 address match the dotted
    // form in the table.
    return peer.isEqual(QHostAddress(configured.trimmed()), QHostAddress::TolerantConversion);
}

QString address_text(const QHostAddress &peer)
{
    bool v4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&v4);
    // An IPv4-mapped peer is shown in dotted form, so the status line reads like the rooms table.
    return v4 ? QHostAddress(ipv4).toString() : peer.toString();
}

RoomServer::RoomServer(RoomHandler *handler, int slot_count, QObject *parent)
    : QObject(parent), m_handler(handler), m_server(new QTcpServer(this))
{
    // Each slot's quiet timer captures the slot's 1-based number, the index every other method
    // uses. A negative count gives no slots.
    for (int k = 0; k < qMax(0, slot_count); ++k) {
        auto slot = std::make_unique<Slot>();
        slot->quiet = new QTimer(this);
        slot->quiet->setSingleShot(true);
        const int number = k + 1;
        connect(slot->quiet, &QTimer::timeout, this, [this, number]() { take_rest(number); });
        m_slots.push_back(std::move(slot));
    }
    connect(m_server, &QTcpServer::newConnection, this, &RoomServer::accept_pending);
}

RoomServer::~RoomServer()
{
    release_all();
}

bool RoomServer::listen(const QHostAddress &address, quint16 port)
{
    // Room for a flood of connection attempts in the kernel's queue, so that a
    // console's attempt is not dropped before the station can pick it out.
    m_server->setListenBacklogSize(listen_backlog);
    return m_server->listen(address, port);
}

QString RoomServer::error_string() const
{
    return m_server->errorString();
}

quint16 RoomServer::port() const
{
    return m_server->serverPort();
}

RoomServer::Slot *RoomServer::slot_at(int slot)
{
    // Slots are numbered from 1. Any number outside 1..slot_count() gives nullptr, which the
    // callers test.
    if (slot < 1 || slot > slot_count())
        return nullptr;
    return m_slots[size_t(slot - 1)].get();
}

const RoomServer::Slot *RoomServer::slot_at(int slot) const
{
    if (slot < 1 || slot > slot_count())
        return nullptr;
    return m_slots[size_t(slot - 1)].get();
}

bool RoomServer::connected(int slot) const
{
    const Slot *s = slot_at(slot);
    return s && s->socket && s->socket->state() == QAbstractSocket::ConnectedState;
}

int RoomServer::bound_room(int slot) const
{
    const Slot *s = slot_at(slot);
    return s && s->socket ? s->room : -1;
}

quint16 RoomServer::remote_port(int slot) const
{
    const Slot *s = slot_at(slot);
    return s && s->socket ? s->socket->peerPort() : 0;
}

int RoomServer::understands(int slot) const
{
    const Slot *s = slot_at(slot);
    return s && s->socket ? s->understands : 0;
}

int RoomServer::announcing_slot(int room, int wanted) const
{
    // Among connected slots of the room that announced every wanted flag, the most recently
    // attached one wins; since restarts in attach, so the smallest elapsed time marks the newest
    // connection. If slots 2 (attached 300 s ago) and 5 (10 s ago) both qualify, 5 is chosen. 0
    // means no such console.
    int found = 0;
    qint64 youngest = -1;
    for (int k = 1; k <= slot_count(); ++k) {
        const Slot *s = slot_at(k);
        if (!connected(k) || s->room != room || (s->understands & wanted) != wanted)
            continue;
        const qint64 age = s->since.elapsed();
        if (!found || age < youngest) {
            found = k;
            youngest = age;
        }
    }
    return found;
}

bool RoomServer::send_note(int room, const QString &text)
{
    const QByteArray frame = note_frame(text);
    const int slot = announcing_slot(room, understands_notes);
    // Nothing is sent when the frame is empty or when no linked console of the room announced
    // notes.
    return !frame.isEmpty() && slot && send(slot, frame);
}

void RoomServer::accept_pending()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Slots above the handler's room count are never handed out, so a smaller rooms table
        // leaves the extra slots idle.
        const int usable = qMin(m_handler->room_count(), slot_count());
        int free_slot = 0;
        for (int k = 1; k <= usable && !free_slot; ++k) {
            if (!m_slots[size_t(k - 1)]->socket)
                free_slot = k;
        }
        // The known addresses are gathered only when they can matter: every usable slot is taken
        // and the station serves. Otherwise known stays false.
        const QList<QHostAddress> known_list = !free_slot && m_handler->serving() ? known_addresses() : QList<QHostAddress>();
        const bool known = among(known_list, socket->peerAddress());
        // A full station may give up a slot whose connection never named a room (see silent_slot).
        // Closing that slot frees it for the newcomer.
        if (!free_slot && m_handler->serving()) {
            free_slot = silent_slot(known, known_list);
            if (free_slot)
                close_slot(free_slot);
        }
        if (!free_slot) {
            if (known && int(m_held.size()) >= max_held) {
                // A room's own console never waits behind a flood: the oldest unknown newcomer gives way.
                const auto unknown = std::find_if(m_held.begin(), m_held.end(), [&known_list](QTcpSocket *held) {
                    return !among(known_list, held->peerAddress());
                });
                // m_held grows at the back, so the first unknown connection found is the one that
                // has waited longest.
                if (unknown != m_held.end())
                    release_held(*unknown);
            }
            // The newcomer waits in m_held only while the station serves, some slot is usable and
            // fewer than max_held connections wait. Its first message later decides where it goes.
            if (m_handler->serving() && usable > 0 && int(m_held.size()) < max_held) {
                hold(socket);
                continue;
            }
            // No slot: the request is refused and nothing is shown.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        attach(free_slot, socket);
        if (m_handler->serving()) {
            m_handler->show_status(QStringLiteral(" RemotePort = ") + QString::number(socket->peerPort())
                                   + QStringLiteral("Local Port=") + QString::number(socket->localPort()));
            Q_EMIT slot_taken(free_slot);
        } else {
            socket->write(reply_not_working);
            close_slot(free_slot);
        }
    }
}

int RoomServer::silent_slot(bool known, const QList<QHostAddress> &known_list) const
{
    const int usable = qMin(m_handler->room_count(), slot_count());
    // Candidates are usable slots whose connection has not yet named a room, and the one connected
    // longest wins in each group. An unknown address gives way to a known newcomer at once, and to
    // an unknown one only past m_idle_grace_ms. A candidate with an unknown address is preferred
    // over a known one.
    int oldest = 0, oldest_known = 0;
    qint64 oldest_age = -1, oldest_known_age = -1;
    for (int k = 1; k <= usable; ++k) {
        const Slot *s = slot_at(k);
        if (!s->socket || s->room >= 0)
            continue;
        const qint64 age = s->since.elapsed();
        if (among(known_list, s->socket->peerAddress())) {
            // A known address's connection gives way only to another known one, and only past the grace.
            if (known && age >= m_idle_grace_ms && age > oldest_known_age) {
                oldest_known = k;
                oldest_known_age = age;
            }
        } else if ((known || age >= m_idle_grace_ms) && age > oldest_age) {
            oldest = k;
            oldest_age = age;
        }
    }
    return oldest ? oldest : oldest_known;
}

QList<QHostAddress> RoomServer::known_addresses() const
{
    QList<QHostAddress> known;
    // The list holds the addresses bound to rooms plus any fixed address the rooms table sets for
    // a usable room. among only asks whether any entry matches, so repeats change nothing.
    for (const auto &[room, address] : m_bound) {
        if (!address.isNull())
            known.append(address);
    }
    const int usable = qMin(m_handler->room_count(), slot_count());
    for (int room = 1; room <= usable; ++room) {
        const std::optional<QString> fixed = m_handler->room_address(room);
        if (fixed && address_restricts(*fixed))
            known.append(QHostAddress(fixed->trimmed()));
    }
    return known;
}

bool RoomServer::among(const QList<QHostAddress> &addresses, const QHostAddress &peer)
{
    return std::any_of(addresses.begin(), addresses.end(), [&peer](const QHostAddress &a) {
        return peer.isEqual(a, QHostAddress::TolerantConversion);
    });
}

std::optional<QString> RoomServer::refusal(const QHostAddress &peer, int room)
{
    // nullopt accepts the message. A text refuses it and becomes the status line. An empty text
    // refuses it without a new line, because m_refusals_shown already holds this room and address.
    // A fixed address in the rooms table decides alone; otherwise the bound address decides, and a
    // room found closed loses its binding and accepts anyone.
    const QString room_text = QString::number(room);
    const std::optional<QString> address = m_handler->room_address(room);
    if (address && address_restricts(*address)) {
        if (same_address(peer, *address))
            return std::nullopt;
        return QStringLiteral(u"包房") + room_text + QStringLiteral(u"的消息不是来自") + address->trimmed()
            + QStringLiteral(u"，已拒绝。");
    }
    const auto bound = m_bound.find(room);
    if (bound == m_bound.end() || bound->second.isNull())
        return std::nullopt;
    if (!m_handler->room_open(room)) {
        room_closed(room);  // closed without a word to the server: the binding ended with it
        return std::nullopt;
    }
    if (peer.isEqual(bound->second, QHostAddress::TolerantConversion))
        return std::nullopt;
    const QString from = address_text(peer);
    // Each room and address pair is reported once until room_closed clears it, so a console
    // repeating its message does not flood the status line.
    if (!m_refusals_shown.insert({room, from}).second)
        return QString();
    return QStringLiteral(u"包房") + room_text + QStringLiteral(u"的消息来自未知地址") + from
        + QStringLiteral(u"，已拒绝（包房") + room_text + QStringLiteral(u"只接受") + address_text(bound->second)
        + QStringLiteral(u"）。");
}

void RoomServer::note_speaker(const QHostAddress &peer, int room)
{
    if (!m_handler->room_open(room)) {
        room_closed(room);
        return;
    }
    // Only an open room is bound, and only by its first speaker: operator[] adds a null entry that
    // the peer then fills, while an existing address is kept.
    QHostAddress &bound = m_bound[room];
    if (bound.isNull())
        bound = peer;
}

void RoomServer::room_opened(int room)
{
    // Opening starts afresh by clearing any old binding and its shown refusals. A null address
    // means not bound yet, and note_speaker fills it with the first speaker.
    room_closed(room);
    const int slot = current_slot(room);
    // Without a console linked now, the first address that names the room is bound.
    m_bound[room] = slot ? slot_at(slot)->socket->peerAddress() : QHostAddress();
}

void RoomServer::room_closed(int room)
{
    m_bound.erase(room);
    // Erasing while stepping uses the iterator that erase returns, so no entry is skipped.
    for (auto it = m_refusals_shown.begin(); it != m_refusals_shown.end();)
        it = it->first == room ? m_refusals_shown.erase(it) : std::next(it);
}

QHostAddress RoomServer::bound_address(int room) const
{
    const auto it = m_bound.find(room);
    return it == m_bound.end() ? QHostAddress() : it->second;
}

int RoomServer::current_slot(int room) const
{
    // The result is the lowest-numbered connected slot named for the room, or 0 when there is
    // none.
    for (int k = 1; k <= slot_count(); ++k) {
        const Slot *s = slot_at(k);
        if (s->socket && s->room == room && s->socket->state() == QAbstractSocket::ConnectedState)
            return k;
    }
    return 0;
}

void RoomServer::hold(QTcpSocket *socket)
{
    // Its own readyRead and disconnected hooks let a held connection be placed as soon as it names
    // a room, or forgotten when it goes.
    m_held.push_back(socket);
    set_keep_alive(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { place_held(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket]() { release_held(socket); });
    // Whatever the newcomer sent meanwhile is judged once more when its time is up.
    QTimer::singleShot(m_idle_grace_ms, socket, [this, socket]() {
        // Once placed, the connection is no longer in m_held, so release_held does nothing to it.
        // The timer's context is the socket, so a socket already deleted never fires it.
        place_held(socket);
        release_held(socket);
    });
}

void RoomServer::release_held(QTcpSocket *socket)
{
    // Calls for a socket no longer held (placed, or already released) are ignored, so the timer,
    // the disconnected hook and accept_pending may all reach here.
    const auto it = std::find(m_held.begin(), m_held.end(), socket);
    if (it == m_held.end())
        return;
    m_held.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void RoomServer::place_held(QTcpSocket *socket)
{
    if (std::find(m_held.begin(), m_held.end(), socket) == m_held.end() || !m_handler->serving())
        return;
    // The first message is looked at without taking it from the socket: the slot reads it.
    const QByteArray head = socket->peek(MessageSplitter::default_cap);
    const qsizetype length = first_message_length(head);
    // When the end of the first message is not known yet, the bytes so far are parsed as they
    // stand. Only a well-formed message other than CLOSE names a room.
    const RoomMessage m = parse_message(length > 0 ? QByteArrayView(head).first(length) : QByteArrayView(head));
    const bool named = m.well_formed && m.command != Command::Close;
    if (!named) {
        // An unfinished start gets more time unless it already fills the peek limit and so can
        // never become a message.
        if (length > 0 || head.size() >= MessageSplitter::default_cap)
            release_held(socket);  // anything but a room's message: refused like any request without slot
        return;
    }
    const int usable = qMin(m_handler->room_count(), slot_count());
    if (m.room < 1 || m.room > usable) {
        release_held(socket);
        // A room beyond the usable slots could never be served, so the connection is refused
        // outright.
        return;
    }
    if (const std::optional<QString> refused = refusal(socket->peerAddress(), m.room)) {
        if (!refused->isEmpty())
            m_handler->show_status(*refused);
        release_held(socket);
        return;
    }
    // A slot the room already uses is taken over first, then a free slot, then a silent one.
    int slot = 0;
    for (int k = 1; k <= usable && !slot; ++k) {
        if (slot_at(k)->socket && slot_at(k)->room == m.room)
            slot = k;
    }
    for (int k = 1; k <= usable && !slot; ++k) {
        if (!slot_at(k)->socket)
            slot = k;
    }
    if (!slot) {
        const QList<QHostAddress> known_list = known_addresses();
        slot = silent_slot(among(known_list, socket->peerAddress()), known_list);
    }
    if (!slot)
        return;  // tried again when its time is up, when the silent slots may be given up
    // The held socket's hooks are removed before attach connects the slot's own, so no bytes are
    // handled twice.
    m_held.erase(std::find(m_held.begin(), m_held.end(), socket));
    socket->disconnect(this);
    close_slot(slot);
    attach(slot, socket);
    m_handler->show_status(QStringLiteral(" RemotePort = ") + QString::number(socket->peerPort())
                           + QStringLiteral("Local Port=") + QString::number(socket->localPort()));
    Q_EMIT slot_taken(slot);
    // readyRead has fired already and the peeked bytes are still in the socket, so the slot reads
    // them now instead of waiting for more to arrive.
    read_slot(slot);
}

void RoomServer::close_stale(int slot, int room)
{
    // Once a connection names its room, every other slot naming the same room is closed, so one
    // room keeps one connection.
    for (int k = 1; k <= slot_count(); ++k) {
        Slot *s = slot_at(k);
        if (k != slot && s->socket && s->room == room)
            close_slot(k);
    }
}

void RoomServer::attach(int slot, QTcpSocket *socket)
{
    Slot *s = slot_at(slot);
    s->socket = socket;
    // Every field is reset because the slot may have served another connection. since starts the
    // age that silent_slot and announcing_slot compare.
    s->room = -1;
    s->understands = 0;
    s->splitter.clear();
    s->since.start();
    set_keep_alive(socket);
    // While not serving, incoming bytes stay in the socket until resume reads them.
    connect(socket, &QTcpSocket::readyRead, this, [this, slot]() {
        if (m_handler->serving())
            read_slot(slot);
    });
    // The socket is captured so that a late disconnected from an old connection cannot close the
    // slot's new one.
    connect(socket, &QTcpSocket::disconnected, this, [this, slot, socket]() { peer_gone(slot, socket); });
}

void RoomServer::close_slot(int slot)
{
    Slot *s = slot_at(slot);
    if (!s || !s->socket)
        return;
    // The slot is cleared before retire and slot_freed, so anything they reach sees it free.
    // retire also disconnects the socket, so peer_gone no longer runs for it.
    QTcpSocket *socket = s->socket;
    s->socket = nullptr;
    s->room = -1;
    s->understands = 0;
    s->splitter.clear();
    s->quiet->stop();
    retire(socket, this);
    Q_EMIT slot_freed(slot);
}

void RoomServer::peer_gone(int slot, QTcpSocket *socket)
{
    Slot *s = slot_at(slot);
    if (!s || s->socket != socket)
        return;
    // What arrived before the close still counts.
    if (m_handler->serving()) {
        // Everything left is read at once, and any remainder is handed over without the quiet
        // wait, since no more bytes can follow. handle may close the slot on CLOSE, hence the
        // repeated socket checks.
        read_slot(slot, ReadAmount::All);
        if (s->socket == socket)
            take_rest(slot);
    }
    if (s->socket == socket)
        close_slot(slot);
}

void RoomServer::read_slot(int slot, ReadAmount amount)
{
    Slot *s = slot_at(slot);
    if (!s || !s->socket)
        return;
    QTcpSocket *socket = s->socket;
    // A share at a time, so that one connection's backlog never holds the
    // window (and every other room) up for long: the rest is read in a later
    // pass of the event loop, after timers and painting had their turn.
    const QByteArray bytes = amount == ReadAmount::All ? socket->readAll() : socket->read(read_share);
    // A false feed means the remainder outgrew the splitter's cap and its oldest bytes were
    // dropped. The status line reports this, but reading goes on.
    if (!bytes.isEmpty() && !s->splitter.feed(bytes))
        drop(slot);
    const QList<QByteArray> messages = s->splitter.take_complete();
    for (const QByteArray &raw : messages) {
        // handle returns false after CLOSE has closed the slot. The socket check also stops the
        // loop whenever the slot no longer holds this socket.
        if (!handle(slot, raw) || s->socket != socket)
            return;
    }
    if (socket->bytesAvailable() > 0) {
        // More has arrived already: the remainder is no message of its own yet.
        s->quiet->stop();
        QMetaObject::invokeMethod(
            this,
            [this, slot, socket]() {
                // The queued read goes ahead only if the slot still holds the same socket and the
                // station still serves.
                const Slot *now = slot_at(slot);
                if (now && now->socket == socket && m_handler->serving())
                    read_slot(slot);
            },
            Qt::QueuedConnection);
        return;
    }
    // With nothing left over, the timer stops. A remainder that may already be a whole message is
    // taken after quiet_ms; one that surely lacks its end waits until incomplete_ms.
    if (s->splitter.empty())
        s->quiet->stop();
    else
        s->quiet->start(s->splitter.rest_may_be_complete() ? quiet_ms : incomplete_ms);
}

void RoomServer::take_rest(int slot)
{
    Slot *s = slot_at(slot);
    if (!s || !s->socket || s->splitter.empty())
        return;
    if (!m_handler->serving())
        return;  // kept until serving resumes
    // Bytes that arrived since the timer started continue the remainder, so they are read first,
    // and read_slot restarts the timer as needed.
    if (s->socket->bytesAvailable() > 0) {
        read_slot(slot);  // what waits continues the remainder
        return;
    }
    handle(slot, s->splitter.take_rest());
}

void RoomServer::drop(int slot)
{
    m_handler->show_status(QStringLiteral(u"连接") + QString::number(slot)
                           + QStringLiteral(u"收到无法识别的消息，已丢弃。"));
}

bool RoomServer::handle(int slot, const QByteArray &raw)
{
    Slot *s = slot_at(slot);
    const RoomMessage m = parse_message(raw);
    // The port is read before close_slot gives the socket away. Returning false tells read_slot to
    // stop handling this slot's messages.
    if (m.command == Command::Close) {
        const quint16 port = s->socket->peerPort();
        close_slot(slot);
        m_handler->show_status(QString::number(port) + QStringLiteral("!CLOSE!"));
        return false;
    }
    if (!m.well_formed) {
        drop(slot);
        return true;
    }
    const QString room_text = QString::number(m.room);
    // Rooms are numbered from 1 to the handler's room count. A message for any other room is
    // reported and skipped without ending the read.
    if (m.room < 1 || m.room > m_handler->room_count()) {
        m_handler->show_status(QStringLiteral(u"包房") + room_text + QStringLiteral(u"不存在，消息已丢弃。"));
        return true;
    }
    const QHostAddress peer = s->socket->peerAddress();
    if (const std::optional<QString> refused = refusal(peer, m.room)) {
        if (!refused->isEmpty())
            m_handler->show_status(*refused);
        return true;
    }
    // Heard on what is known when the rooms table cannot be read: the status line says so.
    const QString note = m_handler->address_table_problem();
    // The first well-formed message that names a room ties the slot to it. Later messages naming
    // another room are refused.
    if (s->room < 0) {
        s->room = m.room;
        close_stale(slot, m.room);
    } else if (s->room != m.room) {
        m_handler->show_status(QStringLiteral(u"连接") + QString::number(slot) + QStringLiteral(u"属于包房")
                               + QString::number(s->room) + QStringLiteral(u"，包房") + room_text
                               + QStringLiteral(u"的消息已拒绝。"));
        return true;
    }
    note_speaker(peer, m.room);
    if (m.command == Command::Hello) {
        // Accepted whether the room is open or not; never a call.
        s->understands = m.understands;
        return true;
    }
    if (m.command == Command::BillQ) {
        // A bill is sent only to a console whose hello announced bills, and bill_sent follows only
        // when the whole frame was queued.
        if (s->understands & understands_bills) {
            const QByteArray body = bill_body(m_handler->room_bill(m.room));
            if (send(slot, bill_frame(body)))
                Q_EMIT bill_sent(m.room, body);
        }
        return true;
    }
    if (m.command != Command::Waite) {
        // A waiter may be called from an empty room; everything else needs an open one.
        if (!m_handler->room_open(m.room)) {
            m_handler->show_status(QStringLiteral(u"包房") + room_text + QStringLiteral(u"需要酒水等，请先开房！"));
            return true;
        }
        m_handler->show_status(note);
        // Linke only tests the link: with the room open it shows the note and stops, never
        // becoming a call.
        if (m.command == Command::Linke)
            return true;
    } else if (!note.isEmpty()) {
        m_handler->show_status(note);
    }
    // When the handler does not take the call, neither the sound nor ENTER follows.
    if (!m_handler->call_arrived(make_call(m.command, slot, m.payload)))
        return true;
    platform::play_sound(m_handler->alert_sound(m.command));
    send(slot, reply_enter);
    return true;
}

bool RoomServer::send(int slot, QByteArrayView text)
{
    if (!connected(slot))
        return false;
    QTcpSocket *socket = slot_at(slot)->socket;
    // write returns how many bytes were queued, and anything short of the whole text, including
    // -1, counts as failure.
    return socket->write(text.data(), text.size()) == text.size();
}

bool RoomServer::can_answer(int room) const
{
    return current_slot(room) != 0;
}

bool RoomServer::answer(int room)
{
    const int slot = current_slot(room);
    // The answer goes to the room's lowest-numbered connected slot, the same one can_answer
    // checks.
    return slot && send(slot, reply_answer);
}

void RoomServer::stop_all()
{
    // Held connections are also told NWORK and retired gracefully, so the reply can be written
    // before they close.
    while (!m_held.empty()) {
        QTcpSocket *socket = m_held.back();
        m_held.pop_back();
        socket->write(reply_not_working);
        retire(socket, this);
    }
    for (int k = 1; k <= slot_count(); ++k) {
        Slot *s = slot_at(k);
        if (!s->socket)
            continue;
        if (s->socket->state() == QAbstractSocket::ConnectedState)
            s->socket->write(reply_not_working);
        close_slot(k);
    }
}

void RoomServer::resume()
{
    // Bytes that arrived while not serving were left in the sockets by attach's readyRead hook,
    // and this reads them.
    for (int k = 1; k <= slot_count(); ++k) {
        if (slot_at(k)->socket)
            read_slot(k);
    }
}

void RoomServer::release_all()
{
    // The destructor uses this path: every socket is aborted at once, and slot_freed is not
    // emitted.
    while (!m_held.empty())
        release_held(m_held.back());
    for (int k = 1; k <= slot_count(); ++k) {
        Slot *s = slot_at(k);
        if (!s->socket)
            continue;
        QTcpSocket *socket = s->socket;
        s->socket = nullptr;
        s->quiet->stop();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

}  // namespace ktv::wire
