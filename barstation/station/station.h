#pragma once

#include "billing/bill.h"
#include "billing/roomstate.h"
#include "station/settingscache.h"
#include "station_files/roomaddresses.h"
#include "wire/call.h"
#include "wire/roomserver.h"
#include "platform/folderlock.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace ktv::barstation {

/** Where the station listens for the rooms. */
struct StationOptions
{
    QHostAddress address = QHostAddress::Any;
    quint16 port = wire::RoomServer::default_port;
};

/**
 * The bar station's state without a window: the serving switch, the rooms'
 * open state with their opening moments, the pending and answered calls and
 * the journal. It serves the rooms (it is the room server's handler); every
 * change is announced by a signal, which the main window renders.
 *
 * Calls are kept by their id in arrival order, so listing and answering a call
 * cost the same however many wait; each room may have at most
 * max_waiting_per_room calls waiting, so one room cannot fill the list.
 */
class Station : public QObject, public wire::RoomHandler
{
    Q_OBJECT
public:
    static constexpr int max_waiting_per_room = 100;

    explicit Station(const StationOptions &options = {}, QObject *parent = nullptr);
    ~Station() override;

    wire::RoomServer *room_server() const { return m_server; }
    /** Why listening failed (at start, or when serving was asked for again); empty when the station listens. */
    QString listen_error() const { return m_listen_error; }
    /** True while the station holds its program folder's lock (the admin command's room changes wait for it). */
    bool holds_folder() const { return m_folder_lock && m_folder_lock->held(); }

    // Serving
    /** Serving needs the port: a station that cannot listen starts stopped, with the reason on its status line. */
    bool serving() const override { return m_serving; }
    /**
     * Serving again: listens first when it does not yet (the reason stays on the
     * status line and the station stopped when it still cannot), then the rooms'
     * waiting data is read.
     */
    void start_serving();
    /** Stopped: every connected room hears "NWORK", the pending calls are dropped. */
    void stop_serving();

    // Rooms
    int room_count() const override;
    bool room_open(int room) const override;
    /** Reads the open rooms from box_all.ini (START); the room count is read again too. */
    void load_rooms();
    /** The stored opening moment of an open room; empty when closed. */
    QString opening_text(int room) const { return m_open.value(room); }
    /** Rooms 1..N that are closed (open), ascending. */
    QList<int> closed_rooms() const;
    QList<int> open_rooms() const;
    /**
     * Opens (closes) \a room now: box_all.ini and a "KK" ("XX") journal row
     * change together. On Failed nothing changed and \a error says why.
     */
    billing::RoomChange open_room(int room, QString *error = nullptr);
    billing::RoomChange close_room(int room, QString *error = nullptr);
    /**
     * The bill of an open room since its opening, with the line for the room's
     * time when the venue charges for it; false with the reason in \a error.
     * When the time cannot be charged (the period table cannot be read) the
     * bill has no time line and \a note says why.
     */
    bool bill(int room, billing::Bill *bill, QString *error = nullptr, QString *note = nullptr) const;

    /** The bill a room's console asked for: the close-room panel's bill of an open room, or the closed state. */
    wire::RoomBill room_bill(int room) override;

    // Notices
    /** Who a notice reached. */
    struct NoticeResult
    {
        QList<int> reached;  ///< rooms whose console got it, ascending
        QList<int> missed;   ///< rooms asked for whose console is not connected (or announced no notices)
    };
    /**
     * Sends notice \a text to \a rooms (every open room when empty) and says on the
     * status line how many rooms received it and which did not. Nothing is
     * sent while the station is stopped or when the text is empty.
     */
    NoticeResult send_notice(const QString &text, const QList<int> &rooms = {});
    /** The status text for \a result ("信息已发往2个包房。包房2未收到（包房电脑未连接）。"). */
    static QString notice_status(const NoticeResult &result);

