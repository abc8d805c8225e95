/*
 * A room board cell that paints its background from a colour number and emits its room number when
 * double-clicked.
 */
#include "main_window/roomcell.h"

#include <QMouseEvent>

namespace ktv::barstation {

RoomCell::RoomCell(int room, QWidget *parent) : QLabel(parent), m_room(room)
{
    setAlignment(Qt::AlignCenter);
    set_colour(white);
}

void RoomCell::set_colour(int colour)
{
    m_colour = colour;
    // Red sits in the lowest byte and blue in the third. So 255 gives #ff0000, and 16777215 gives
    // #ffffff.
    const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: #000000; border: 1px solid #000000; }")
                      .arg(c.name()));
}

void RoomCell::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLabel::mouseDoubleClickEvent(event);
    Q_EMIT double_clicked(m_room);
}

}  // namespace ktv::barstation
