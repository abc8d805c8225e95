#pragma once

#include "screen.h"

class QLabel;
class QTimer;

namespace ktv::desk {

/**
 * The timed message box: slides in from the top edge, stays one second and
 * gives the keyboard back to the list screen, the singer screen or the main
 * screen, in that order of preference. Any typed character closes it.
 */
class msg : public Screen
{
    Q_OBJECT
public:
    explicit msg(QWidget *parent = nullptr);

    /** Sets the text and shows a new box. */
    static msg *show_message(const QString &text);

    void key_press(QChar ch) override;

    QLabel *Label1 = nullptr;
    QTimer *t_unload = nullptr;
    /** Pixels moved per step of the slide-in (one step every 10 ms). */
    static inline int slide_step_px = 4;

Q_SIGNALS:
    void slid_in();

private:
    void load();
    void slide();
    void unload_and_hand_back();

    QTimer *m_slide = nullptr;
    bool m_done = false;
};

}  // namespace ktv::desk
