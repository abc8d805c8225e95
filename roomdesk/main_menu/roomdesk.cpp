/*
 * The console's main menu has six entries with an animated heart cursor. Entry 0 takes a song code
 * and entry 1 a song length, both typed as digits; entry 2 opens the singers, entry 3 a language
 * picker, entry 4 the films and entry 5 the drinks. load() runs the start-up sequence and reacts
 * to each step. Keys arrive through key_down, player_key_passed and key_press. The digit entry
 * itself lives in the room, and the two labels mirror it through entry_changed. During a timed
 * wait, typed keys are held and replayed in order afterwards. The screen also shows the phone
 * page's QR code and offers the exit and play-mode labels to the mouse.
 */
#include "main_menu/roomdesk.h"

#include "room/consolesettings.h"
#include "room/playerkeeper.h"
#include "room/playerlink.h"
#include "room/request_queue.h"
#include "room/room.h"
#include "room/routines.h"
#include "room/startupsequence.h"

#include "listfile/listaccess.h"
#include "platform/artwork.h"
#include "platform/paths.h"
#include "profile/profile.h"
#include "ui/cursor.h"
#include "ui/displayarea.h"
#include "ui/fonts.h"
#include "ui/qrcode.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>


namespace ktv::desk {

namespace {

// The hints for the length entry and for the drink entry; step_menu puts them on the guest line.
const QString entry1_hint = QStringLiteral("一字部 [1]\n 十字部 [--][0]\n 十一字部 [--][1]");
const QString entry5_hint = QStringLiteral("若您需要服务请按[确定]键");

// The border, when asked for, takes the label's text colour.
QLabel *make_label(QWidget *parent, const char *name, const QRect &geometry, const QFont &font,
                   const QString &colour, bool border)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;%2")
                             .arg(colour, border ? QStringLiteral(" border: 1px solid %1;").arg(colour)
                                                 : QString()));
    label->setMouseTracking(true);
    return label;
}

}  // namespace

