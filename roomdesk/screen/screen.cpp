#include "screen/screen.h"

#include "room/keymap.h"
#include "room/room.h"

#include "ui/cursor.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPainter>
#include <QPixmapCache>
#include <QTimer>

namespace ktv::desk {

Screen::Screen(Room &room, ScreenRole role, QWidget *parent, Qt::WindowFlags extra)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | extra), m_room(room), m_role(role)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_room.screens().add(this, role);
    t_hide_cursor = new QTimer(this);
    t_hide_cursor->setObjectName(QStringLiteral("t_hide_cursor"));
    t_hide_cursor->setInterval(3000);
    connect(t_hide_cursor, &QTimer::timeout, this, [this] {
        t_hide_cursor->stop();
        ui::hide_cursor();
    });
}

Screen::~Screen()
{
    m_room.screens().remove(this);
}

void Screen::keyPressEvent(QKeyEvent *event)
{
    const int code = windows_vk(event);
    const QString text = event->text();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    event->accept();
    // A handler may close this screen; the character still belongs to it as on Windows.
    QPointer<Screen> self(this);
    if (code != 0)
        key_down(code, modifiers);
    if (self && text.size() == 1 && !modifiers.testFlag(Qt::ControlModifier))
        key_press(text.at(0));
}

void Screen::mouseMoveEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint())) {
        ui::show_cursor();
        t_hide_cursor->start();
    } else {
        t_hide_cursor->stop();
        ui::show_cursor();
    }
    QWidget::mouseMoveEvent(event);
}

QString Screen::pass_player_key(int code, int which, Qt::KeyboardModifiers modifiers, bool shift_holds_volume)
{
    const QString word =
        m_room.pass_player_key(code, which, modifiers.testFlag(Qt::ShiftModifier), shift_holds_volume);
    if (!word.isEmpty() && !m_room.keys().volume_key_word(code).isEmpty() && word == m_room.keys().volume_key_word(code))
        bring_to_front(this);
    return word;
}

void Screen::set_background(const QColor &colour, const QString &picture)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
    setAutoFillBackground(true);
    if (!picture.isEmpty() && !QPixmapCache::find(picture, &m_background)) {
        // Screens open often; each picture is decoded once.
        if (m_background.load(picture))
            QPixmapCache::insert(picture, m_background);
    }
}

void Screen::paintEvent(QPaintEvent *event)
{
    if (!m_background.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_background);  // drawn at the top-left corner, not stretched
    }
    QWidget::paintEvent(event);
}

}  // namespace ktv::desk
