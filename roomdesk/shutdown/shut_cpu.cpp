/*
 * Builds the shutdown dialog and drives it entirely by key. An event filter on the dialog and on
 * each of its controls routes every key press through take_key. take_key either lets the field
 * take a main-keyboard digit, checks the password on HuiC, or rejects the dialog. Once the
 * password matches, the question panel covers the field, and only its two buttons can end the
 * dialog: each marks it finished, shuts the computer down and accepts. open_modal runs the dialog
 * over the main screen.
 */
#include "shutdown/shut_cpu.h"

#include "room/consolesettings.h"
#include "room/playerlink.h"
#include "room/request_queue.h"
#include "room/room.h"
#include "room/routines.h"

#include "ui/displayarea.h"
#include "ui/fonts.h"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace ktv::desk {

namespace {

// Builds a white label on a transparent background at a fixed place; used for the prompt and the
// question.
QLabel *white_label(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
                    const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    return label;
}

}  // namespace

shut_CPU::shut_CPU(Room &room, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_room(room)
{
    setObjectName(QStringLiteral("shut_CPU"));
    setWindowTitle(QStringLiteral("关机"));
    setFixedSize(355, 169);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0x00, 0x00));
    setPalette(pal);
    setAutoFillBackground(true);
    // Read once here, so a change to SHUTPW applies from the next box on.
    m_password = shutdown_password();

    const QString song = QStringLiteral("宋体");
    prompt = white_label(this, "prompt", QStringLiteral("请输入关机密码:"), {24, 24, 257, 41},
                         ui::pixel_font(song, 21.75));
    password_field = new QLineEdit(this);
    password_field->setObjectName(QStringLiteral("password_field"));
    password_field->setGeometry(120, 80, 169, 41);
    password_field->setFont(ui::pixel_font(song, 21.75));
    password_field->setMaxLength(max_password_chars);
    password_field->setEchoMode(QLineEdit::Password);
    password_field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // "*"
    password_field->setContextMenuPolicy(Qt::NoContextMenu);

    // The panel sits 8 px inside each edge of the 355×169 box. When shown, it hides the prompt and
    // the field and leaves a red border.
    question_panel = new QFrame(this);
    question_panel->setObjectName(QStringLiteral("question_panel"));
    question_panel->setGeometry(8, 8, 337, 153);
    question_panel->setFrameShape(QFrame::NoFrame);
    question_panel->setStyleSheet(QStringLiteral("QFrame#question_panel { background-color: #C04000; }"));
    question = white_label(question_panel, "question", QStringLiteral("删除排队的歌曲?"), {24, 24, 273, 49},
                           ui::pixel_font(song, 18, true));
    yes_button = new QPushButton(QStringLiteral("是的"), question_panel);
    yes_button->setObjectName(QStringLiteral("yes_button"));
    yes_button->setGeometry(24, 88, 113, 33);
    yes_button->setFont(ui::pixel_font(song, 15.75, true));
    keep_button = new QPushButton(QStringLiteral("不删,下次可用"), question_panel);
    keep_button->setObjectName(QStringLiteral("keep_button"));
    keep_button->setGeometry(168, 88, 129, 33);
    keep_button->setFont(ui::pixel_font(song, 12));
    question_panel->hide();
    connect(yes_button, &QPushButton::clicked, this, &shut_CPU::delete_queue_and_shut_down);
    connect(keep_button, &QPushButton::clicked, this, &shut_CPU::keep_queue_and_shut_down);

    // The box sees every key before its controls do.
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(password_field),
                       static_cast<QWidget *>(question_panel), static_cast<QWidget *>(yes_button),
                       static_cast<QWidget *>(keep_button)})
        w->installEventFilter(this);

    // Centred on the console's display.
    const QRect shown = ui::display_area();
    // An empty display area falls back to the console's size from its run values. Example: 640×480
    // with left 0 puts the box at (142, 155), from (640−355)/2 and (480−169)/2. The left offset
    // moves only x.
    const QRect display = shown.isEmpty() ? QRect(0, 0, m_room.values().screen_w_px, m_room.values().screen_h_px) : shown;
    move(m_room.values().screen_left + (display.width() - width()) / 2, (display.height() - height()) / 2);
    password_field->setFocus(Qt::OtherFocusReason);
}