roomdesk::roomdesk(Room &room, QWidget *parent) : Screen(room, ScreenRole::Main, parent)
{
    // Every player key; the arrows win over the volume keys, and the queue,
    // back-space and menu keys over the play keys too. One key at a time:
    // a key-down while a step of the previous one waits is dropped.
    PlayerKeyRules keys;
    keys.passed = Room::switch_key | Room::volume_keys | Room::play_keys;
    keys.click = true;
    keys.one_key_at_a_time = true;
    keys.before_volume = {&KeyMap::Left, &KeyMap::Up, &KeyMap::Right, &KeyMap::Down};
    // The play keys wait behind the arrows, the queue key, the back-space key and the menu key.
    keys.before_play = keys.before_volume + QList<PlayerKeyRules::Key>{&KeyMap::GeD, &KeyMap::TuiG, &KeyMap::MuLu};
    set_player_keys(keys);
    setObjectName(QStringLiteral("roomdesk"));
    setWindowTitle(QStringLiteral("澜屿KTV点歌"));
    set_background(QColor(0, 0, 0), platform::artwork_file(QStringLiteral("menu_bg.png")));
    setGeometry(room.values().screen_left, 0, room.values().screen_w_px, room.values().screen_h_px);

    // Six frames, heart0 to heart5, that animate_cursor cycles through for the cursor and the
    // language marker.
    for (int i = 0; i < 6; ++i)
        m_frames[i].load(platform::artwork_file(QStringLiteral("heart%1.png").arg(i)));

    i_Curr_Pos = new QLabel(this);
    i_Curr_Pos->setObjectName(QStringLiteral("i_Curr_Pos"));
    i_Curr_Pos->setGeometry(336, 80, 36, 36);
    i_Curr_Pos->setPixmap(m_frames[0]);
    i_Curr_Pos->setMouseTracking(true);

    const QString hei = QStringLiteral("黑体");
    // l_DaiHao shows the code digits and l_ZhiShu the length digits; step_menu keeps only one of
    // them visible.
    l_DaiHao = make_label(this, "l_DaiHao", {405, 84, 121, 33},
                          ui::pixel_font(QStringLiteral("楷体_GB2312"), 26.25), QStringLiteral("#FFFFC0"), true);
    l_ZhiShu = make_label(this, "l_ZhiShu", {405, 144, 65, 33}, ui::pixel_font(hei, 26.25),
                          QStringLiteral("#FFFFFF"), true);
    l_ZhiShu->hide();
    l_ToCustomer = make_label(this, "l_ToCustomer", {405, 192, 138, 240}, ui::pixel_font(hei, 12),
                              QStringLiteral("#C0FFC0"), false);
    l_ToCustomer->setWordWrap(true);
    l_ToCustomer->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    i_lang = new QLabel(this);
    i_lang->setObjectName(QStringLiteral("i_lang"));
    i_lang->setGeometry(405, 252, 36, 36);
    i_lang->setPixmap(m_frames[0]);
    i_lang->hide();
    i_langall = new QLabel(this);
    i_langall->setObjectName(QStringLiteral("i_langall"));
    i_langall->setGeometry(408, 291, 182, 62);
    i_langall->setPixmap(QPixmap(platform::artwork_file(QStringLiteral("langall.png"))));
    i_langall->hide();

    l_mode = make_label(this, "l_mode", {416, 32, 117, 43}, ui::pixel_font(hei, 14.25, true),
                        QStringLiteral("#FFFF80"), false);
    Label1 = make_label(this, "Label1", {59, 63, 105, 65},
                        ui::pixel_font(QStringLiteral("MS Sans Serif"), 18, true), QStringLiteral("#FFFFFF"), false);
    l_vendor = make_label(this, "l_vendor", {416, 440, 209, 25},
                          ui::pixel_font(QStringLiteral("Times New Roman"), 15), QStringLiteral("#FFFF00"), false);
    l_vendor->setText(QStringLiteral("www.lanyu.example"));
    // The filter gives these two labels their hover texts and click actions in eventFilter.
    Label1->installEventFilter(this);
    l_mode->installEventFilter(this);

    t_Curr_pos = new QTimer(this);
    t_Curr_pos->setObjectName(QStringLiteral("t_Curr_pos"));
    // The 300 ms here is only a start value; the Geometry step of load() replaces it from the
    // settings.
    t_Curr_pos->setInterval(300);
    connect(t_Curr_pos, &QTimer::timeout, this, &roomdesk::animate_cursor);

    t_reloadit = new QTimer(this);
    t_reloadit->setObjectName(QStringLiteral("t_reloadit"));
    t_reloadit->setInterval(1000);
    // The timer stops itself at its first timeout, so the player's replies are linked once, a
    // second after start-up ends unready.
    connect(t_reloadit, &QTimer::timeout, this, [this] {
        this->room().player().link_replies();  // errors are ignored
        t_reloadit->stop();
    });
    // A player that cannot be started again: the guests are told, requests still queue.
    connect(&room, &Room::player_lost, this, [this] { l_ToCustomer->setText(player_lost_text); });
    // The phone page's address, as a QR code and written out under it.
    i_phone = new QLabel(this);
    i_phone->setObjectName(QStringLiteral("i_phone"));
    i_phone->setGeometry(20, 236, 150, 150);
    i_phone->setAlignment(Qt::AlignCenter);
    l_phone = make_label(this, "l_phone", {0, 386, 190, 50}, ui::pixel_font(QStringLiteral("Courier New"), 8.25),
                         QStringLiteral("#FFFFFF"), false);
    l_phone->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    show_phone_url(room.phone_url());
    connect(&room, &Room::phone_url_changed, this, &roomdesk::show_phone_url);
    // The entry lives in the room; the two labels show it.
    connect(&room, &Room::entry_changed, this, [this] {
        l_DaiHao->setText(this->room().entry().code);
        l_ZhiShu->setText(this->room().entry().length);
    });

}

