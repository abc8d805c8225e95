/*
 * Singer list screen. load puts up the initials strip with the singer groups, reads the singer
 * table and shows ten names a page, each with the digit that picks it. Up and Down turn the pages
 * with wrap-around. Left and Right step through the initial groups and jump to the page whose
 * names first reach the chosen group. A digit asks the room for that singer's song list and hides
 * the screen. A random picture from the wav folder changes on each paging or group key.
 */
#include "singer/sele_star.h"

#include "room/consolesettings.h"
#include "room/playerlink.h"
#include "room/room.h"

#include "platform/artwork.h"
#include "text/gbk.h"
#include "ui/fonts.h"

#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QRandomGenerator>

namespace ktv::desk {

namespace {
// Top-left corner of row r's name box; digit_at holds the position of row r's digit label.
constexpr QPoint name_at[10] = {{80, 45},   {80, 88},   {80, 128},  {80, 168},  {80, 208},
                                {96, 248},  {120, 288}, {136, 328}, {176, 368}, {224, 408}};
constexpr QPoint digit_at[10] = {{48, 48},  {48, 96},   {48, 136},  {48, 176},  {48, 216},
                                 {72, 256}, {96, 296},  {112, 336}, {144, 376}, {200, 416}};
/** A name box holds three characters of the name font; a longer name gets a font that fits it. */
constexpr QSize name_size(114, 36);
constexpr double name_points = 21.75;

void fit_name(QLabel *label, const QString &name)
{
    QFont font = ui::pixel_font(QStringLiteral("黑体"), name_points, true);
    // The usable width inside the frame, less a 4 px margin.
    const int room = label->width() - 2 * label->frameWidth() - 4;
    // The pixel size drops by one until the name fits or reaches 12 px. At 12 px it stays, even if
    // the name is still too wide.
    while (font.pixelSize() > 12 && QFontMetrics(font).horizontalAdvance(name) > room)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
    label->setText(name);
}
}  // namespace

sele_star::sele_star(Room &room, QWidget *parent) : Screen(room, ScreenRole::Singers, parent)
{
    // These rules let this screen's paging, menu, queue and arrow keys reach key_down below in
    // place of a player key sharing their code.
    set_player_keys(list_screen_player_keys());
    setObjectName(QStringLiteral("sele_star"));
    setWindowTitle(QStringLiteral("澜屿KTV歌星"));
    set_background(QColor(0xFF, 0x80, 0xFF), platform::artwork_file(QStringLiteral("star_bg.png")));
    const QString hei = QStringLiteral("黑体");
    for (int r = 0; r < 10; ++r) {
        auto *name = new QLabel(this);
        name->setObjectName(QStringLiteral("l_starname_%1").arg(r));
        name->setGeometry(QRect(name_at[r], name_size));
        name->setFont(ui::pixel_font(hei, name_points, true));
        name->setStyleSheet(QStringLiteral("color: #FFFFFF; background-color: #0000FF; border: 1px solid #808080;"));
        name->setMouseTracking(true);
        l_starname[r] = name;
        auto *digit = new QLabel(QString::number(r), this);
        digit->setObjectName(QStringLiteral("l_dh_%1").arg(r));
        digit->move(digit_at[r]);
        digit->setFont(ui::pixel_font(hei, 18));
        digit->setStyleSheet(QStringLiteral("color: #0000FF; background: transparent;"));
        digit->adjustSize();
        l_dh[r] = digit;
    }
    l_Status = new QLabel(this);
    l_Status->setObjectName(QStringLiteral("l_Status"));
    l_Status->setFont(ui::pixel_font(QStringLiteral("仿宋_GB2312"), 14.25));
    l_Status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l_Status->setStyleSheet(QStringLiteral("color: palette(window-text); background-color: #FFFF80;"));
    l_Status->hide();
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(400, 112, 137, 153);
    Image2->setScaledContents(true);
}

sele_star *sele_star::open_screen(Room &room)
{
    // A loaded singer screen is reused rather than a second one built.
    if (auto *loaded = qobject_cast<sele_star *>(room.screens().find(ScreenRole::Singers))) {
        bring_to_front(loaded);
        return loaded;
    }
    auto *screen = new sele_star(room);
    if (!screen->load()) {
        delete screen;  // nothing of it ran yet but its loading, which returned
        return nullptr;
    }
    return screen;
}

bool sele_star::load()
{
    const RunValues &c = room().values();
    m_group = 0;
    // Remembered so that a failed table read can put the strip back as it was.
    const bool strip_was_loaded = room().strip_loaded();
    room().show_strip(QString::fromLatin1(initials::letters_of(initials::singer_groups).data()));
    // The screen sits below the strip, starting at y = strip_height_px.
    setGeometry(c.screen_left, strip_height_px, c.screen_w_px, c.screen_h_px);
    for (QLabel *name : l_starname)
        name->clear();
    // Sorted by name, ignoring case; disp_IMAGE2 picks from this list.
    m_pictures = QDir(program_file(QStringLiteral("\\wav\\")))
                     .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name | QDir::IgnoreCase);

