/*
 * Draws the idle picture and builds the player window around a PlayerCore. PlayerWindow stacks a
 * video page and the IdlePicture. On every state_changed it picks one of them and shows or hides
 * the red message strip from the core's state. A one-second timer rereads the phone page address
 * and hands it to the picture, which rebuilds its QR image only when the address changes.
 * video_window_id gives the engine a native window to draw into, and show_on_screen places the
 * window full screen or beside the console.
 */
#include "window/playerwindow.h"

#include "playercore.h"

#include "platform/paths.h"
#include "ui/fonts.h"
#include "ui/qrcode.h"

#include <QCloseEvent>
#include <QFile>
#include <QTimer>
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
    // A vertical gradient over the full height, dark blue at the top to purple at the bottom.
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x10, 0x10, 0x40));
    sky.setColorAt(1, QColor(0x50, 0x10, 0x60));
    p.fillRect(rect(), sky);
    // A few notes of light, placed from the size so the picture scales.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        // Positions are fractions of the size, so the picture scales. For width 1000, i=0 gives
        // (31 % 100)*1000/100 = 310 and i=1 gives (128 % 100)*1000/100 = 280.
        const int x = (i * 97 + 31) % 100 * width() / 100;
        const int y = (i * 53 + 17) % 100 * height() / 100;
        p.setBrush(QColor(255, 200, 80, 40 + i * 8));
        // The radius is height/60 plus 0, 2 or 4 by i % 3; at height 600 that is 10, 12 or 14.
        // Alpha rises from 40 to 128 at i=11.
        p.drawEllipse(QPoint(x, y), height() / 60 + i % 3 * 2, height() / 60 + i % 3 * 2);
    }
    // The size has a floor (24 pixels here, 14 below) so a tiny window still gets readable text.
    p.setFont(ui::font_of_pixels(QStringLiteral("黑体"), qMax(24, height() / 5), true));
    p.setPen(QColor(0xFF, 0xD0, 0x40));
    const QRect upper(0, 0, width(), height() * 55 / 100);
    p.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("KTV"));
    p.setFont(ui::font_of_pixels(QStringLiteral("黑体"), qMax(14, height() / 14)));
    p.setPen(Qt::white);
    const QRect lower(0, height() * 58 / 100, width(), height() * 42 / 100);
    p.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("欢迎光临  请点歌"));
    if (m_code.isNull())
        return;
    // The phone page at the lower left: the code, "扫码点歌" and the address under it.
    const int side = qMin(height() * 30 / 100, width() * 30 / 100);
    // For 800x600, side = min(180, 240) = 180, and the code sits at (20, 345), leaving height/8 =
    // 75 pixels under it for the address.
    const QRect code(height() / 30, height() - side - height() / 8, side, side);
    // Smoothing is off so the QR image's square cells stay sharp when scaled up to side.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(code, m_code);
    p.setFont(ui::font_of_pixels(QStringLiteral("黑体"), qMax(10, height() / 32)));
    p.setPen(Qt::white);
    // The caption spans from x = 0 to code.right() + code.left(), so its centre falls on the
    // code's centre: (20 + 199)/2 ≈ 110 for the example above.
    const QRect caption(0, code.top() - height() / 20, code.right() + code.left(), height() / 20);
    p.drawText(caption, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("扫码点歌"));
    p.setFont(ui::font_of_pixels(QStringLiteral("Courier New"), qMax(8, height() / 45)));
    const QRect address(code.left(), code.bottom() + 4, width() - code.left(), height() - code.bottom() - 4);
    p.drawText(address, Qt::AlignLeft | Qt::AlignTop, m_phone_url);
}

void IdlePicture::set_phone_url(const QString &url)
{
    // read_phone_url calls this every second, so an unchanged address must not rebuild the code or
    // repaint.
    if (url == m_phone_url)
        return;
    m_phone_url = url;
    // An empty address leaves m_code null, and paintEvent then stops before the code, caption and
    // address.
    m_code = url.isEmpty() ? QImage() : ui::qr_image(url, 1);
    update();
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

    // These widgets take their parent from the layouts they are added to below.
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
    // The video page and the idle page share one place; show_state picks which one shows.
    m_pages = new QStackedLayout(pages);
    m_pages->addWidget(video);
    m_pages->addWidget(idle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pages, 1);
    column->addWidget(message);

    // The direct call makes the window match the core's state before the first change arrives.
    connect(core, &PlayerCore::state_changed, this, &PlayerWindow::show_state);
    show_state();

    // The console keeps its phone page's address in the runtime folder both share; looked at each second.
    auto *phone = new QTimer(this);
    phone->setInterval(1000);
    connect(phone, &QTimer::timeout, this, &PlayerWindow::read_phone_url);
    phone->start();
    // The first read happens at once, so the code can show without waiting a second.
    read_phone_url();
}

void PlayerWindow::read_phone_url()
{
    const QString dir = platform::runtime_dir();
    QFile file(dir + QStringLiteral("/phone_url"));
    // With no runtime folder or no file, the address is empty, and the picture drops its code.
    const bool there = !dir.isEmpty() && file.open(QIODevice::ReadOnly);
    // At most 512 bytes are read, decoded as UTF-8 and trimmed of surrounding white space and line
    // breaks.
    const QString url = there ? QString::fromUtf8(file.read(512)).trimmed() : QString();
    // Only an address of the page's own form is drawn.
    idle->set_phone_url(url.startsWith(QLatin1String("http://")) && url.size() < 200 ? url : QString());
}

quint64 PlayerWindow::video_window_id()
{
    // Only video gets a native window, not its ancestors, and winId() returns that window's id for
    // the engine.
    video->setAttribute(Qt::WA_DontCreateNativeAncestors);
    video->setAttribute(Qt::WA_NativeWindow);
    return quint64(video->winId());
}

void PlayerWindow::show_on_screen(bool windowed, const QRect &place)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    // With no primary screen, a 1024x768 area at the origin is assumed.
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
    // On a 1920-wide screen, 1920 >= 1460, so the window starts at x = 820. On a 1280-wide screen
    // starting at 0, it goes flush right at 1279 + 1 - 640 = 640.
    const int left = screen.width() >= 820 + size.width() ? screen.left() + 820
                                                          : screen.right() + 1 - size.width();
    setGeometry(QRect(QPoint(left, screen.top()), size));
    show();
}

void PlayerWindow::show_state()
{
    const PlayerState &s = m_core->state();
    // The video page shows only while a song is loaded or playing; otherwise the idle picture
    // shows.
    m_pages->setCurrentWidget(s.playing ? static_cast<QWidget *>(video) : idle);
    message->setText(s.message);
    // The strip takes no room while there is no message.
    message->setVisible(!s.message.isEmpty());
}

void PlayerWindow::closeEvent(QCloseEvent *event)
{
    // The window closes, and close_requested tells its owner; nothing else is ended here.
    event->accept();
    Q_EMIT close_requested();
}

}  // namespace ktv::player