void roomdesk::show_phone_url(const QString &url)
{
    // An empty address hides both the code and the text.
    i_phone->setVisible(!url.isEmpty());
    l_phone->setVisible(!url.isEmpty());
    if (url.isEmpty())
        return;
    const QImage code = ui::qr_image(url, 1);
    // The code is drawn once at 1 px per module to learn its size. With a 150 px label and a code
    // 25 modules wide, each module gets 6 px. A null image keeps 1 px.
    const int module = code.isNull() ? 1 : qMax(1, i_phone->width() / code.width());
    i_phone->setPixmap(QPixmap::fromImage(ui::qr_image(url, module)));
    // The server, then the token in two halves: too long for one line beside the menu.
    const qsizetype token_at = url.indexOf(QLatin1Char('/'), url.indexOf(QLatin1String("//")) + 2);
    if (token_at < 0) {
        l_phone->setText(url);
        return;
    }
    const QString token = url.mid(token_at + 1);
    const qsizetype half = (token.size() + 1) / 2;
    l_phone->setText(url.left(token_at + 1) + QLatin1Char('\n') + token.left(half) + QLatin1Char('\n') + token.mid(half));
}

// The start-up sequence runs to its end inside this call. Its step signals reset the menu and hide
// the mouse cursor before the player starts, and adjust the screen after each step.
bool roomdesk::load()
{
    Label1->clear();
    StartupSequence startup(room(), ui::display_area());
    connect(&startup, &StartupSequence::step_starting, this, [this](StartupStep step) {
        if (step == StartupStep::PlayerStart) {
            DO_ESCAPE();
            ui::hide_cursor();
        }
    });
    connect(&startup, &StartupSequence::step_done, this, [this](const StartupStepOutcome &done) {
        show_startup_step(done);
    });
    const StartupOutcome outcome = startup.run();
    // The only false return, when the sequence has ended the console.
    if (outcome.ended)
        return false;  // nothing more is loaded: the console ends
    l_mode->setText(QStringLiteral("卡拉OK"));
    // When start-up is not ready, the menu still shows, and the timer links the player's replies a
    // second later.
    if (!outcome.ready()) {
        bring_to_front(this);
        t_reloadit->start();
        return true;
    }
    click_ME();
    return true;
}

void roomdesk::show_startup_step(const StartupStepOutcome &done)
{
    switch (done.step) {
    case StartupStep::Geometry: {
        const RunValues &c = room().values();
        setGeometry(c.screen_left, 0, c.screen_w_px, c.screen_h_px);
        // A negative setting counts as 0, which turns the heart animation off.
        t_Curr_pos->setInterval(qMax(0, read_setting_int(settings::menu_animation_ms)));
        if (t_Curr_pos->interval() == 0)
            t_Curr_pos->stop();  // an interval of 0 stops the animation
        break;
    }
    case StartupStep::CatalogueCopy:
        if (done.report)
            message_box(this, QStringLiteral("通知管理员"));
        break;
    case StartupStep::PlayerStart:
        bring_to_front(this);
        break;
    default:
        break;
    }
}

void roomdesk::shell_KTV()
{
    // A failure to start is ignored. The wait lets the player's window come up
    // before the console takes the focus back; without a player there is nothing to wait for.
    if (room().start_player(player_program()))
        delay_ms(600);
    bring_to_front(this);
}

void roomdesk::click_ME()
{
    bring_to_front(this);
    l_ToCustomer->clear();  // the message line is for the guests: nothing to say yet
}

// When the room's time is up, the menu is reset to entry 0 and the guests are told to contact the
// bar; callers then skip their action.
bool roomdesk::check_time_up()
{
    if (!room().lists().time_is_up())
        return false;
    DO_ESCAPE();
    l_ToCustomer->setText(QStringLiteral("对不起，您的时间已到，请和吧台联系。谢谢！"));
    return true;
}

