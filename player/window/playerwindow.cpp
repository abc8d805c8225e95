#include "window/playerwindow.h"

#include "playercore.h"

#include "ui/fonts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ktv::player {

IdlePicture::IdlePicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("idle"));
}

void IdlePicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x10, 0x10, 0x40));
    sky.setColorAt(1, QColor(0x50, 0x10, 0x60));
    p.fillRect(rect(), sky);
    // A few notes of light, placed from the size so the picture scales.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        const int x = (i * 97 + 31) % 100 * width() / 100;
        const int y = (i * 53 + 17) % 100 * height() / 100;
        p.setBrush(QColor(255, 200, 80, 40 + i * 8));
        p.drawEllipse(QPoint(x, y), height() / 60 + i % 3 * 2, height() / 60 + i % 3 * 2);
    }
    p.setFont(ui::font_of_pixels(QStringLiteral("黑体"), qMax(24, height() / 5), true));
    p.setPen(QColor(0xFF, 0xD0, 0x40));
    const QRect upper(0, 0, width(), height() * 55 / 100);
    p.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("KTV"));
    p.setFont(ui::font_of_pixels(QStringLiteral("黑体"), qMax(14, height() / 14)));
    p.setPen(Qt::white);
    const QRect lower(0, height() * 58 / 100, width(), height() * 42 / 100);
    p.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("欢迎光临  请点歌"));
}

PlayerWindow::PlayerWindow(PlayerCore *core, QWidget *parent) : QWidget(parent), m_core(core)
{
    setObjectName(QStringLiteral("DAR_ARE"));
    setWindowTitle(QStringLiteral("DAR_ARE qv_mainplay"));
    setStyleSheet(QStringLiteral("background: black;"));
    setCursor(Qt::BlankCursor);
    // The remote's keys belong to the console: the player never takes the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);

    video = new QWidget;
    video->setObjectName(QStringLiteral("video"));
    idle = new IdlePicture;
    message = new QLabel;
    message->setObjectName(QStringLiteral("message"));
    message->setStyleSheet(QStringLiteral("background: #A00000; color: white; padding: 6px;"));
    message->setFont(ui::font_of_pixels(QStringLiteral("黑体"), 22));
    message->setAlignment(Qt::AlignCenter);
    message->hide();

    auto *pages = new QWidget;
    m_pages = new QStackedLayout(pages);
    m_pages->addWidget(video);
    m_pages->addWidget(idle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pages, 1);
    column->addWidget(message);

    connect(core, &PlayerCore::state_changed, this, &PlayerWindow::show_state);
    show_state();
}

quint64 PlayerWindow::video_window_id()
{
    video->setAttribute(Qt::WA_DontCreateNativeAncestors);
    video->setAttribute(Qt::WA_NativeWindow);
    return quint64(video->winId());
}

void PlayerWindow::show_on_screen(bool windowed, const QRect &place)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect screen = primary ? primary->geometry() : QRect(0, 0, 1024, 768);
    if (!windowed) {
        setGeometry(screen);
        showFullScreen();
        return;
    }
    if (!place.isEmpty()) {
        setGeometry(place);
        show();
        return;
    }
    // Beside the console, which takes the top-left 640x480 or 800x600.
    const QSize size(640, 480);
    const int left = screen.width() >= 820 + size.width() ? screen.left() + 820
                                                          : screen.right() + 1 - size.width();
    setGeometry(QRect(QPoint(left, screen.top()), size));
    show();
}

void PlayerWindow::show_state()
{
    const PlayerState &s = m_core->state();
    m_pages->setCurrentWidget(s.playing ? static_cast<QWidget *>(video) : idle);
    message->setText(s.message);
    message->setVisible(!s.message.isEmpty());
}

void PlayerWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    Q_EMIT close_requested();
}

}  // namespace ktv::player