void shut_CPU::open_modal(Room &room)
{
    // Held by QPointer because the main screen may be deleted while the box runs its own event
    // loop.
    QPointer<QWidget> menu = room.screens().find(ScreenRole::Main);
    {
        // The box lives in its own scope, so it is destroyed before the keyboard goes back to the
        // menu.
        shut_CPU box(room, menu);
        box.exec();
    }
    if (menu)
        bring_to_front(menu);
}

bool shut_CPU::question_shown() const
{
    return !question_panel->isHidden();
}

bool shut_CPU::eventFilter(QObject *watched, QEvent *event)
{
    // Every key press on a watched widget is decided by take_key. Returning true stops the event
    // there, so the controls see only the keys take_key lets through.
    if (event->type() == QEvent::KeyPress)
        return take_key(watched, static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

void shut_CPU::keyPressEvent(QKeyEvent *event)
{
    // Keys the filter let through reach here only from the box itself.
    if (!take_key(this, event))
        QDialog::keyPressEvent(event);
}

bool shut_CPU::take_key(QObject *watched, QKeyEvent *event)
{
    const int code = windows_vk(event);
    const KeyMap &k = m_room.keys();
    if (question_shown()) {
        // The two buttons take the keys as a dialog's buttons do; only they lead on.
        QWidget *focused = focusWidget();
        if (code == k.HuiC || code == k.QueR || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
            || event->key() == Qt::Key_Space) {
            if (auto *button = qobject_cast<QPushButton *>(focused))
                button->click();
            else
                yes_button->click();
            return true;
        }
        if (code == k.Left || code == k.Right || code == k.Up || code == k.Down) {
            (focused == yes_button ? keep_button : yes_button)->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
            return false;  // the dialog moves the focus
        // Esc is swallowed as well, so the question cannot be dismissed without an answer.
        return true;       // Esc and every other key: nothing
    }
    // HuiC with any other text in the field falls through to the reject at the end.
    if (code == k.HuiC && password_field->text() == m_password) {
        m_room.player().send(QStringLiteral("PAUSE"));
        password_field->setFocusPolicy(Qt::NoFocus);  // covered by the panel: out of the focus chain
        question_panel->show();
        question_panel->raise();
        yes_button->setDefault(true);
        yes_button->setFocus(Qt::OtherFocusReason);
        Q_EMIT password_accepted();
        return true;
    }
    if (is_main_digit(code) && !event->modifiers().testFlag(Qt::KeypadModifier)) {
        // The field's own key handling inserts the digit, and setMaxLength stops the text at
        // eight.
        if (watched == password_field)
            return false;  // the field takes the digit (at most eight are kept)
        password_field->setFocus(Qt::OtherFocusReason);
        // A digit that reaches another watched widget is moved into the field by hand. Example:
        // code 53 gives u'0' + 5, the character '5'.
        password_field->insert(QString(QChar(u'0' + (code - 48))));
        return true;
    }
    // A wrong password, Backspace, the keypad's digits and every other key close the box.
    reject();
    return true;
}

void shut_CPU::delete_queue_and_shut_down()
{
    // m_finished lets only the first answer act, even if both buttons get clicked before the
    // dialog closes.
    if (m_finished)
        return;
    m_finished = true;
    QFile::remove(queue_file_path());  // a failure is ignored
    m_room.renew_phone_token();  // the next guests get a new phone page address
    shutdown_windows();
    accept();
}

void shut_CPU::keep_queue_and_shut_down()
{
    if (m_finished)
        return;
    m_finished = true;
    shutdown_windows();  // the queue stays for the next guests
    accept();
}

void shut_CPU::closeEvent(QCloseEvent *event)
{
    // Once the question is shown, only its two buttons lead on.
    if (question_shown() && !m_finished) {
        // A close is refused only between the right password and an answer; before that, closing
        // behaves as in QDialog.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace ktv::desk
