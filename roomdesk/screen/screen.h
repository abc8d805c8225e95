#pragma once

#include "room/screenstack.h"

#include <QWidget>

class QTimer;

namespace ktv::desk {

class Room;

/**
 * Base of every console screen: borderless, takes the keyboard, and turns a
 * key press into the two steps the screens were written for: the key-down
 * with the Windows virtual-key code, then the typed character, if any.
 * Mouse movement shows the pointer and hides it again 3 s later. A new
 * screen counts as loaded in the room's screen stack under its role.
 */
class Screen : public QWidget
{
    Q_OBJECT
public:
    Screen(Room &room, ScreenRole role, QWidget *parent = nullptr, Qt::WindowFlags extra = {});
    ~Screen() override;

    Room &room() const { return m_room; }
    ScreenRole role() const { return m_role; }

    /** Key-down with the virtual-key code \a code. */
    virtual void key_down(int code, Qt::KeyboardModifiers modifiers) {}
    /** The character typed by the same key press. */
    virtual void key_press(QChar ch) {}

    QTimer *t_hide_cursor = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    /** A colour fill behind the optional background picture. */
    void set_background(const QColor &colour, const QString &picture = {});
    void paintEvent(QPaintEvent *event) override;
    /**
     * The player keys of \a which (Room::PlayerKeys) passed on to the player;
     * a volume key also brings this screen to the front. The word sent, or
     * empty when \a code is none of them.
     */
    QString pass_player_key(int code, int which, Qt::KeyboardModifiers modifiers = {}, bool shift_holds_volume = false);

private:
    Room &m_room;
    ScreenRole m_role;
    QPixmap m_background;
};

}  // namespace ktv::desk
