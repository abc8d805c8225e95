#pragma once

#include "screen/screen.h"

class QLabel;
class QTimer;

namespace ktv::desk {

/**
 * The timed message box: slides in from the top edge, stays one second and
 * gives the keyboard back through the room (Room::hand_back_order). A typed
 * character closes it and counts on the screen that gets the keyboard back,
 * so no key a guest types is half taken by the box.
 */
class msg : public Screen
{
    Q_OBJECT
public:
    explicit msg(Room &room, QWidget *parent = nullptr);

    /** Sets the text and shows a new box. */
    static msg *show_message(Room &room, const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

public:

    QLabel *Label1 = nullptr;
    QTimer *t_unload = nullptr;
    /** Pixels moved per step of the slide-in (one step every 10 ms). */
    static inline int slide_step_px = 4;

Q_SIGNALS:
    void slid_in();

private:
    void load();
    void slide();
    /** Closes the box; the screen that got the keyboard back. */
    QWidget *unload_and_hand_back();

    QTimer *m_slide = nullptr;
    bool m_done = false;
};

}  // namespace ktv::desk
