#include "song_list/sele_a_song.h"

#include "listaccess.h"
#include "main_menu/msg.h"
#include "main_menu/roomdesk.h"
#include "player_link/playerlink.h"
#include "queue/now_array.h"
#include "queue/request_queue.h"
#include "roomdesk_func.h"
#include "song_list/disp_py.h"

#include "listfile/listroutines.h"
#include "text/gbk.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace ktv::desk {

namespace {
constexpr int name_tops[10] = {72, 104, 135, 167, 199, 230, 262, 294, 325, 357};
const QString title_font = QStringLiteral("黑体");
}  // namespace

sele_a_song::sele_a_song(QWidget *parent) : Screen(parent)
{
    setObjectName(QStringLiteral("sele_a_song"));
    setWindowTitle(QStringLiteral("澜屿KTV选歌"));
    set_background(QColor(0x00, 0x00, 0xFF), artwork_file(QStringLiteral("list_bg.png")));

    l_Caption = new QLabel(this);
    l_Caption->setObjectName(QStringLiteral("l_Caption"));
    l_Caption->move(69, 36);
    l_Caption->setFont(pixel_font(title_font, 14.25));
    QPalette caption_pal = l_Caption->palette();
    caption_pal.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xC0));
    caption_pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0xFF));
    l_Caption->setPalette(caption_pal);
    l_Caption->setAutoFillBackground(true);

    for (int r = 0; r < 10; ++r) {
        auto *digit = new QLabel(QString::number(r), this);
        digit->setObjectName(QStringLiteral("l_dh_%1").arg(r));
        digit->setGeometry(54, 72 + 32 * r, 20, 28);
        digit->setFont(pixel_font(title_font, 18));
        digit->setAlignment(Qt::AlignCenter);
        QPalette digit_pal = digit->palette();
        digit_pal.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
        digit->setPalette(digit_pal);
        digit->hide();
        l_dh[r] = digit;

        auto *name = new QLabel(this);
        name->setObjectName(QStringLiteral("l_SongName_%1").arg(r));
        name->setGeometry(76, name_tops[r], 388, 28);
        name->setFont(pixel_font(title_font, 18));
        name->setMouseTracking(true);
        name->setFrameShape(QFrame::Box);
        name->setLineWidth(1);
        QPalette pal = name->palette();
        pal.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
        name->setPalette(pal);
        l_SongName[r] = name;
        set_row_background(r, QStringLiteral("#FFFFFF"));
    }

    l_status = new QLabel(this);
    l_status->setObjectName(QStringLiteral("l_status"));
    l_status->setFont(pixel_font(title_font, 14.25));
    QPalette status_pal = l_status->palette();
    status_pal.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
    status_pal.setColor(QPalette::Window, QColor(0x00, 0x00, 0xFF));
    l_status->setPalette(status_pal);
    l_status->setAutoFillBackground(true);
}

namespace {
QPointer<sele_a_song> g_spare;  ///< built ahead, hidden, not loaded
}  // namespace

sele_a_song *sele_a_song::open_screen(const SongListRequest &request)
{
    if (auto *loaded = find_screen_as<sele_a_song>(QStringLiteral("sele_a_song")))
        unload_screen(loaded);  // a new list replaces the old one
    sele_a_song *screen = g_spare ? g_spare.data() : new sele_a_song;
    g_spare = nullptr;
    set_screen_loaded(screen, true);
    screen->load(request);
    // The screen of the next list is built while the guest reads this one.
    QTimer::singleShot(0, qApp, &sele_a_song::prepare_spare);
    return screen;
}

void sele_a_song::prepare_spare()
{
    if (g_spare)
        return;
    g_spare = new sele_a_song;
    set_screen_loaded(g_spare, false);
    g_spare->ensurePolished();
    g_spare->create();  // its window too, not only the widgets
}

void sele_a_song::set_row_background(int row, const QString &colour)
{
    QLabel *name = l_SongName[row];
    if (name->property("background").toString() == colour)
        return;
    // Palettes, not style sheets: a page change must stay far below one frame.
    const bool clear = colour == QLatin1String("transparent");
    name->setAutoFillBackground(!clear);
    if (!clear) {
        QPalette pal = name->palette();
        pal.setColor(QPalette::Window, QColor(colour));
        name->setPalette(pal);
    }
    name->setProperty("background", colour);
}

void sele_a_song::centre_status()
{
    l_status->adjustSize();
    l_status->move((width() - l_status->width()) / 2, 400);
}

void sele_a_song::load(const SongListRequest &request)
{
    m_request = request;
    const Console &c = console();
    setGeometry(c.screen_left, 0, c.screen_w_px, c.screen_h_px);
    m_group = 0;
    if (m_request.from_star()) {
        if (disp_py *strip = disp_py::strip(false))
            strip->hide();
    } else {
        disp_py *strip = disp_py::strip();
        strip->set_letters(QString::fromLatin1(initials::letters_of(initials::song_groups).data()));
        strip->show();
        move(c.screen_left, disp_py::height_px);  // the screen keeps its full height
    }
    l_Caption->setText(m_request.caption);
    l_Caption->adjustSize();

    // Page 1 needs the count and its own ten records only; the page starts and
    // title codes of the rest are read right after it is shown, or at the
    // first key that needs them, from the bytes read now.
    m_index = list_access().open_song_list(m_request.file);
    m_count = int(m_index->count);
    m_page_count = (m_count + 9) / 10;
    // What the page line holds until page 1 is shown (it stays for an empty list).
    l_status->setText(QStringLiteral("%1在%2").arg(m_count).arg(m_page_count));
    centre_status();
    show_page(1);
    bring_to_front(this);
    if (!m_index->complete)
        QTimer::singleShot(0, this, [this] { complete_index(); });
}

