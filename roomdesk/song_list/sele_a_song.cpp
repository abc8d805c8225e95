/*
 * Shows one song list file ten titles a page. load opens the list index through Room::lists and
 * shows page 1 at once. The rest of the index is completed on the next event-loop pass, or earlier
 * when a later page or an initial jump needs it. A digit key picks a row of the page shown; the
 * row blinks on m_blink_timer over three steps before queue_chosen hands the song to
 * Room::request_song, and hideEvent queues a pending choice at once. Left and Right step the
 * initial group and jump to its page, only on lists that show the pinyin strip.
 */
#include "song_list/sele_a_song.h"

#include "room/consolesettings.h"
#include "room/playerlink.h"
#include "room/request_queue.h"
#include "room/room.h"
#include "song_list/disp_py.h"

#include "listfile/listroutines.h"
#include "platform/artwork.h"
#include "text/gbk.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace ktv::desk {

namespace {
// Tops of the ten title rows; the digits in front of them sit at 72 + 32 × row.
constexpr int name_tops[10] = {72, 104, 135, 167, 199, 230, 262, 294, 325, 357};
const QString title_font = QStringLiteral("黑体");
}  // namespace

sele_a_song::sele_a_song(Room &room, QWidget *parent) : Screen(room, ScreenRole::SongList, parent)
{
    set_player_keys(list_screen_player_keys());
    setObjectName(QStringLiteral("sele_a_song"));
    setWindowTitle(QStringLiteral("澜屿KTV选歌"));
    set_background(QColor(0x00, 0x00, 0xFF), platform::artwork_file(QStringLiteral("list_bg.png")));

    l_Caption = new QLabel(this);
    l_Caption->setObjectName(QStringLiteral("l_Caption"));
    l_Caption->move(69, 36);
    l_Caption->setFont(ui::pixel_font(title_font, 14.25));
    QPalette caption_pal = l_Caption->palette();
    caption_pal.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xC0));
    caption_pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0xFF));
    l_Caption->setPalette(caption_pal);
    l_Caption->setAutoFillBackground(true);

    for (int r = 0; r < 10; ++r) {
        auto *digit = new QLabel(QString::number(r), this);
        digit->setObjectName(QStringLiteral("l_dh_%1").arg(r));
        digit->setGeometry(54, 72 + 32 * r, 20, 28);
        digit->setFont(ui::pixel_font(title_font, 18));
        digit->setAlignment(Qt::AlignCenter);
        QPalette digit_pal = digit->palette();
        digit_pal.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
        digit->setPalette(digit_pal);
        digit->hide();
        l_dh[r] = digit;

        auto *name = new QLabel(this);
        name->setObjectName(QStringLiteral("l_SongName_%1").arg(r));
        name->setGeometry(76, name_tops[r], 388, 28);
        name->setFont(ui::pixel_font(title_font, 18));
        name->setMouseTracking(true);
        name->setFrameShape(QFrame::Box);
        name->setLineWidth(1);
        QPalette pal = name->palette();
        pal.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
        name->setPalette(pal);
        l_SongName[r] = name;
        // The cached "background" property starts empty, so this first call always paints the row.
        set_row_background(r, QStringLiteral("#FFFFFF"));
    }

    l_status = new QLabel(this);
    l_status->setObjectName(QStringLiteral("l_status"));
    l_status->setFont(ui::pixel_font(title_font, 14.25));
    QPalette status_pal = l_status->palette();
    status_pal.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
    status_pal.setColor(QPalette::Window, QColor(0x00, 0x00, 0xFF));
    l_status->setPalette(status_pal);
    l_status->setAutoFillBackground(true);

    m_blink_timer = new QTimer(this);
    m_blink_timer->setInterval(150);
    connect(m_blink_timer, &QTimer::timeout, this, &sele_a_song::blink_step);
}

