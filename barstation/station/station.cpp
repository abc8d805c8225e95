/*
 * Runs the bar station without a window. The constructor publishes the program share, takes the
 * folder lock, creates the room server with this object as its handler, listens, finishes a
 * half-done room change, reads the open rooms and the address table, and starts the timer for late
 * calls. Opening and closing go through change_room, which treats box_all.ini as the authority
 * before and after the journal change and then brings m_open and the server in line. A call goes
 * from call_arrived into m_pending (ids rising, counted per room in m_waiting), is filled in by
 * look_up, is moved to m_answered by answer once its journal row is written, and is marked late by
 * check_waiting.
 */
#include "station/station.h"

#include "billing/moment.h"
#include "billing/timecharge.h"
#include "station_files/stationsettings.h"
#include "station_files/national.h"
#include "station_files/stationdata.h"
#include "store/database.h"
#include "store/roomtables.h"
#include "platform/paths.h"
#include "platform/sound.h"

#include <QTimer>

#include <algorithm>

namespace ktv::barstation {
namespace {

// Shown when the calling room cannot hear an answer: before recording, when the call stays
// pending, and after recording, when the send fails.
const char16_t unreachable_text[] = u"没有包厢呼叫、包厢端故障或退出。";

/** How often the waiting calls are looked at; a minute shown is at most this late. */
constexpr int waiting_check_ms = 5000;

/**
 * The lock on folder \a dir, taken once per process: a second station of the same
 * process (tests) shares it; null when another process holds it or it cannot be taken.
 */
std::shared_ptr<platform::FolderLock> lock_folder(const QString &dir, QString *error)
{
    // Weak pointers let the lock go once the last station sharing it is destroyed. operator[]
    // inserts an empty entry for a new folder, whose lock() then yields null.
    static std::map<QString, std::weak_ptr<platform::FolderLock>> held;
    if (auto lock = held[dir].lock())
        return lock;
    auto lock = std::make_shared<platform::FolderLock>();
    // Nothing is stored on failure, so the next station tries again.
    if (!lock->try_lock(dir, error))
        return nullptr;
    held[dir] = lock;
    return lock;
}

}  // namespace

Station::Station(const StationOptions &options, QObject *parent) : QObject(parent), m_options(options)
{
    publish_program_share();  // a failure changes nothing for the station
    QString lock_error;
    m_folder_lock = lock_folder(platform::program_dir(), &lock_error);
    // A missing lock does not stop the station; only the status line says so.
    if (!m_folder_lock) {
        show_status(lock_error.isEmpty() ? QStringLiteral(u"另一程序正在更改包房状态，本机未能锁定程序文件夹。")
                                         : QStringLiteral(u"程序文件夹无法锁定：") + lock_error);
    }
    m_server = new wire::RoomServer(this, room_count_setting(), this);
    // A port that cannot be listened on leaves the station stopped from the start.
    m_serving = listen();
    check_databases();
    // Settling comes before load_rooms, so m_open reflects the finished change.
    settle_rooms();
    load_rooms();
    // A burst of messages costs one look at the rooms file, as at box_all.ini.
    m_addresses.set_check_interval(SettingsCache::check_interval_ms);
    m_addresses.load();
    m_waiting_timer = new QTimer(this);
    connect(m_waiting_timer, &QTimer::timeout, this, &Station::check_waiting);
    m_waiting_timer->start(waiting_check_ms);
}

Station::~Station()
{
    m_server->release_all();
}

bool Station::listen()
{
    // Binds once; later start_serving calls do not listen again.
    if (m_listening)
        return true;
    if (m_server->listen(m_options.address, m_options.port)) {
        m_listen_error.clear();
        m_listening = true;
        return true;
    }
    // m_listening stays false, so the next start_serving tries again.
    m_listen_error = QStringLiteral(u"端口") + QString::number(m_options.port) + QStringLiteral(u"无法监听：")
        + m_server->error_string() + QStringLiteral(u"，本机停止服务。");
    show_status(m_listen_error);
    return false;
}

void Station::start_serving()
{
    // serving_changed(false) is emitted even when the station was already stopped.
    if (!listen()) {
        m_serving = false;
        Q_EMIT serving_changed(false);
        return;
    }
    m_serving = true;
    Q_EMIT serving_changed(true);
    // serving() already answers true when the server resumes.
    m_server->resume();
}

void Station::stop_serving()
{
    // The answered calls are kept; only the pending calls and the per-room counts go.
    m_serving = false;
    m_server->stop_all();
    m_pending.clear();
    m_waiting.clear();
    Q_EMIT pending_cleared();
    Q_EMIT serving_changed(false);
}

int Station::room_count() const
{
    // Goes through the cache's rate-limited check, while load_rooms, closed_rooms and open_rooms
    // read room_count_setting directly.
    return m_settings.room_count();
}

bool Station::room_open(int room) const
{
    return m_open.contains(room);
}

void Station::load_rooms()
{
    m_open.clear();
    const int n = room_count_setting();
    // A room is open when its stored opening value is not empty. For example, with N=3 and values
    // only for rooms 1 and 3, m_open holds {1, 3}.
    for (int i = 1; i <= n; ++i) {
        const QString value = billing::opening_value(boxall_path(), i);
        if (!value.isEmpty())
            m_open.insert(i, value);
    }
    Q_EMIT rooms_loaded();
}

QList<int> Station::closed_rooms() const
{
    QList<int> rooms;
    const int n = room_count_setting();
    for (int i = 1; i <= n; ++i) {
        if (!m_open.contains(i))
            rooms.append(i);
    }
    return rooms;
}

QList<int> Station::open_rooms() const
{
    QList<int> rooms;
    const int n = room_count_setting();
    // QMap iterates by ascending key, so the loop stops at the first room above N. Rooms beyond a
    // lowered count stay in m_open but are not listed: with N=5 and m_open {2, 7} this gives [2].
    for (auto it = m_open.cbegin(); it != m_open.cend() && it.key() <= n; ++it)
        rooms.append(it.key());
    return rooms;
}

void Station::settle_rooms()
{
    // An opening or closing the last run did not finish: its journal row decides.
    QString error;
    auto journal = open_journal(&error);
    // When the journal cannot be opened, the change stays unsettled and the error is dropped.
    if (journal)
        billing::settle_last_change(*journal, boxall_path(), &error);
}

billing::RoomChange Station::open_room(int room, QString *error)
{
    return change_room(room, true, error);
}

billing::RoomChange Station::close_room(int room, QString *error)
{
    return change_room(room, false, error);
}

billing::RoomChange Station::change_room(int room, bool opening, QString *error)
{
    // The file may have changed under the station (a tool, a hand edit): its value decides.
    const QString stored = billing::opening_value(boxall_path(), room);
    QString reason;
    billing::RoomChange result = billing::RoomChange::Failed;
    std::unique_ptr<store::Database> journal;
    // The checks run in order (range, then the file's state), and the journal is opened only when
    // a change is really needed.
    if (room < 1 || room > room_count())
        result = billing::RoomChange::NoSuchRoom;
    else if (opening && !stored.isEmpty())
        result = billing::RoomChange::AlreadyOpen;
    else if (!opening && stored.isEmpty())
        result = billing::RoomChange::AlreadyClosed;
    else
        journal = open_journal(&reason);
    // When the journal could not be opened, the result stays Failed and the reason comes from
    // open_journal.
    if (journal) {
        result = opening ? billing::open_room(*journal, boxall_path(), room, now(), &reason)
                         : billing::close_room(*journal, boxall_path(), room, now(), &reason);
    }
    // On Failed, m_open and the server are left as they were.
    if (result == billing::RoomChange::Failed) {
        if (error)
            *error = reason;
        return result;
    }
    // Every result other than Failed reaches here, including NoSuchRoom and the Already cases. So
    // a file edited elsewhere is synced into m_open, the server and the signals even when nothing
    // was written.
    const QString now_stored = billing::opening_value(boxall_path(), room);
    const bool was_open = m_open.contains(room);
    if (now_stored.isEmpty())
        m_open.remove(room);
    else
        m_open.insert(room, now_stored);
    // Who may speak for the room: bound at its opening, free again at its closing.
    if (!was_open && !now_stored.isEmpty())
        m_server->room_opened(room);
    else if (now_stored.isEmpty())
        m_server->room_closed(room);
    // Also emitted when the room stays open but its stored moment text changed.
    if (was_open != !now_stored.isEmpty() || stored != now_stored)
        Q_EMIT room_changed(room, !now_stored.isEmpty());
    return result;
}

bool Station::bill(int room, billing::Bill *bill, QString *error, QString *note) const
{
    *bill = billing::Bill();
    const QString stored = billing::opening_value(boxall_path(), room);
    const std::optional<QDateTime> opened = billing::parse_moment(stored);
    // An empty or unparsable opening value fails here, before the journal is opened.
    if (!opened) {
        if (error)
            *error = QStringLiteral(u"包房") + QString::number(room) + QStringLiteral(u"的开房时间无法识别：") + stored;
        return false;
    }
    auto journal = open_journal(error);
    if (!journal || !billing::read_bill(*journal, room, *opened, bill, error))
        return false;
    QString why;
    const std::optional<billing::BillItem> time = billing::bill_time_line(
        boxall_path(), store::RoomsFile{rooms_db_path(), rooms_db_password()}, room, *opened, now(), &why);
    // The time line is optional; when it is absent, why holds the reason, and note is set even
    // when why is empty.
    if (time)
        billing::add_line(bill, *time);
    if (note)
        *note = why;
    return true;
}

wire::RoomBill Station::room_bill(int room)
{
    wire::RoomBill answer;
    answer.room = room;
    if (!room_open(room))
        return answer;  // closed
    QString error;
    // The bill is cleared so that a partly read bill is not sent.
    if (!bill(room, &answer.bill, &error)) {
        answer.state = wire::RoomBill::State::Unreadable;
        answer.bill = billing::Bill();
        return answer;
    }
    answer.state = wire::RoomBill::State::Open;
    return answer;
}

Station::NoticeResult Station::send_notice(const QString &text, const QList<int> &rooms)
{
    NoticeResult result;
    // Empty or whitespace-only text, or a stopped station, returns an empty result and leaves the
    // status line unchanged.
    if (text.trimmed().isEmpty() || !m_serving)
        return result;
    QList<int> targets = rooms.isEmpty() ? open_rooms() : rooms;
    std::sort(targets.begin(), targets.end());
    // Sorting and removing duplicates sends to each room once: [5, 2, 5] becomes [2, 5].
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (const int room : targets) {
        if (m_server && m_server->send_note(room, text))
            result.reached.append(room);
        else
            result.missed.append(room);
    }
    show_status(notice_status(result));
    return result;
}

QString Station::notice_status(const NoticeResult &result)
{
    // For example, 2 reached and missed [3, 4] gives the count 2 followed by the two room names
    // joined with "、".
    QString text = QStringLiteral(u"信息已发往%1个包房。").arg(result.reached.size());
    if (!result.missed.isEmpty()) {
        QStringList names;
        for (const int room : result.missed)
            names.append(QStringLiteral(u"包房") + QString::number(room));
        text += names.join(u'、') + QStringLiteral(u"未收到（包房电脑未连接）。");
    }
    return text;
}

std::optional<QString> Station::room_address(int room)
{
    return m_addresses.address(room);
}

QString Station::address_table_problem() const
{
    if (m_addresses.error().isEmpty())
        return QString();
    return QStringLiteral(u"包房地址表value1.mdb无法读取，暂按已知的地址服务：") + m_addresses.error();
}

QString Station::alert_sound(wire::Command command) const
{
    return m_settings.alert_sound(QString::fromLatin1(wire::sound_key(command)));
}

bool Station::call_arrived(const wire::Call &call)
{
    // Waiter calls skip the quantity and catalogue checks.
    if (call.command != wire::Command::Waite) {
        const QString room = QString::number(call.room);
        const qint64 most = m_settings.max_order_quantity();
        if (call.quantity > most) {
            show_status(QStringLiteral(u"包房") + room + QStringLiteral(u"订购数量") + QString::number(call.quantity)
                        + QStringLiteral(u"超过上限") + QString::number(most) + QStringLiteral(u"，已拒绝。"));
            return false;
        }
        // Compared with false, so only a definite absence refuses the order; per the header, a
        // catalogue that cannot be read does not refuse it.
        if (m_addresses.has_item(wire::catalogue_table(call.category), call.item) == false) {
            show_status(QStringLiteral(u"包房") + room + QStringLiteral(u"订购的") + call.category + u'('
                        + QString::number(call.item) + QStringLiteral(u")不在目录中，已拒绝。"));
            return false;
        }
    }
    // operator[] creates a zero count for a new room.
    int &waiting = m_waiting[call.room];
    if (waiting >= max_waiting_per_room) {
        show_status(QStringLiteral(u"包房") + QString::number(call.room) + QStringLiteral(u"已有")
                    + QString::number(max_waiting_per_room) + QStringLiteral(u"个呼叫等待服务，新的呼叫未列入。"));
        return false;
    }
    ++waiting;
    wire::Call listed = call;
    // Ids start at 1 and only rise, so the std::map keeps arrival order.
    listed.id = m_next_id++;
    listed.arrived = now();
    const wire::Call &kept = m_pending.emplace(listed.id, listed).first->second;
    Q_EMIT call_added(kept);
    return true;
}

void Station::show_status(const QString &text)
{
    m_status = text;
    Q_EMIT status_changed(text);
}

int Station::waited_minutes(const wire::Call &call) const
{
    if (!call.arrived.isValid())
        return 0;
    // A clock set back gives 0 rather than a negative count; division truncates, so 179 s gives 2.
    return int(qMax<qint64>(0, call.arrived.secsTo(now())) / 60);
}

void Station::check_waiting()
{
    if (m_pending.empty())
        return;
    const int most = late_minutes();
    const QDateTime at = now();
    for (auto &[id, call] : m_pending) {
        // Late only when strictly over the limit: with 3 minutes, 180 s is not late and 181 s is.
        // The late flag makes each call alert once.
        if (call.late || !call.arrived.isValid() || call.arrived.secsTo(at) <= qint64(most) * 60)
            continue;
        call.late = true;
        platform::play_sound(alert_sound(call.command));
        Q_EMIT call_late(call);
    }
}

const wire::Call *Station::call(quint64 id) const
{
    auto p = m_pending.find(id);
    if (p != m_pending.end())
        return &p->second;
    auto a = m_answered.find(id);
    return a != m_answered.end() ? &a->second : nullptr;
}

QList<wire::Call> Station::pending_calls() const
{
    QList<wire::Call> calls;
    calls.reserve(qsizetype(m_pending.size()));
    for (const auto &[id, call] : m_pending)
        calls.append(call);
    return calls;
}

const wire::Call *Station::look_up(quint64 id)
{
    // call() points into this station's own maps, so writing through the pointer changes the kept
    // call.
    auto *c = const_cast<wire::Call *>(call(id));
    if (!c)
        return nullptr;
    QString error;
    const CallDetails details = call_details(c->room, wire::catalogue_table(c->category), c->item, &error);
    c->looked_up = true;
    // A room missing from the rooms table shows no name rather than the last room's.
    c->room_found = details.room_found;
    c->room_alias = details.room_found ? details.alias : QString();
    c->item_found = details.item.found;
    // A missing item gets a single-space name and a default price.
    c->name = details.item.found ? details.item.name : QStringLiteral(" ");
    c->price = details.item.found ? details.item.price : Money();
    c->lookup_error = error;
    if (!error.isEmpty())
        show_status(QStringLiteral("value1.mdb: ") + error);
    return c;
}

Station::Answer Station::answer(quint64 id)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return Answer::NoSuchCall;
    // The lookup runs once per call, so the answer uses the name and price that were shown.
    if (!it->second.looked_up)
        look_up(id);
    const wire::Call &c = it->second;

