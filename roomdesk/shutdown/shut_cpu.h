#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ktv::desk {

class Room;

/**
 * The shutdown box: a red borderless box that asks for the shutdown
 * password (SYSTEM/SHUTPW). Only the digit keys of the main keyboard reach
 * the field; the confirm key HuiC with the right password tells the player
 * "PAUSE" and shows the question whether to delete the queue; any other key
 * closes the box. Both answers switch the computer off.
 */
class shut_CPU : public QDialog
{
    Q_OBJECT
public:
    explicit shut_CPU(Room &room, QWidget *parent = nullptr);

    /** Shows a new box modally over the main screen and gives the keyboard back to it afterwards. */
    static void open_modal(Room &room);

    /** The password held since the box opened. */
    const QString &password() const { return m_password; }
    bool question_shown() const;

    QLabel *prompt = nullptr;
    QLineEdit *password_field = nullptr;
    QFrame *question_panel = nullptr;
    QLabel *question = nullptr;
    QPushButton *yes_button = nullptr;
    QPushButton *keep_button = nullptr;

    static constexpr int max_password_chars = 8;

Q_SIGNALS:
    /** The right password was confirmed: the question is shown. */
    void password_accepted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    /** What a key-down does; true when the box took the key. */
    bool take_key(QObject *watched, QKeyEvent *event);
    void delete_queue_and_shut_down();
    void keep_queue_and_shut_down();

    Room &m_room;
    QString m_password;
    bool m_finished = false;
};

}  // namespace ktv::desk
