/*
 * Drives the drink menu's six items: the waiter call, four catalogue tables and the bill. The Up
 * and Down keys move a highlight, and the confirm key flashes the item before act() carries it
 * out. The menu opens the console's bar link if it is not up and shows the bar's replies and link
 * failures on L_MSG. The drink page or bill page it opens is tracked through a QPointer and handed
 * the keyboard. Closing the menu, by key, by failure or half a second after the bar stops, first
 * closes any open page, then unloads the menu and emits menu_closed. run() waits on that signal.
 */
#include "drinks/jiu_dan.h"

#include "drinks/flash.h"
#include "drinks/jiushui.h"
#include "room/room.h"
#include "room/roomsettings.h"

#include "platform/paths.h"
#include "profile/profile.h"
#include "store/passwords.h"
#include "wire/barlink.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

namespace ktv::desk {

namespace {

// The six items sit 40 px apart and pair by index with the captions below.
constexpr int item_tops[6] = {8, 48, 88, 128, 168, 208};
const char16_t *const captions[6] = {u"服务员", u"酒类", u"饮料", u"咖啡 茶", u"小碟", u"消费清单"};

void set_item_look(QLabel *item, const QString &background)
{
    item->setStyleSheet(
        QStringLiteral("color: #FFFFFF; background: %1; border: 1px solid #FFFFFF;").arg(background));
}

}  // namespace

Jiu_dan::Jiu_dan(Room &room, wire::BarLink *link, quint16 port, QWidget *parent)
    : Screen(room, ScreenRole::DrinkMenu, parent, Qt::Tool), m_link(link), m_port(port), m_flash(new Flash(this)), m_stop_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("Jiu_dan"));
    setWindowTitle(QStringLiteral("酒单"));
    set_background(QColor(0x00, 0x00, 0xFF));
    resize(width_px, height_px);

    const QFont item_font = ui::pixel_font(QStringLiteral("宋体"), 21.75, true);
    for (int i = 0; i < 6; ++i) {
        items[i] = new QLabel(QString::fromUtf16(captions[i]), this);
        items[i]->setObjectName(QStringLiteral("l_server%1").arg(i));
        items[i]->setGeometry(8, item_tops[i], 169, 33);
        items[i]->setFont(item_font);
        items[i]->setMouseTracking(true);
        set_item_look(items[i], QStringLiteral("transparent"));
    }
    L_MSG = new QLabel(this);
    L_MSG->setObjectName(QStringLiteral("L_MSG"));
    L_MSG->setGeometry(8, 248, 177, 73);
    L_MSG->setFont(ui::pixel_font(QStringLiteral("宋体"), 14.25));
    L_MSG->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    L_MSG->setWordWrap(true);
    L_MSG->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_stop_timer->setSingleShot(true);
    m_stop_timer->setInterval(bar_stopped_ms);
    // After the bar stopped serving, the pages close before the menu so that each one unloads
    // itself.
    connect(m_stop_timer, &QTimer::timeout, this, [this] {
        if (m_page)
            m_page->close_page();
        if (m_bill)
            m_bill->close_page();
        close_menu();
    });

    // Replies without a message text leave the line as it is.
    connect(m_link, &wire::BarLink::reply_received, this, [this](wire::Reply reply) {
        const QString text = wire::reply_message(reply);
        if (!text.isEmpty())
            L_MSG->setText(text);
    });
    connect(m_link, &wire::BarLink::bar_stopped, this, [this] { m_stop_timer->start(); });
    connect(m_link, &wire::BarLink::connect_failed, this,
            [this] { L_MSG->setText(QStringLiteral("未连上吧台服务器")); });
}

// Each QPointer is null once its page has been deleted, so only pages still alive are deleted
// here.
Jiu_dan::~Jiu_dan()
{
    if (m_page)
        delete m_page.data();
    if (m_bill)
        delete m_bill.data();
}

void Jiu_dan::open_menu()
{
    move(room().values().screen_left + left_px, top_px);
    // Every visit starts on the waiter call with the yellow, not yet moved, highlight.
    m_now_server = 0;
    m_moved = false;
    m_item_opaque = true;
    paint_items();
    setWindowModality(Qt::ApplicationModal);
    bring_to_front(this);
    if (m_link->connected())
        return;  // the link of an earlier visit is used again
    // The address comes from the settings; a failed open only writes the message, and the menu
    // stays usable for keys.
    if (!m_link->open(read_setting(settings::bar_address), m_port))
        L_MSG->setText(QStringLiteral("未连上吧台服务器"));
}

// Runs a nested event loop until the menu closes or is destroyed.
void Jiu_dan::run(Room &room)
{
    // Kept above the main screen by the window manager as its transient window.
    auto *menu = new Jiu_dan(room, &room.bar_link(), wire::BarLink::station_port, room.screens().find(ScreenRole::Main));
    QEventLoop loop;
    connect(menu, &Jiu_dan::menu_closed, &loop, &QEventLoop::quit);
    connect(menu, &QObject::destroyed, &loop, &QEventLoop::quit);
    menu->open_menu();
    // If the menu is already closing, the quit signal has already fired, and exec() would wait for
    // nothing.
    if (!menu->m_closing)
        loop.exec();
}

