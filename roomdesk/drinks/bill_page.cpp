/*
 * Shows the room's bill a page of lines at a time. The lines are read from the room's bar talk on
 * every render, so the page itself keeps only the offset of its first line. Opening the page
 * places it and asks the bar for a fresh bill. A bill_changed signal goes back to the first line
 * and renders again. Keys page through the lines or close the page, and closing unloads it and
 * emits page_closed once.
 */
#include "drinks/bill_page.h"

#include "room/room.h"

#include "ui/fonts.h"
#include "wire/bartalk.h"

#include <QLabel>

namespace ktv::desk {

BillPage::BillPage(Room &room, QWidget *parent) : Screen(room, ScreenRole::Other, parent, Qt::Tool)
{
    setObjectName(QStringLiteral("BillPage"));
    setWindowTitle(QStringLiteral("消费清单"));
    set_background(QColor(0x00, 0x00, 0xFF));
    resize(width_px, height_px);

    l_title = new QLabel(QStringLiteral("消费清单"), this);
    l_title->setObjectName(QStringLiteral("l_title"));
    l_title->setGeometry(8, 6, 217, 30);
    l_title->setFont(ui::pixel_font(QStringLiteral("宋体"), 21.75, true));
    l_title->setStyleSheet(QStringLiteral("color: #FFFF00; background: transparent;"));
    l_title->setAlignment(Qt::AlignCenter);

    l_lines = new QLabel(this);
    l_lines->setObjectName(QStringLiteral("l_lines"));
    l_lines->setGeometry(8, 42, 217, 290);
    l_lines->setFont(ui::pixel_font(QStringLiteral("宋体"), 14.25));
    l_lines->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    l_lines->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l_lines->setTextFormat(Qt::PlainText);
    l_lines->setWordWrap(true);

    // A new bill starts again at its top, because the old offset could lie past the end of a
    // shorter bill.
    connect(&room.bar_talk(), &wire::BarTalk::bill_changed, this, [this] {
        m_first = 0;
        render();
    });
}

void BillPage::open_page()
{
    move(room().values().screen_left + left_px, top_px);
    room().bar_talk().request_bill();
    render();
}

void BillPage::render()
{
    const QStringList lines = room().bar_talk().bill_lines();
    // mid() stops at the end of the list: with 25 lines and m_first at 22, only three lines show,
    // and an empty bill gives an empty label.
    l_lines->setText(lines.mid(m_first, lines_per_page).join(u'\n'));
}

void BillPage::key_down(int code, Qt::KeyboardModifiers)
{
    if (m_closing)
        return;
    const KeyMap &k = room().keys();
    const qsizetype count = room().bar_talk().bill_lines().size();
    if (code == k.JiuD || code == k.MuLu || code == k.QuX || code == k.QueR) {
        close_page();
    } else if (code == k.XiaY || code == k.Down) {
        // Paging down needs lines beyond the current page: with 11 per page and 20 lines, 0 goes
        // to 11, and 11 stays because 22 is not below 20.
        if (m_first + lines_per_page < count) {
            m_first += lines_per_page;
            render();
        }
    } else if (code == k.SanY || code == k.Up) {
        if (m_first > 0) {
            // qMax keeps the offset from going below the first line.
            m_first = qMax(0, m_first - lines_per_page);
            render();
        }
    }
}

void BillPage::close_page()
{
    // A key and the bill's owner can both close the page, so the second call does nothing.
    if (m_closing)
        return;
    m_closing = true;
    room().unload(this);
    Q_EMIT page_closed();
}

}  // namespace ktv::desk
