/*
 * One page of a drink catalogue table, holding four rows of name, price and quantity. The rows are
 * filled from a DrinkList whose changed signal redraws them, and the highlighted row is painted
 * red. Keys page the list, move the highlight and change quantities through the list. The confirm
 * key flashes the highlighted row, then sends its order over the bar link, and the page stays open
 * for further orders. Closing cancels any flash, unloads the page and emits page_closed once.
 */
#include "drinks/jiushui.h"

#include "drinks/flash.h"
#include "room/room.h"

#include "store/drinklist.h"
#include "wire/barlink.h"
#include "ui/fonts.h"
#include "platform/artwork.h"

#include <QLabel>
#include <QPointer>

namespace ktv::desk {

namespace {

// Each row's name sits above that row's price and quantity, whose tops are given by row_tops.
constexpr int name_tops[4] = {8, 80, 152, 232};
constexpr int row_tops[4] = {40, 112, 192, 272};
const QString red = QStringLiteral("#FF0000");
const QString blue = QStringLiteral("#0000FF");

// The look is set only through a style sheet, so each call replaces the label's whole style.
void set_look(QLabel *label, const QString &text_colour, const QString &background)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(text_colour, background));
}

QLabel *make_label(QWidget *parent, const QString &name, const QFont &font)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setMouseTracking(true);
    set_look(label, QStringLiteral("#FFFFFF"), blue);
    return label;
}

}  // namespace