bool Jiu_dan::flashing() const
{
    return m_flash->running();
}

void Jiu_dan::paint_items()
{
    for (int i = 0; i < 6; ++i) {
        QString background = QStringLiteral("transparent");
        // Yellow marks the first item before any move; red marks it after a move or a confirm.
        // During a flash the item turns transparent whenever m_item_opaque is false.
        if (i == m_now_server && m_item_opaque)
            background = m_moved ? QStringLiteral("#FF0000") : QStringLiteral("#FFFF00");
        set_item_look(items[i], background);
    }
}

void Jiu_dan::key_down(int code, Qt::KeyboardModifiers)
{
    // Keys are ignored while the menu closes, and also during the flash, so act() runs once for
    // the item that was confirmed.
    if (m_flash->running() || m_closing)
        return;  // the confirmed item is still flashing
    const KeyMap &k = room().keys();
    if (code == k.JiuD || code == k.MuLu || code == k.QuX) {
        close_menu();
    } else if (code == k.Up || code == k.Down) {
        // Adding 5 modulo 6 moves the highlight up one step and wraps: Up from 0 gives 5, and Down
        // from 5 gives 0.
        m_now_server = std::int16_t((m_now_server + (code == k.Up ? 5 : 1)) % 6);
        m_moved = true;
        paint_items();
    } else if (code == k.QueR) {
        confirm();
    }
}

void Jiu_dan::confirm()
{
    if (!m_link->connected()) {
        L_MSG->setText(QStringLiteral("没接通吧台服务"));
        return;  // no new attempt here: closing and opening the menu makes one
    }
    // Each step returns a closure that sets the flash state and repaints all items.
    auto look = [this](bool opaque) {
        return [this, opaque] {
            m_item_opaque = opaque;
            paint_items();
        };
    };
    // Four steps toggle the item for 900 ms in all. The closing step leaves the item opaque and
    // red before it acts.
    m_flash->start({{look(true), 200}, {look(false), 200}, {look(true), 300}, {look(false), 200}}, [this] {
        m_item_opaque = true;
        m_moved = true;
        paint_items();
        act();
    });
}

void Jiu_dan::act()
{
    // The highlight index picks the action: 0 the waiter call, 1 to 4 the tables wine, coco, cafe
    // and disc, and any other value the bill.
    switch (m_now_server) {
    case 0:
        // A failed send closes the link as well as the menu, so the next visit opens a new link.
        if (!m_link->send(wire::waiter_call(room().values().room_no_text)))
            fail_and_close();
        break;
    case 1:
        open_page(QStringLiteral("wine"));
        break;
    case 2:
        L_MSG->setText(QStringLiteral("饮料"));
        open_page(QStringLiteral("coco"));
        break;
    case 3:
        L_MSG->setText(QStringLiteral("咖啡"));
        open_page(QStringLiteral("cafe"));
        break;
    case 4:
        open_page(QStringLiteral("disc"));
        break;
    default:
        L_MSG->setText(QStringLiteral("消费清单"));
        open_bill();
        break;
    }
}

void Jiu_dan::open_bill()
{
    // A new page is made on each confirm; m_bill then tracks the latest one.
    auto *page = new BillPage(room(), this);
    m_bill = page;
    // When the page closes, the menu takes the front again unless the menu is itself closing.
    connect(page, &BillPage::page_closed, this, [this] {
        if (!m_closing)
            bring_to_front(this);
    });
    page->open_page();
    page->setWindowModality(Qt::ApplicationModal);
    bring_to_front(page);
}

bool Jiu_dan::open_page(const QString &table)
{
    // The catalogue copy and the file that holds its password are both found under the program's
    // folder.
    const QString database = program_file(QStringLiteral("\\value1.mdb"));
    const QString password =
        store::console_rooms_password(Profile(program_file(QStringLiteral("\\sys\\roomdesk.ini"))));
    auto *page = new JIUSHUI(room(), m_link, table, database, password, this);
    // A table that cannot be loaded deletes the page and ends the whole menu.
    if (!page->load_page()) {
        delete page;
        fail_and_close();
        return false;
    }
    m_page = page;
    connect(page, &JIUSHUI::page_closed, this, [this] {
        if (!m_closing)
            bring_to_front(this);
    });
    page->setWindowModality(Qt::ApplicationModal);
    bring_to_front(page);
    return true;
}

void Jiu_dan::fail_and_close()
{
    // The link is closed before the menu closes, so the next open_menu() connects again.
    m_link->close();
    close_menu();
}

// The order of steps matters. Cancelling the flash drops a pending act() that would otherwise run
// on an unloaded menu. The open pages close before the menu unloads. The signal comes last so that
// run() returns only after everything has closed.
void Jiu_dan::close_menu()
{
    if (m_closing)
        return;
    m_closing = true;
    m_flash->cancel();
    m_stop_timer->stop();
    if (m_page)
        m_page->close_page();
    if (m_bill)
        m_bill->close_page();
    room().unload(this);
    Q_EMIT menu_closed();
}

}  // namespace ktv::desk
