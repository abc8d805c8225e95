#pragma once

#include <QWidget>

class QLabel;

namespace ktv::desk {

class Room;

/**
 * The bar's notice as a banner across the top of the console's display, over
 * whatever screen is up. It never takes the keyboard or the mouse: the guests
 * go on as before. The screen set shows the room's current notice
 * (wire::BarTalk) on it and hides it when the notice ends; a new notice
 * replaces the old.
 */
class NoticeBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height_px = 64;

    explicit NoticeBanner(Room &room);

    /** Shows \a text across the top of the console's display; an empty text hides the banner. */
    void render(const QString &text);

    QLabel *l_text = nullptr;

private:
    Room &m_room;
};

}  // namespace ktv::desk