JIUSHUI::JIUSHUI(Room &room, wire::BarLink *link, const QString &curr_TYPE, const QString &database,
                 const QString &password, QWidget *parent)
    : Screen(room, ScreenRole::Other, parent, Qt::Tool), m_link(link), m_type(curr_TYPE),
      m_list(new store::DrinkList(database, password, curr_TYPE, this)), m_flash(new Flash(this))
{
    setObjectName(QStringLiteral("JIUSHUI"));
    setWindowTitle(QStringLiteral("酒水"));
    set_background(QColor(0x00, 0x00, 0xFF));
    resize(width_px, height_px);

    // All four rows share one picture, scaled to each row's 234 by 40 px band.
    const QPixmap row_picture(platform::artwork_file(QStringLiteral("drink_row.png")));
    const QFont name_font = ui::pixel_font(QStringLiteral("MS Sans Serif"), 18);
    const QFont number_font = ui::pixel_font(QStringLiteral("Times New Roman"), 20.25);
    for (int r = 0; r < 4; ++r) {
        i_row[r] = new QLabel(this);
        i_row[r]->setObjectName(QStringLiteral("i_row%1").arg(r));
        i_row[r]->setGeometry(0, row_tops[r], 234, 40);
        i_row[r]->setScaledContents(true);
        i_row[r]->setPixmap(row_picture);
        i_row[r]->setMouseTracking(true);

        l_name[r] = make_label(this, QStringLiteral("l_name%1").arg(r), name_font);
        l_name[r]->setGeometry(8, name_tops[r], 225, 33);
        l_name[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

        l_price[r] = make_label(this, QStringLiteral("l_price%1").arg(r), number_font);
        l_price[r]->move(32, row_tops[r]);
        l_num[r] = make_label(this, QStringLiteral("l_num%1").arg(r), number_font);
        l_num[r]->move(178, row_tops[r]);
        l_num[r]->setAlignment(Qt::AlignCenter);
    }
    l_msg = new QLabel(this);
    l_msg->setObjectName(QStringLiteral("l_msg"));
    l_msg->setGeometry(8, 312, 217, 25);
    l_msg->setFont(name_font);
    set_look(l_msg, red, QStringLiteral("#FFFF80"));
    l_msg->hide();

    // The labels are filled only through this connection, so the rows show only after the list
    // reports a change.
    connect(m_list, &store::DrinkList::changed, this, &JIUSHUI::show_rows);
}

JIUSHUI::~JIUSHUI() = default;

bool JIUSHUI::load_page()
{
    // The page is placed before the load. When the load fails, the caller deletes the page.
    move(room().values().screen_left + left_px, top_px);
    if (!m_list->load(1))
        return false;
    l_msg->hide();
    return true;
}

QString JIUSHUI::error() const
{
    return m_list->error();
}

bool JIUSHUI::flashing() const
{
    return m_flash->running();
}

void JIUSHUI::show_rows()
{
    const auto &rows = m_list->rows();
    // When fewer than four rows come back, the remaining labels keep their earlier text.
    for (int r = 0; r < 4 && r < rows.size(); ++r) {
        l_name[r]->setText(rows[r].name);
        l_price[r]->setText(rows[r].price);
        // Prices and quantities have no set width; adjustSize fits each label to its new text.
        l_price[r]->adjustSize();
        l_num[r]->setText(QString::number(rows[r].quantity));
        l_num[r]->adjustSize();
    }
    paint_rows();
}

void JIUSHUI::paint_rows()
{
    for (int r = 0; r < 4; ++r) {
        // The row equal to the list's row index is painted red; an index outside 0 to 3 leaves
        // every row blue.
        const QString &background = r == m_list->row_index() ? red : blue;
        for (QLabel *label : {l_name[r], l_price[r], l_num[r]})
            set_look(label, QStringLiteral("#FFFFFF"), background);
    }
}

void JIUSHUI::key_down(int code, Qt::KeyboardModifiers)
{
    // Keys are ignored during the flash, so the row cannot change before its order is sent.
    if (m_flash->running() || m_closing)
        return;  // the confirmed row is still flashing
    const KeyMap &k = room().keys();
    if (code == k.JiuD || code == k.MuLu || code == k.QuX) {
        close_page();
    } else if (code == k.XiaY) {
        // Paging hides the earlier message, which belonged to the previous page.
        m_list->page_down();
        l_msg->hide();
    } else if (code == k.SanY) {
        m_list->page_up();
        l_msg->hide();
    } else if (code == k.Up) {
        m_list->move_highlight(-1);
    } else if (code == k.Down) {
        m_list->move_highlight(1);
    } else if (code == k.Left) {
        m_list->change_quantity(-1);
    } else if (code == k.Right) {
        m_list->change_quantity(1);
    } else if (code == k.QueR) {
        confirm();
    }
}

void JIUSHUI::confirm()
{
    // Without a connection there is no flash and no order, only the message.
    if (!m_link->connected()) {
        l_msg->setText(QStringLiteral("吧台不在服务中"));
        l_msg->show();
        return;
    }
    // The row is taken at confirm time; the flash steps light that row's name and quantity.
    const int r = m_list->row_index();
    auto look = [this, r](const QString &background) {
        return [this, r, background] {
            set_look(l_name[r], QStringLiteral("#FFFFFF"), background);
            set_look(l_num[r], QStringLiteral("#FFFFFF"), background);
        };
    };
    // Three steps take 700 ms. The closing step restores the highlight look, then sends the order.
    m_flash->start({{look(blue), 300}, {look(red), 200}, {look(blue), 200}}, [this] {
        paint_rows();
        send_order();
    });
}

void JIUSHUI::send_order()
{
    wire::Category category;
    // An unloaded list or a table name with no category closes the page instead of sending.
    if (!m_list->loaded() || !wire::category_of_table(m_type, &category)) {
        close_page();
        return;
    }
    const store::DrinkRow &row = m_list->current();
    // The order carries the category, the room number text, and the current row's id and quantity.
    // A failed send closes only this page.
    if (!m_link->send(wire::order_message(category, room().values().room_no_text, row.id, row.quantity)))
        close_page();  // the menu stays
}

void JIUSHUI::close_page()
{
    // Both a key and the drink menu can close the page, so the second call does nothing.
    if (m_closing)
        return;
    m_closing = true;
    m_flash->cancel();
    room().unload(this);
    Q_EMIT page_closed();
}

}  // namespace ktv::desk