void roomdesk::changeEvent(QEvent *event)
{
    // The heart animates only while the menu is the active window, and each activation checks
    // whether the time is up.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            if (t_Curr_pos->interval() > 0)
                t_Curr_pos->start();
            check_time_up();
        } else {
            t_Curr_pos->stop();
        }
    }
    Screen::changeEvent(event);
}

void roomdesk::place_cursor()
{
    // The rows are 65 px apart from y = 80, so entry 5 puts the cursor at y = 405.
    i_Curr_Pos->move(336, 80 + 65 * m_menu_index);
}

namespace {
// Every menu step clears the digit entry and hides the language marker before moving.
void step_menu(roomdesk *screen, std::int16_t &menu_index, std::int16_t &lang_index, int delta)
{
    screen->room().clear_entry();
    screen->i_lang->hide();
    // Adding 6 keeps the result non-negative: Up from 0 gives (0 - 1 + 6) % 6 = 5.
    menu_index = std::int16_t((menu_index + delta + 6) % 6);
    screen->i_Curr_Pos->move(336, 80 + 65 * menu_index);
    // Entry 1 swaps the code label for the length label and shows the length hint; every other
    // entry shows the code label.
    if (menu_index == 1) {
        screen->l_ZhiShu->show();
        screen->l_DaiHao->hide();
        screen->l_ToCustomer->setText(entry1_hint);
    } else {
        screen->l_ZhiShu->hide();
        screen->l_DaiHao->show();
    }
    if (menu_index == 5)
        screen->l_ToCustomer->setText(entry5_hint);
    // Entry 3 replaces the cursor with the language picker, starting on the first language.
    if (menu_index == 3) {
        screen->i_lang->show();
        screen->i_langall->show();
        screen->i_Curr_Pos->hide();
        lang_index = 0;
        screen->i_lang->move(405, 252);
    } else {
        screen->i_Curr_Pos->show();
        screen->i_langall->hide();
    }
}
}  // namespace

int roomdesk::DO_DOWN()
{
    step_menu(this, m_menu_index, m_lang_index, 1);
    return 0;
}

int roomdesk::DO_UP()
{
    step_menu(this, m_menu_index, m_lang_index, -1);
    return 0;
}

int roomdesk::DO_LEFT()
{
    // Entry 2 ignores Left altogether.
    if (m_menu_index == 2)
        return 0;
    const EntryDigits &entry = room().entry();
    // On entries 0 and 1, Left deletes the last digit typed. The language marker steps back on
    // every entry except 2, but it is only visible on entry 3.
    if (m_menu_index == 0 && !entry.code.isEmpty())
        room().set_code_digits(entry.code.chopped(1));
    else if (m_menu_index == 1 && !entry.length.isEmpty())
        room().set_length_digits(entry.length.chopped(1));
    // The marker wraps from the first language to the fourth: 0 becomes 3, drawn at x = 405 + 150
    // = 555.
    m_lang_index = std::int16_t(m_lang_index == 0 ? 3 : m_lang_index - 1);
    i_lang->move(405 + 50 * m_lang_index, 252);
    return 0;
}

int roomdesk::DO_RIGHT()
{
    if (m_menu_index != 3)
        return 0;
    // Right wraps from the fourth language to the first and matters only on entry 3.
    m_lang_index = std::int16_t(m_lang_index == 3 ? 0 : m_lang_index + 1);
    i_lang->move(405 + 50 * m_lang_index, 252);
    return 0;
}

int roomdesk::DO_ESCAPE()
{
    // Resets the whole menu to entry 0, with an empty entry, the code label, no picker, and the
    // cursor on the first row.
    room().clear_entry();
    l_ZhiShu->hide();
    l_DaiHao->show();
    i_lang->hide();
    i_langall->hide();
    m_menu_index = 0;
    m_lang_index = 0;
    place_cursor();
    i_Curr_Pos->show();
    i_lang->move(405, 252);
    return 0;
}

