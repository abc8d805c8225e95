/*
 * Implements the widget-free room console. The constructor wires the player link, the player
 * keeper and the bar link. The other methods keep the entry digits, the pinyin strip and the phone
 * address, and emit a change signal only when a value really changes. Songs are queued through
 * request_queue and announced to the player through PlayerLink. Each seam method calls its hook
 * from seams() and falls back to the real behaviour only when that hook is empty.
 */
#include "room/room.h"

#include "room/consolesettings.h"
#include "room/killit.h"
#include "room/playerkeeper.h"
#include "room/playerlink.h"
#include "room/request_queue.h"

#include "listfile/listaccess.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "platform/sound.h"
#include "text/gbk.h"
#include "wire/barlink.h"
#include "wire/bartalk.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace ktv::desk {

namespace {
/** A restarted player's reply channel is tried this often, this many times. */
constexpr int relink_interval_ms = 250;
// 250 ms times 40 tries gives a restarted player about 10 seconds to answer.
constexpr int relink_tries = 40;
}  // namespace

Room::Room(listfile::ListAccess &lists, QObject *parent) : QObject(parent), m_lists(&lists)
{
    m_player = new PlayerLink(this);
    m_keeper = new PlayerKeeper(this);
    connect(m_keeper, &PlayerKeeper::gave_up, this, &Room::player_lost);
    // Each restart gets its own timer, and tries is each lambda's own counter, so several restarts
    // never share a count.
    connect(m_keeper, &PlayerKeeper::restarted, this, [this] {
        // The new player serves its reply channel once it is up: linked again as soon as it answers.
        auto *relink = new QTimer(this);
        relink->setInterval(relink_interval_ms);
        connect(relink, &QTimer::timeout, this, [this, relink, tries = 0]() mutable {
            // Polling ends on a link, after the last try, or when the keeper has no pid because
            // the new player has already ended; deleteLater frees the timer once its slot returns.
            if (m_player->link_replies() || ++tries >= relink_tries || !m_keeper->pid()) {
                relink->stop();
                relink->deleteLater();
            }
        });
        relink->start();
    });
    m_bar = new wire::BarLink(this);
    m_bar->setObjectName(QStringLiteral("bar_link"));
    m_talk = new wire::BarTalk(m_bar, this);
    m_talk->setObjectName(QStringLiteral("bar_talk"));
}

void Room::start_bar_talk(quint16 port)
{
    m_talk->start(read_setting(settings::bar_address), port, m_values.room_no_text);
}

Room::~Room()
{
    // Screens still loaded go before the room they point to.
    QList<QPointer<QWidget>> screens;
    // The screens are copied into guarded pointers first: a screen deleted along with one deleted
    // earlier reads as null, and deleting null does nothing.
    for (QWidget *screen : m_screens.loaded())
        screens.append(screen);
    for (const QPointer<QWidget> &screen : std::as_const(screens))
        delete screen.data();
}

void Room::hold_instance_name(std::unique_ptr<platform::SingleInstance> name)
{
    m_instance = std::move(name);
}

void Room::release_instance_name()
{
    m_instance.reset();
}

QWidget *Room::open(const ScreenRequest &request)
{
    return m_opener ? m_opener(*this, request) : nullptr;
}

QWidget *Room::hand_back(bool with_strip)
{
    QWidget *next = hand_back_screen();
    const bool list = next && (next == m_screens.find(ScreenRole::SongList) || next == m_screens.find(ScreenRole::Singers));
    if (with_strip && list)
        show_strip();
    bring_to_front(next);
    return next;
}

QWidget *Room::hand_back_from_strip()
{
    QWidget *list = m_screens.first_of(m_strip_hand_back_order);
    if (list)
        bring_to_front(list);
    return list;
}

void Room::set_code_digits(const QString &digits)
{
    // Equal digits emit nothing, so screens redraw only on a real change.
    if (m_entry.code == digits)
        return;
    m_entry.code = digits;
    Q_EMIT entry_changed();
}

void Room::set_length_digits(const QString &digits)
{
    if (m_entry.length == digits)
        return;
    m_entry.length = digits;
    Q_EMIT entry_changed();
}

void Room::clear_entry()
{
    if (m_entry.code.isEmpty() && m_entry.length.isEmpty())
        return;
    m_entry = EntryDigits{};
    Q_EMIT entry_changed();
}

void Room::show_strip()
{
    if (!strip_loaded()) {
        // Only a newly made strip is reset, to empty letters with slot 0 lit; showing a strip that
        // is already loaded keeps its state.
        m_strip = StripState{QString(), 0};  // a new strip lights its first slot
        open(PinyinStripRequest{});
        Q_EMIT strip_changed();
    }
    if (QWidget *strip = m_screens.find(ScreenRole::Strip))
        strip->show();
}

void Room::show_strip(const QString &letters)
{
    // When the strip is newly made, strip_changed is emitted twice: once for the reset and once
    // for the letters.
    show_strip();
    m_strip.letters = letters;
    Q_EMIT strip_changed();
}

void Room::hide_strip()
{
    if (QWidget *strip = m_screens.find(ScreenRole::Strip))
        strip->hide();
}

void Room::unload_strip()
{
    if (QWidget *strip = m_screens.find(ScreenRole::Strip))
        m_screens.unload(strip);
}

