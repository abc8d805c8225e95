#include "main_menu/msg.h"

#include "room/room.h"

#include "ui/fonts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

namespace ktv::desk {

msg::msg(Room &room, QWidget *parent) : Screen(room, ScreenRole::Message, parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("msg"));
    setWindowTitle(QStringLiteral("提示"));
    set_background(QColor(0x00, 0x00, 0xFF));
    resize(389, 64);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(0, 0);
    Label1->setFont(ui::pixel_font(QStringLiteral("MS Sans Serif"), 18));
    Label1->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    t_unload = new QTimer(this);
    t_unload->setObjectName(QStringLiteral("t_unload"));
    t_unload->setInterval(1000);
    connect(t_unload, &QTimer::timeout, this, &msg::unload_and_hand_back);
    m_slide = new QTimer(this);
    m_slide->setInterval(10);
    connect(m_slide, &QTimer::timeout, this, &msg::slide);
}

msg *msg::show_message(Room &room, const QString &text)
{
    auto *box = new msg(room);
    box->Label1->setText(text);
    box->Label1->adjustSize();
    box->load();
    return box;
}

void msg::load()
{
    // A third into the console's own screen (its display on a room's television), so
    // that on a wider display the box stays off the player's window beside the console.
    const RunValues &values = room().values();
    move(values.screen_w_px / 3 + values.screen_left, -height());
    bring_to_front(this);
    m_slide->start();
}

void msg::slide()
{
    const int top = qMin(0, y() + slide_step_px);
    move(x(), top);
    if (top >= 0) {
        m_slide->stop();
        t_unload->start();
        Q_EMIT slid_in();
    }
}

QWidget *msg::unload_and_hand_back()
{
    if (m_done)
        return nullptr;
    m_done = true;
    t_unload->stop();
    m_slide->stop();
    room().unload(this);
    return room().hand_back();
}

void msg::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    // Only a typed character closes the box; the whole key press then goes to
    // the screen that gets the keyboard back, as if the box had not been there.
    if (event->text().size() != 1 || event->modifiers().testFlag(Qt::ControlModifier))
        return;
    // Keys that still reach a closed box (before it is gone) go the same way.
    QWidget *next = m_done ? room().hand_back_screen() : unload_and_hand_back();
    if (next && next != this) {
        // Posted, not sent: the box's own code has returned before the key is handled.
        QCoreApplication::postEvent(next, event->clone());
    }
}

}  // namespace ktv::desk