void roomdesk::show_song_list(const SongListRequest &request)
{
    // The menu hides after the room opens the list.
    room().open(request);
    hide();
}

int roomdesk::DO_SELECT()
{
    // The drink entry opens before the time check, so drinks stay available after the time is up.
    if (m_menu_index == 5) {
        room().open_drink_menu();
        return 0;
    }
    if (check_time_up())
        return 0;
    switch (m_menu_index) {
    case 2:
        if (room().open(SingerScreenRequest{}))
            hide();
        break;
    case 3:
        // Failing requests leave the menu visible and only put a message on the guest line.
        if (const auto request = room().song_list_request(QStringLiteral("lang"), m_lang_index, 3, m_lang_index))
            show_song_list(*request);
        else
            l_ToCustomer->setText(QStringLiteral("对不起，本语种暂时没歌"));
        break;
    case 4:
        if (const auto request = room().song_list_request(QStringLiteral("ying"), 0, 4, 0))
            show_song_list(*request);
        else
            l_ToCustomer->setText(QStringLiteral("对不起，暂时没有影片"));
        break;
    default:
        break;
    }
    return 0;
}

int roomdesk::DO_CHECK_NUM(int num_key_code)
{
    // The digit keys are 48 to 57. On entries 0 and 1 they give 0 to 9. Elsewhere they give 10 to
    // 19, which key_press takes as a restart on entry 0: '5' on entry 2 gives 15, then an escape,
    // then 5.
    return m_menu_index <= 1 ? num_key_code - 48 : num_key_code - 38;
}

int roomdesk::DO_DISP_NUM(int disp_num)
{
    if (m_menu_index == 0) {
        room().set_code_digits(room().entry().code + QString::number(disp_num));
        return 0;
    }
    if (m_menu_index == 1) {
        room().set_length_digits(room().entry().length + QString::number(disp_num));
        return 0;
    }
    // 99 means the menu is on neither digit entry, and no digit was added.
    return 99;
}

// Gives a code above 30 to request, a length from 1 to 30 to list, or 0 to wait for more digits.
int roomdesk::DO_CHECK_GO_WHERE()
{
    const EntryDigits &entry = room().entry();
    // A code counts once it has five digits: "00045" gives 45, while "00012" gives 0 and waits. A
    // code kept after a refusal reaches six digits with the next key and starts the entry over.
    if (m_menu_index == 0 && entry.code.size() > 4) {
        if (entry.code.size() > 5) {
            DO_ESCAPE();
            return 0;
        }
        const int n = entry.code.toInt();
        return n < 30 ? 0 : n;
    }
    if (m_menu_index == 1) {
        const QString text = entry.length;
        const int value = text.toInt();
        // A length of three digits or above 30 starts over. "12" gives 12, and "0" gives 0, which
        // opens nothing.
        if (text.size() > 2 || value > 30) {
            DO_ESCAPE();
            return 0;
        }
        return value;
    }
    return 0;
}

void roomdesk::request_by_code(int code)
{
    // The code is looked up in the program's song-number list file.
    const QString list = program_file(QStringLiteral("\\out\\num_of_song.txt"));
    const std::optional<listfile::ListRecord> song = look_up_request(list, code);
    // An unknown code is cleared along with its message, so the guest can type a new one.
    if (!song) {
        l_ToCustomer->setText(QStringLiteral("ROOMDESK 这首歌不存在或暂不能播."));
        room().set_code_digits(QString());
        return;
    }
    // A refused request keeps its code so the guest sees what was refused.
    if (const RequestOutcome queued = room().request_song(*song); !queued) {
        l_ToCustomer->setText(request_outcome_text(queued.result));
        return;  // the display keeps the code
    }
    room().set_code_digits(QString());
    // A queued song is still reported when the room has given up on the player.
    if (room().player_process().given_up())
        l_ToCustomer->setText(player_lost_text);  // queued, but nothing will play it
}