    // Calls
    std::optional<QString> room_address(int room) override;
    QString address_table_problem() const override;
    QString alert_sound(wire::Command command) const override;
    /**
     * Lists a call. An order is refused as malformed when its quantity is above
     * the largest order (BOX/MAXNUM) or its item is not in its catalogue (as far
     * as the catalogue can be read now); a room may have at most
     * max_waiting_per_room calls waiting.
     */
    bool call_arrived(const wire::Call &call) override;
    void show_status(const QString &text) override;

    int pending_count() const { return int(m_pending.size()); }
    int answered_count() const { return int(m_answered.size()); }
    /** The calls waiting from \a room. */
    int waiting_from(int room) const { return m_waiting.value(room); }
    /** A pending or answered call by its id; null when there is none. */
    const wire::Call *call(quint64 id) const;
    bool is_pending(quint64 id) const { return m_pending.count(id) != 0; }
    /** Pending calls in arrival order. */
    QList<wire::Call> pending_calls() const;
    /**
     * Reads the room's name and the item's name and price of call \a id from
     * value1.mdb into the kept call and returns it; null when there is no such call.
     */
    const wire::Call *look_up(quint64 id);

    enum class Answer {
        Answered,
        NoSuchCall,   ///< not pending (answered already or dropped)
        Unreachable,  ///< the calling room's connection is gone; the call stays pending
        NotRecorded,  ///< the journal could not take the row; nothing sent, the call stays pending
        NoPrice,      ///< an order whose item's price could not be read; nothing recorded or sent, the call stays pending
    };
    /**
     * Answers pending call \a id with what was shown of it (name and price as
     * looked up): an order needs its item's price (read from the catalogue; a
     * waiter call needs none), checks the room can hear it, writes the journal row, sends
     * "_WINE" and moves the call to the answered ones.
     */
    Answer answer(quint64 id);

    /** The last status text. */
    QString status() const { return m_status; }

    // Waiting times
    using Clock = std::function<QDateTime()>;
    /** The clock the station stamps calls and answers with (the computer's clock by default; tests set their own). */
    void set_clock(Clock clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    /** The minutes a call may wait before it is late (box_all.ini BOX/LATEMIN, 3 by default). */
    int late_minutes() const { return m_settings.late_minutes(); }
    /** Whole minutes pending call \a call has waited by the station's clock. */
    int waited_minutes(const wire::Call &call) const;
    /**
     * Looks at the pending calls (every few seconds, and when asked): a call that has
     * waited longer than late_minutes() becomes late once, its alert sounds again and
     * call_late is emitted.
     */
    void check_waiting();

Q_SIGNALS:
    void serving_changed(bool serving);
    void room_changed(int room, bool open);
    /** The open rooms were read anew (start-up). */
    void rooms_loaded();
    void call_added(const wire::Call &call);
    void call_answered(const wire::Call &call);
    /** Pending call \a call has waited too long (once per call). */
    void call_late(const wire::Call &call);
    /** Every pending call was dropped (serving stopped). */
    void pending_cleared();
    void status_changed(const QString &text);

private:
    /** Completes a room change the last run left half done (see billing::settle_last_change). */
    void settle_rooms();
    billing::RoomChange change_room(int room, bool opening, QString *error);

    /** Listens on the options' address and port; false with m_listen_error set. */
    bool listen();

    StationOptions m_options;
    /** The program folder's lock, shared with the other stations of this process (tests run several). */
    std::shared_ptr<platform::FolderLock> m_folder_lock;
    bool m_serving = false;
    bool m_listening = false;
    QString m_listen_error;
    wire::RoomServer *m_server = nullptr;
    RoomAddresses m_addresses;
    /** The room count and alert sounds of box_all.ini, asked for every message. */
    mutable SettingsCache m_settings;
    /** Open rooms and their stored opening moments. */
    QMap<int, QString> m_open;
    quint64 m_next_id = 1;
    std::map<quint64, wire::Call> m_pending;
    std::map<quint64, wire::Call> m_answered;
    QHash<int, int> m_waiting;
    QString m_status;
    Clock m_clock;
    QTimer *m_waiting_timer = nullptr;
};

}  // namespace ktv::barstation