void sele_a_song::set_row_background(int row, const QString &colour)
{
    QLabel *name = l_SongName[row];
    // The colour last applied is kept in the "background" property; asking for the same colour
    // again does nothing.
    if (name->property("background").toString() == colour)
        return;
    // Palettes, not style sheets: a page change must stay far below one frame.
    const bool clear = colour == QLatin1String("transparent");
    // "transparent" only turns the background fill off and leaves the palette as it was.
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
    // Fixed at 400 pixels from the top and centred across the width, after adjustSize has fitted
    // the label to its new text.
    l_status->move((width() - l_status->width()) / 2, 400);
}

void sele_a_song::load(const SongListRequest &request)
{
    m_request = request;
    const RunValues &c = room().values();
    setGeometry(c.screen_left, 0, c.screen_w_px, c.screen_h_px);
    // Every load starts at the first initial group, also on a spare screen that showed another
    // list before.
    m_group = 0;
    if (m_request.from_star()) {
        room().hide_strip();
    } else {
        room().show_strip(QString::fromLatin1(initials::letters_of(initials::song_groups).data()));
        move(c.screen_left, disp_py::height_px);  // the screen keeps its full height
    }
    l_Caption->setText(m_request.caption);
    l_Caption->adjustSize();

    // Page 1 needs the count and its own ten records only; the page starts and
    // title codes of the rest are read right after it is shown, or at the
    // first key that needs them, from the bytes read now.
    m_index = room().lists().open_song_list(m_request.file);
    m_count = int(m_index->count);
    // Rounds up: 25 songs give 3 pages, and 0 songs give 0 pages, for which show_page refuses
    // every page.
    m_page_count = (m_count + 9) / 10;
    // What the page line holds until page 1 is shown (it stays for an empty list).
    l_status->setText(QStringLiteral("%1在%2").arg(m_count).arg(m_page_count));
    centre_status();
    show_page(1);
    bring_to_front(this);
    // The deferred completion runs with this screen as its context object, so it is dropped if the
    // screen is deleted first.
    if (!m_index->complete)
        QTimer::singleShot(0, this, [this] { complete_index(); });
}

void sele_a_song::complete_index()
{
    // Does nothing without an index or once it is complete; otherwise the completed index replaces
    // the partial one.
    if (m_index && !m_index->complete)
        m_index = room().lists().complete_song_list(m_index);
}

void sele_a_song::show_page(int p)
{
    // Also rejects every page of an empty list, since m_page_count is then 0.
    if (p <= 0 || p > m_page_count)
        return;
    // A page beyond the page starts known so far needs the full index before its rows can be read.
    if (p > m_index->pages.size())
        complete_index();
    // Every row is reset first, so a short last page leaves its unused rows empty, white and
    // without a digit.
    for (int r = 0; r < 10; ++r) {
        l_SongName[r]->clear();
        set_row_background(r, QStringLiteral("#FFFFFF"));
        l_dh[r]->hide();
    }
    m_rows = room().lists().page_rows(*m_index, p);
    // Digits appear only on rows that got a song; key_press checks the same bound through
    // m_rows.size().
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
    // The strip lights the group's slot only when its letters are loaded.
    if (room().strip_loaded())
        room().light_strip(m_group);
    complete_index();
    // The titles were read from this very file at loading; searching them
    // gives the page the file search would give, without reading it again.
    // No title reaching the initial shows page 1, however long the list is.
    const std::ptrdiff_t index =
        initials::first_reaching(m_index->first_codes, initials::song_groups[m_group].code);
    // With ten songs a page, a first reaching title at index 23 gives 23 / 10 + 1 = page 3.
    show_page(index < 0 ? 1 : int(index / listfile::songs_per_page) + 1);
}

void sele_a_song::Move_me_In()
{
    room().show_strip();
}

void sele_a_song::back()
{
    // A singer screen that is still open gets the keyboard back with the strip shown again;
    // otherwise the main menu opens. Either way this screen is unloaded afterwards.
    if (QWidget *singers = room().screens().find(ScreenRole::Singers)) {
        room().show_strip();
        bring_to_front(singers);
    } else {
        room().open(MainMenuRequest{});
    }
    room().unload(this);
}