void sele_a_song::complete_index()
{
    if (m_index && !m_index->complete)
        m_index = list_access().complete_song_list(m_index);
}

void sele_a_song::show_page(int p)
{
    if (p <= 0 || p > m_page_count)
        return;
    if (p > m_index->pages.size())
        complete_index();
    for (int r = 0; r < 10; ++r) {
        l_SongName[r]->clear();
        set_row_background(r, QStringLiteral("#FFFFFF"));
        l_dh[r]->hide();
    }
    m_rows = list_access().page_rows(*m_index, p);
    for (int r = 0; r < m_rows.size() && r < 10; ++r) {
        l_SongName[r]->setText(gbk::to_unicode(m_rows.at(r).title));
        l_dh[r]->show();
    }
    m_page = p;
    l_status->setText(QStringLiteral("共%1页 第%2页").arg(m_page_count).arg(p));
    centre_status();
}

void sele_a_song::jump_by_initial()
{
    if (disp_py *strip = disp_py::strip(false))
        strip->set_Bk(m_group);
    complete_index();
    // The titles were read from this very file at loading; searching them
    // gives the page the file search would give, without reading it again.
    // No title reaching the initial shows page 1, however long the list is.
    const std::ptrdiff_t index =
        initials::first_reaching(m_index->first_codes, initials::song_groups[m_group].code);
    show_page(index < 0 ? 1 : int(index / listfile::songs_per_page) + 1);
}

void sele_a_song::Move_me_In()
{
    disp_py::strip()->show();
}

void sele_a_song::back()
{
    if (QWidget *singers = find_screen(QStringLiteral("sele_star"))) {
        disp_py::strip()->show();
        bring_to_front(singers);
    } else {
        return_to_main_menu();
    }
    unload_screen(this);
}

void sele_a_song::key_down(int code, Qt::KeyboardModifiers)
{
    play_key_click();
    const KeyMap &k = console().keys;
    if (code == k.GeD) {
        now_array::open_screen();
    } else if (k.is_banc(code)) {
        send_player_cmd(QStringLiteral("chc"));
    } else if (code == k.Down || code == k.XiaY) {
        show_page(m_page >= m_page_count ? 1 : m_page + 1);
    } else if (code == k.Up || code == k.SanY) {
        show_page(m_page <= 1 ? m_page_count : m_page - 1);
    } else if (const QString volume = k.volume_key_word(code); !volume.isEmpty()) {
        send_player_cmd(volume);
        bring_to_front(this);
    } else if (code == k.MuLu) {
        back();
    } else if (const QString word = k.play_key_word(code); !word.isEmpty()) {
        send_player_cmd(word);
    } else if (code == k.Right && !m_request.from_star()) {
        if (disp_py *strip = disp_py::strip(false))
            strip->reset_Bk();
        m_group = (m_group + 1) % group_count;
        jump_by_initial();
    } else if (code == k.Left && !m_request.from_star()) {
        if (disp_py *strip = disp_py::strip(false))
            strip->reset_Bk();
        m_group = m_group == 0 ? group_count - 1 : m_group - 1;
        jump_by_initial();
    }
}

void sele_a_song::key_press(QChar ch)
{
    if (m_choosing || ch < QLatin1Char('0') || ch > QLatin1Char('9'))
        return;
    const int digit = ch.unicode() - '0';
    const int i = (m_page - 1) * 10 + digit;
    if (m_page < 1 || i > song_count() - 1 || digit >= m_rows.size())
        return;
    const std::optional<listfile::ListRecord> song = look_up_request(m_request.file, m_rows.at(digit).code);
    if (!song) {
        message_box(this, QStringLiteral("sele_a_song 这首歌暂不能用"));
        return;
    }
    m_choosing = true;
    QPointer<sele_a_song> self(this);
    const QString blue = QStringLiteral("#0000FF");
    const QString clear = QStringLiteral("transparent");
    set_row_background(digit, clear);
    delay_ms(150);
    if (!self)
        return;
    set_row_background(digit, blue);
    delay_ms(150);
    if (!self)
        return;
    set_row_background(digit, clear);
    delay_ms(150);
    if (!self)
        return;
    set_row_background(digit, blue);
    set_row_background(digit, QStringLiteral("#FFFF00"));
    const RequestOutcome queued = append_request(*song);
    m_choosing = false;
    if (queued)
        msg::show_message(gbk::to_unicode(song->title) + QStringLiteral("\n 加入排队完毕"));
    else
        message_box(this, request_outcome_text(queued.result));
}

}  // namespace ktv::desk
