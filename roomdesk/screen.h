#pragma once

#include <QWidget>

class QTimer;

namespace ktv::desk {

/**
 * Base of every console screen: borderless, takes the keyboard, and turns a
 * key press into the two steps the screens were written for: the key-down
 * with the Windows virtual-key code, then the typed character, if any.
 * Mouse movement shows the pointer and hides it again 3 s later. A new
 * screen counts as loaded in the console's screen registry.
 */
class Screen : public QWidget
{
    Q_OBJECT
public:
    explicit Screen(QWidget *parent = nullptr, Qt::WindowFlags extra = {});
    ~Screen() override;

    /** Key-down with the virtual-key code \a code. */
    virtual void key_down(int code, Qt::KeyboardModifiers modifiers) {}
    /** The character typed by the same key press. */
    virtual void key_press(QChar ch) {}

    QTimer *t_hide_cursor = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    /** A colour fill behind the optional background picture. */
    void set_background(const QColor &colour, const QString &picture = {});
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_background;
};

}  // namespace ktv::desk
