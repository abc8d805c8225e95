#pragma once

#include <QLabel>

namespace ktv::barstation {

/**
 * One cell of the room board: a bordered, centred label whose background is
 * the room's state (red 255 while the room is open, white 16777215 while it
 * is empty). Colours are numbers with red in the lowest byte.
 */
class RoomCell : public QLabel
{
    Q_OBJECT
public:
    static constexpr int white = 16777215;
    static constexpr int red = 255;

    RoomCell(int room, QWidget *parent = nullptr);

    int room() const { return m_room; }
    int colour() const { return m_colour; }
    void set_colour(int colour);

Q_SIGNALS:
    void double_clicked(int room);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int m_room;
    int m_colour = white;
};

}  // namespace ktv::barstation