void roomdesk::open_length_list(int e)
{
    const auto request = room().song_list_request(QStringLiteral("w"), e, 1, 0);
    // With no songs of that length, the length digits are cleared so the next digit starts a new
    // length.
    if (!request) {
        l_ToCustomer->setText(QStringLiteral("对不起，暂时没%1字部歌曲").arg(e));
        room().set_length_digits(QString());
        return;
    }
    const SongListRequest list = *request;
    // The request is copied into the step, because the step runs after the wait.
    after_wait(300, [this, list] { show_song_list(list); });
}

void roomdesk::animate_cursor()
{
    // The frame index runs 0 to 5 and wraps, shared by the cursor and the language marker.
    m_frame = std::int16_t(m_frame == 5 ? 0 : m_frame + 1);
    if (i_Curr_Pos->isVisible()) {
        i_Curr_Pos->hide();
        i_Curr_Pos->setPixmap(m_frames[m_frame]);
        i_Curr_Pos->show();
    }
    if (i_lang->isVisible())
        i_lang->setPixmap(m_frames[m_frame]);
}

void roomdesk::key_down(int code, Qt::KeyboardModifiers)
{
    // Each key-down clears the guest line before acting.
    l_ToCustomer->clear();
    const KeyMap &k = room().keys();
    if (code == k.Left || code == k.Up || code == k.Right || code == k.Down) {
        // The player is sent "nstp" before every arrow acts on the menu.
        room().player().send(QStringLiteral("nstp"));
        if (code == k.Left)
            DO_LEFT();
        else if (code == k.Up)
            DO_UP();
        else if (code == k.Right)
            DO_RIGHT();
        else
            DO_DOWN();
    } else if (code == k.GeD) {
        if (!check_time_up())
            room().open(QueueScreenRequest{});
    } else if (code == k.TuiG) {
        // On the length entry, back-space starts the length over at "1"; elsewhere it removes a
        // digit like Left.
        if (m_menu_index == 1)
            room().set_length_digits(QStringLiteral("1"));
        else if (DO_LEFT() != 0)
            message_box(this, QStringLiteral("move left err"));
    } else if (code == k.MuLu) {
        if (DO_ESCAPE() != 0)
            message_box(this, QStringLiteral("esc err"));
    } else if (code == k.QuX) {
        if (DO_ESCAPE() != 0)
            message_box(this, QStringLiteral("sele err"));
    } else if (code == k.JiuD) {
        room().open_drink_menu();
    }
}

void roomdesk::player_key_passed(int, const QString &word)
{
    // Only the word "yes" acts here: it selects the current entry.
    l_ToCustomer->clear();
    // QueR also confirms the menu entry (unless TinZ shares its code and came first).
    if (word == QLatin1String("yes") && DO_SELECT() != 0)
        message_box(this, QStringLiteral("sele err"));
}

void roomdesk::key_press(QChar ch)
{
    // The shutdown key counts only as a single character, compared without case. It works even
    // while a key is busy.
    const QString pre_shut = shutdown_key();
    if (pre_shut.size() == 1 && QString(ch).toUpper() == pre_shut.toUpper()) {
        room().open_shutdown_box();
        return;
    }
    // The busy flag makes key_press ignore a character that arrives while an earlier one is still
    // being handled.
    if (key_busy())
        return;
    set_key_busy(true);
    // The character of Enter, Backspace or Esc follows the key-down that may just
    // have put a message on the line; it must not wipe it before anyone reads it.
    if (ch.unicode() >= 32)
        l_ToCustomer->clear();

    // Only the last four characters are kept, so the exit word is matched anywhere in the typing,
    // in any case.
    m_exit_code = (m_exit_code + ch).right(4);
    if (m_exit_code.toUpper() == QStringLiteral("K58W"))
        room().exit_procedure();

    // The PLUS10 key sets the length to "1" on the length entry; its character is compared by
    // code.
    if (ch.unicode() == ushort(room().keys().PLUS10)) {
        if (m_menu_index == 1)
            room().set_length_digits(QStringLiteral("1"));
    } else if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
        if (!check_time_up()) {
            int c = DO_CHECK_NUM(ch.unicode());
            if (c > 9) {
                DO_ESCAPE();
                c -= 10;
            }
            DO_DISP_NUM(c);
            const int e = DO_CHECK_GO_WHERE();
            // A code above 30 is requested after a 300 ms wait; a value from 1 to 30 opens the
            // length list.
            if (e > 30) {
                after_wait(300, [this, e] { request_by_code(e); });
            } else if (e >= 1) {
                open_length_list(e);
            }
        }
    }
    set_key_busy(false);
}

