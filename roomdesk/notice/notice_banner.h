#pragma once

#include <QWidget>

class QLabel;

namespace ktv::desk {

class Room;

/**
 * The bar's notice as a banner across the top of the console's display, over
 * whatever screen is up. It never takes the keyboard or the mouse: the guests
 * go on as before. It shows the room's current notice (wire::BarTalk) and goes
 * when the notice ends; a new notice replaces the old.
 */
class NoticeBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height_px = 64;

    explicit NoticeBanner(Room &room);

    QLabel *l_text = nullptr;

private:
    void render(const QString &text);

    Room &m_room;
};

}  // namespace ktv::desk
