#pragma once

#include "room/screenrequests.h"
#include "screen/screen.h"

class QLabel;

namespace ktv::desk {

/**
 * The pinyin strip: a red row of initial letters above the song list and
 * singer screens; the highlighted slot is the current initial group. It
 * shows the room's strip state (Room::strip) and follows its changes. A key
 * or click on it hands the keyboard back to the list screen.
 */
class disp_py : public Screen
{
    Q_OBJECT
public:
    explicit disp_py(Room &room, QWidget *parent = nullptr);

    /** The highlighted slot, or -1. */
    int highlighted() const;

    void key_down(int code, Qt::KeyboardModifiers modifiers) override;

    QLabel *l_py[10] = {};
    static constexpr int height_px = strip_height_px;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    /** Shows the room's strip state: the letters and the lit slot. */
    void render();
};

}  // namespace ktv::desk
