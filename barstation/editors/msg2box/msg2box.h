#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QListWidget;

namespace ktv::barstation {

/**
 * The message window "发给包房的信息": the welcome words as ready texts and
 * the rooms that have guests, as they were when the window opened. Its two
 * send buttons do nothing: the rooms have no way to show a notice.
 */
class msg2box : public QDialog
{
    Q_OBJECT
public:
    /** Whether room i is open, asked for each room 1 .. N when the window loads. */
    using RoomOpen = std::function<bool(int room)>;

    explicit msg2box(RoomOpen room_open, QWidget *parent = nullptr);

    /** Fills Combo1 with the welcome words and sets its text to "澜屿KTV点歌欢迎您!". */
    void load_Welcome();
    /** Fills L_boxx with the numbers of the open rooms. */
    void load_Active_box();

private:
    RoomOpen m_room_open;
    QComboBox *m_Combo1 = nullptr;
    QListWidget *m_L_boxx = nullptr;
};

}  // namespace ktv::barstation
