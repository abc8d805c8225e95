#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;

namespace ktv::barstation {

/**
 * The message window "发给包房的信息": the welcome words as ready texts and
 * the rooms that have guests, as they were when the window opened. "<-
 * 发往指定包厢" sends the text in Combo1 to the rooms chosen in the list,
 * "<<- 发往全部包厢" to every open room; the station says on its status line
 * who received it, and the window repeats that line under its buttons.
 */
class msg2box : public QDialog
{
    Q_OBJECT
public:
    /** Whether room i is open, asked for each room 1 .. N when the window loads. */
    using RoomOpen = std::function<bool(int room)>;

    /** Sends a notice to the rooms (every open room when empty); returns the status text. */
    using SendNotice = std::function<QString(const QString &text, const QList<int> &rooms)>;

    explicit msg2box(RoomOpen room_open, SendNotice send_notice = {}, QWidget *parent = nullptr);

    /** Fills Combo1 with the welcome words and sets its text to "澜屿KTV点歌欢迎您!". */
    void load_Welcome();
    /** Fills L_boxx with the numbers of the open rooms. */
    void load_Active_box();

    /** The "<-  发往指定包厢" button: the chosen rooms. */
    void send_to_chosen();
    /** The "<<- 发往全部包厢" button: every open room. */
    void send_to_all();

private:
    void send(const QList<int> &rooms);

    RoomOpen m_room_open;
    SendNotice m_send_notice;
    QLabel *m_outcome = nullptr;
    QComboBox *m_Combo1 = nullptr;
    QListWidget *m_L_boxx = nullptr;
};

}  // namespace ktv::barstation
