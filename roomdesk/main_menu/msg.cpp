/*
 * The timed message box. It starts just above the top edge and slides down in 10 ms steps. Once it
 * reaches the top it starts a one-second timer and emits slid_in. The timer or any typed character
 * unloads the box and brings the hand-back screen to the front.
 */
#include "main_menu/msg.h"

#include "roomdesk_func.h"

#include <QLabel>
#include <QTimer>

namespace ktv::desk {

msg::msg(QWidget *parent) : Screen(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("msg"));
    setWindowTitle(QStringLiteral("提示"));
    set_background(QColor(0x00, 0x00, 0xFF));
    resize(389, 64);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(0, 0);
    Label1->setFont(pixel_font(QStringLiteral("MS Sans Serif"), 18));
    Label1->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    t_unload = new QTimer(this);
    t_unload->setObjectName(QStringLiteral("t_unload"));
    t_unload->setInterval(1000);
    // The unload timer starts only when the slide ends, so the second counts from the box being
    // fully in.
    connect(t_unload, &QTimer::timeout, this, &msg::unload_and_hand_back);
    m_slide = new QTimer(this);
    m_slide->setInterval(10);
    connect(m_slide, &QTimer::timeout, this, &msg::slide);
}

msg *msg::show_message(const QString &text)
{
    auto *box = new msg;
    box->Label1->setText(text);
    box->Label1->adjustSize();
    box->load();
    return box;
}

void msg::load()
{
    // A third into the console's own screen (its display on a room's television), so
    // that on a wider display the box stays off the player's window beside the console.
    move(console().screen_w_px / 3 + console().screen_left, -height());
    bring_to_front(this);
    m_slide->start();
}

void msg::slide()
{
    // qMin stops the box exactly at the top. A 64 px box moving 4 px per step needs 16 steps,
    // which takes about 160 ms.
    const int top = qMin(0, y() + slide_step_px);
    move(x(), top);
    if (top >= 0) {
        m_slide->stop();
        t_unload->start();
        Q_EMIT slid_in();
    }
}

void msg::unload_and_hand_back()
{
    // The timer and a key can both close the box, so only the first call acts.
    if (m_done)
        return;
    m_done = true;
    t_unload->stop();
    m_slide->stop();
    // The screen that gets the keyboard back is fetched while the box still exists, then brought
    // to the front after the unload.
    QWidget *next = hand_back_screen();
    unload_screen(this);
    bring_to_front(next);
}

void msg::key_press(QChar)
{
    unload_and_hand_back();
}

}  // namespace ktv::desk