void Room::light_strip(int slot)
{
    // Slots run from 0 to 9, and anything else is ignored; -1 for no lit slot is set only by
    // unlight_strip.
    if (slot < 0 || slot > 9)
        return;
    m_strip.lit = slot;
    Q_EMIT strip_changed();
}

void Room::unlight_strip()
{
    m_strip.lit = -1;
    Q_EMIT strip_changed();
}

QString Room::pass_player_key(int code, int which, bool shift, bool shift_holds_volume)
{
    QString word;
    // The switch key is checked first, then the volume keys, and the play keys only when no word
    // has been found yet. With which = volume_keys | play_keys, Shift held and shift_holds_volume
    // set, a volume key's word is returned but not sent.
    if ((which & switch_key) && m_keys.is_banc(code))
        word = QStringLiteral("chc");
    else if (which & volume_keys) {
        word = m_keys.volume_key_word(code);
        if (!word.isEmpty() && shift && shift_holds_volume)
            return word;  // taken, but nothing goes to the player
    }
    if (word.isEmpty() && (which & play_keys))
        word = m_keys.play_key_word(code);
    if (!word.isEmpty())
        m_player->send(word);
    return word;
}

RequestOutcome Room::request_song(const listfile::ListRecord &song)
{
    // An outcome that tests false is returned as it came; the default outcome returned at the end
    // means appended.
    if (RequestOutcome queued = append_request(song); !queued)
        return queued;
    m_player->send(QStringLiteral("newin"));
    const QString title = gbk::to_unicode(song.title);
    open(MessageRequest{title + QStringLiteral("\n 加入排队完毕")});
    Q_EMIT song_queued(title);
    Q_EMIT queue_changed();
    return {};
}

listfile::QueueOutcome Room::move_queued_to_top(const QByteArray &file)
{
    const listfile::QueueOutcome moved = queue_file().move_to_top(file);
    if (moved.result == listfile::QueueResult::Done)
        Q_EMIT queue_changed();
    return moved;
}

listfile::QueueOutcome Room::remove_queued(const QByteArray &file)
{
    const listfile::QueueOutcome removed = queue_file().remove(file);
    if (removed.result == listfile::QueueResult::Done)
        Q_EMIT queue_changed();
    return removed;
}

void Room::set_phone_url(const QString &url)
{
    if (m_phone_url == url)
        return;
    m_phone_url = url;
    Q_EMIT phone_url_changed(url);
}

std::optional<SongListRequest> Room::song_list_request(const QString &prefix, int n, int kind, int sub)
{
    // With prefix "ab" and n 3 the path is program_file("\out\ab3.txt").
    const QString path =
        program_file(QStringLiteral("\\out\\") + prefix + QString::number(n) + QStringLiteral(".txt"));
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        return std::nullopt;
    SongListRequest request;
    request.file = path;
    request.caption = gbk::to_unicode(m_lists->list_caption(n, kind, sub));
    request.kind = SongListRequest::Kind(kind);
    return request;
}

void Room::play_key_click()
{
    if (m_values.key_click_muted)
        return;
    // The default is the program folder followed by "\wav\keyin.wav", cut to 55 bytes like any value.
    const QString folder = platform::program_dir();
    const QString value =
        read_setting(settings::key_sound, folder + QStringLiteral("\\wav\\keyin.wav"));
    QString file;
    // A value that starts with the program folder followed by a backslash is re-based: the default
    // folder + "\wav\keyin.wav" becomes program_path("\wav\keyin.wav"). Any other value goes
    // through native_path.
    if (value.startsWith(folder) && value.mid(folder.size()).startsWith(QLatin1Char('\\')))
        file = platform::program_path(value.mid(folder.size()));
    else
        file = platform::native_path(value);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;  // a missing click sound plays nothing
    platform::play_sound(file);
}

void Room::open_drink_menu()
{
    if (m_hooks.open_drink_menu)
        m_hooks.open_drink_menu();
    else
        open(DrinkMenuRequest{});
}

void Room::open_shutdown_box()
{
    if (m_hooks.open_shutdown_box)
        m_hooks.open_shutdown_box();
    else
        open(ShutdownBoxRequest{});
}

void Room::exit_procedure()
{
    // The test hook comes first, then the real part the screen set installed; when neither is set
    // nothing happens.
    if (m_hooks.exit_procedure)
        m_hooks.exit_procedure();
    else if (m_real.exit_procedure)
        m_real.exit_procedure();
}

bool Room::start_program(const QString &program)
{
    if (m_hooks.start_program)
        return m_hooks.start_program(program);
    return start_detached_program(program);
}

bool Room::start_player(const QString &program)
{
    // With a test's start_program hook the keeper is never used, so no restart or player_lost
    // follows.
    if (m_hooks.start_program)
        return m_hooks.start_program(program);
    return m_keeper->start(program);
}

void Room::player_ending()
{
    m_keeper->stop_watching();
}

void Room::close_windows_titled(const QString &text)
{
    if (m_hooks.close_windows_titled)
        m_hooks.close_windows_titled(text);
    else
        close_x11_windows_titled(text);
}

void Room::end_console()
{
    if (m_hooks.end_console)
        m_hooks.end_console();
    else
        quit_event_loop();
}

}  // namespace ktv::desk