void sele_a_song::key_down(int code, Qt::KeyboardModifiers)
{
    const KeyMap &k = room().keys();
    if (code == k.GeD) {
        room().open(QueueScreenRequest{});
    } else if (code == k.Down || code == k.XiaY) {
        // Paging wraps: Down on the last page shows page 1 and Up on page 1 shows the last; on an
        // empty list show_page refuses both.
        show_page(m_page >= m_page_count ? 1 : m_page + 1);
    } else if (code == k.Up || code == k.SanY) {
        show_page(m_page <= 1 ? m_page_count : m_page - 1);
    } else if (code == k.MuLu) {
        back();
    } else if (code == k.Right && !m_request.from_star()) {
        // The old slot is unlit before the group changes, so only the new group's slot ends up
        // lit.
        room().unlight_strip();
        // Groups wrap in both directions over group_count.
        m_group = (m_group + 1) % group_count;
        jump_by_initial();
    } else if (code == k.Left && !m_request.from_star()) {
        room().unlight_strip();
        m_group = m_group == 0 ? group_count - 1 : m_group - 1;
        jump_by_initial();
    }
}

void sele_a_song::key_press(QChar ch)
{
    // Digits are ignored during a blink, so only one song is chosen at a time.
    if (m_choosing || ch < QLatin1Char('0') || ch > QLatin1Char('9'))
        return;
    const int digit = ch.unicode() - '0';
    // i is the song's place in the whole list: digit 3 on page 2 is song 13, which must be below
    // song_count.
    const int i = (m_page - 1) * 10 + digit;
    if (m_page < 1 || i > song_count() - 1 || digit >= m_rows.size())
        return;
    // The row's code is looked up in the list file again; a song that is not found gives a message
    // and nothing is chosen.
    const std::optional<listfile::ListRecord> song = look_up_request(m_request.file, m_rows.at(digit).code);
    if (!song) {
        message_box(this, QStringLiteral("sele_a_song 这首歌暂不能用"));
        return;
    }
    m_choosing = true;
    m_chosen = *song;
    m_chosen_row = digit;
    m_blink = 0;
    // The row blinks on a timer of this screen; the song is queued at its end,
    // or at once when the screen goes before (hideEvent).
    set_row_background(digit, QStringLiteral("transparent"));
    // The row starts cleared, and the timer then runs three 150 ms steps.
    m_blink_timer->start();
}

void sele_a_song::blink_step()
{
    ++m_blink;
    // Steps 1 and 2 switch between blue and clear. Step 3 stops the timer, leaves the row yellow
    // and queues the song, 450 ms after the digit.
    if (m_blink == 1) {
        set_row_background(m_chosen_row, QStringLiteral("#0000FF"));
    } else if (m_blink == 2) {
        set_row_background(m_chosen_row, QStringLiteral("transparent"));
    } else {
        m_blink_timer->stop();
        set_row_background(m_chosen_row, QStringLiteral("#0000FF"));
        set_row_background(m_chosen_row, QStringLiteral("#FFFF00"));
        queue_chosen();
    }
}

void sele_a_song::queue_chosen()
{
    // Nothing to do when no choice is pending, for example after the blink has already queued it.
    if (!m_chosen)
        return;
    m_blink_timer->stop();
    const listfile::ListRecord song = *m_chosen;
    // The choice is cleared before the request, so a later call from the timer or hideEvent finds
    // nothing and the song is queued only once.
    m_chosen.reset();
    m_choosing = false;
    if (const RequestOutcome queued = room().request_song(song); !queued)
        message_box(this, request_outcome_text(queued.result));
}

void sele_a_song::hideEvent(QHideEvent *event)
{
    // A list that goes during the blink still queues the chosen song.
    queue_chosen();
    Screen::hideEvent(event);
}

}  // namespace ktv::desk