    m_count = room().lists().count_files(program_file(QStringLiteral("\\out\\")), QStringLiteral("star*.txt"));
    // With no singers, the screen is still shown, empty, and load reports success.
    if (m_count <= 0) {
        m_count = 0;
        m_page_count = 0;
        m_page = 0;
        bring_to_front(this);
        return true;
    }
    // Whole pages, rounded up: 23 singers give 2 + 1 = 3 pages.
    m_page_count = m_count / 10 + (m_count % 10 ? 1 : 0);
    m_page = 1;
    if (!room().lists().read_singer_table(&m_rows)) {
        // Nothing is shown: the strip this loading put up goes too, so it never stays over the menu.
        if (strip_was_loaded)
            room().hide_strip();
        else
            room().unload_strip();
        return false;
    }
    // The jump by initial stops at an empty name: names after it never count.
    m_codes.clear();
    // m_codes holds the first-character code of each name in table order, and jump_by_initial
    // searches it.
    for (const listfile::SingerRow &row : std::as_const(m_rows)) {
        if (row.name.isEmpty())
            break;
        m_codes.append(gbk::first_char_code(row.name));
    }
    show_page(1);
    disp_IMAGE2();
    bring_to_front(this);
    return true;
}

void sele_star::centre_status()
{
    l_Status->adjustSize();
    l_Status->move((width() - l_Status->width()) / 2, 24);
    l_Status->show();
}

void sele_star::show_page(int p)
{
    for (QLabel *name : l_starname)
        name->clear();
    const int first = (p - 1) * 10;
    // Example: page 3 of 23 singers shows indexes 20 to 22 in rows 0 to 2, and the other rows stay
    // empty. Indexes past the rows actually read are skipped.
    const int last = qMin(first + 9, m_count - 1);
    for (int i = first; i <= last; ++i)
        if (i >= 0 && i < m_rows.size())
            fit_name(l_starname[i - first], gbk::to_unicode(m_rows.at(i).name));
    m_page = p;
    l_Status->setText(QStringLiteral("共%1页第%2页 有%3个歌星").arg(m_page_count).arg(p).arg(m_count));
    centre_status();
}

void sele_star::next_page()
{
    if (m_count == 0)
        return;
    // Paging past the last page wraps to the first, and previous_page wraps from the first page to
    // the last.
    show_page(m_page >= m_page_count ? 1 : m_page + 1);
}

void sele_star::previous_page()
{
    if (m_count == 0)
        return;
    show_page(m_page <= 1 ? m_page_count : m_page - 1);
}

void sele_star::jump_by_initial()
{
    if (room().strip_loaded())
        room().light_strip(m_group);
    if (m_count == 0)
        return;
    const std::ptrdiff_t j = initials::first_reaching(m_codes, initials::singer_groups[m_group].code);
    // first_reaching gives a singer index, and its page is index / 10 + 1: index 37 lands on page
    // 4. A negative result falls back to page 1.
    show_page(j < 0 ? 1 : int(j / 10) + 1);
}

void sele_star::disp_IMAGE2()
{
    if (m_pictures.isEmpty())
        return;
    // bounded(n) returns 0 to n−1, so any listed picture can be chosen.
    const QString name = m_pictures.at(QRandomGenerator::global()->bounded(int(m_pictures.size())));
    QPixmap picture(QDir(program_file(QStringLiteral("\\wav\\"))).filePath(name));
    // A file that does not load leaves the previous picture and m_picture as they were.
    if (picture.isNull())
        return;
    Image2->setPixmap(picture);
    m_picture = name;
}

void sele_star::Move_me_In()
{
    room().show_strip();
}

void sele_star::back_to_menu()
{
    // The main menu is opened before this screen is unloaded.
    room().open(MainMenuRequest{});
    room().unload(this);
}

void sele_star::key_down(int code, Qt::KeyboardModifiers)
{
    const KeyMap &k = room().keys();
    if (code == k.GeD) {
        room().open(QueueScreenRequest{});
    } else if (code == k.Up || code == k.SanY) {
        previous_page();
        disp_IMAGE2();
    } else if (code == k.Down || code == k.XiaY) {
        next_page();
        disp_IMAGE2();
    } else if (code == k.MuLu) {
        back_to_menu();
    } else if (code == k.Left) {
        disp_IMAGE2();
        room().unlight_strip();
        // Left and Right wrap across the group_count groups: Left from group 0 goes to the last
        // group. The old cell is unlit before the group changes.
        m_group = m_group == 0 ? group_count - 1 : m_group - 1;
        jump_by_initial();
    } else if (code == k.Right) {
        disp_IMAGE2();
        room().unlight_strip();
        m_group = (m_group + 1) % group_count;
        jump_by_initial();
    }
}

void sele_star::key_press(QChar ch)
{
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
        return;
    // A digit picks a row of the current page: page 2 with digit 3 gives index 13.
    const int i = (m_page - 1) * 10 + (ch.unicode() - '0');
    if (m_count == 0 || i < 0 || i > m_count - 1 || i >= m_rows.size())
        return;
    const listfile::SingerRow &row = m_rows.at(i);
    std::optional<SongListRequest> request = room().song_list_request(QStringLiteral("star"), row.number, 2, 0);
    // Without a request, the screen goes back to the menu instead.
    if (!request) {
        back_to_menu();
        return;
    }
    request->singer = gbk::to_unicode(row.name);
    room().open(*request);
    // Hidden, not unloaded: the screen stays in the room's stack, so a later open_screen brings
    // back this same screen with its page intact.
    hide();
}

}  // namespace ktv::desk