    // An order is answered at its item's price only: one that cannot be read is not answered at 0.
    if (c.command != wire::Command::Waite && !c.item_found) {
        const QString item = c.category + u'(' + QString::number(c.item) + u')';
        show_status(c.lookup_error.isEmpty()
                        ? QStringLiteral(u"物品") + item + QStringLiteral(u"不在目录中，订单未响应。")
                        : QStringLiteral(u"物品") + item + QStringLiteral(u"的价格无法读取，订单未响应：value1.mdb: ")
                              + c.lookup_error);
        return Answer::NoPrice;
    }

    // An answer counts once the calling room can hear it and the journal holds it: a room
    // that is gone leaves the call pending, and so does a journal that cannot be written
    // (nothing is sent then, so the call can be answered again once the file is back).
    const QString unreachable = QString::fromUtf16(unreachable_text);
    // Checked before the journal, so an unreachable room leaves no row.
    if (!m_server->can_answer(c.room)) {
        show_status(unreachable);
        return Answer::Unreachable;
    }
    const QDateTime answered_at = now();
    JournalRow row;
    row.box_num = c.room;
    row.date = answered_at.date();
    row.time = answered_at.time();
    row.called = c.arrived;
    row.calltype = c.category;
    row.callvalue = c.item;
    row.callvaluename = c.name;
    row.callnum = c.quantity;
    row.thisvalue = c.amount();
    QString error;
    if (!append_journal(row, &error)) {
        show_status(QStringLiteral(u"消费记录未能写入detail.mdb：") + error);
        return Answer::NotRecorded;
    }
    // The send comes after recording; if it fails, the call still counts as answered.
    if (!m_server->answer(c.room))
        show_status(unreachable);  // the room went in the moment between; the call is recorded

    // Moved out before erase, which would otherwise invalidate it.
    wire::Call answered = std::move(it->second);
    m_pending.erase(it);
    // The entry is removed at zero, so waiting_from falls back to 0.
    if (--m_waiting[answered.room] <= 0)
        m_waiting.remove(answered.room);
    const wire::Call &kept = m_answered.emplace(answered.id, std::move(answered)).first->second;
    Q_EMIT call_answered(kept);
    return Answer::Answered;
}

}  // namespace ktv::barstation