// The guard covers the screen being deleted while delay_ms lets events run; in that case the step
// is dropped.
void roomdesk::after_wait(int ms, const std::function<void()> &step)
{
    // Keys typed during the wait are held (keyPressEvent) and count, in
    // order, once the step is done: none is lost and none lands in its middle.
    m_waiting = true;
    const QPointer<roomdesk> self(this);
    delay_ms(ms);
    if (!self)
        return;
    m_waiting = false;
    step();
}

void roomdesk::keyPressEvent(QKeyEvent *event)
{
    // Ctrl with the token key is handled before the held-key check, so it works even during a
    // wait.
    if (event->key() == phone_token_key && (event->modifiers() & Qt::ControlModifier)) {
        room().renew_phone_token();  // the staff's key: pages opened so far are refused
        event->accept();
        return;
    }
    // During a wait, each key is copied and held, then accepted so it goes nowhere else.
    if (m_waiting) {
        m_held.append(std::shared_ptr<QKeyEvent>(event->clone()));
        event->accept();
        return;
    }
    const QPointer<roomdesk> self(this);
    Screen::keyPressEvent(event);
    // Held keys replay in order after the current key. The replay stops if a key starts a new
    // wait, which keeps the remaining keys held, or if the screen goes.
    while (self && !m_waiting && !m_held.isEmpty()) {
        if (!isVisible()) {
            m_held.clear();  // another screen took the keyboard: the held keys were not its
            break;
        }
        const std::shared_ptr<QKeyEvent> held = m_held.takeFirst();
        Screen::keyPressEvent(held.get());
    }
}

bool roomdesk::eventFilter(QObject *watched, QEvent *event)
{
    const bool over_exit = watched == Label1;
    const bool over_mode = watched == l_mode;
    if (!over_exit && !over_mode)
        return Screen::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        ui::show_cursor();
        t_hide_cursor->start();
        if (over_exit)
            Label1->setText(QStringLiteral("退出"));
        else
            l_mode->setText(room().values().karaoke_mode ? QStringLiteral("卡拉OK") : QStringLiteral("欣赏模式"));
        // Entering only sets the text and lets the event pass on; a move over the label is taken
        // here.
        return event->type() == QEvent::MouseMove;
    case QEvent::MouseButtonRelease:
        // Only a left-button release acts; other buttons pass on.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        if (over_exit) {
            room().exit_procedure();
        } else {
            // The mode is saved first and then flipped in the run values: "OK" stands for karaoke
            // and an empty value for the other mode.
            RunValues &c = room().values();
            if (c.karaoke_mode) {
                l_mode->setText(QStringLiteral("欣赏模式"));
                write_setting(settings::play_mode, QString());
            } else {
                l_mode->setText(QStringLiteral("卡拉OK"));
                write_setting(settings::play_mode, QStringLiteral("OK"));
            }
            c.karaoke_mode = !c.karaoke_mode;
        }
        return true;
    default:
        return false;
    }
}

void roomdesk::mouseMoveEvent(QMouseEvent *event)
{
    // Moving over the rest of the screen clears both labels; hovering over a label brings its text
    // back.
    Label1->clear();
    l_mode->clear();
    Screen::mouseMoveEvent(event);
}

}  // namespace ktv::desk
