#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace ktv::player {

class PlayerCore;

/**
 * The picture shown while nothing plays: the venue's welcome and a request to
 * choose songs, and the room's phone page as a QR code with its address
 * written under it while the console serves one.
 */
class IdlePicture : public QWidget
{
    Q_OBJECT
public:
    explicit IdlePicture(QWidget *parent = nullptr);

    /** The phone page's address ("" while there is none). */
    void set_phone_url(const QString &url);
    const QString &phone_url() const { return m_phone_url; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_phone_url;
    QImage m_code;
};

/**
 * The player's window, titled "DAR_ARE": the video (drawn by the media
 * engine into a native child window, with the on-screen display), the idle
 * picture while the queue is empty, and a strip with a short error when a
 * song cannot be played. Full screen on the primary display unless windowed.
 * Closing it ends the player.
 */
class PlayerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PlayerWindow(PlayerCore *core, QWidget *parent = nullptr);

    /** The native window the media engine draws into. */
    quint64 video_window_id();
    /**
     * Shows the window: full screen on the primary display, or a window beside
     * the console; \a place, when not empty, is where that window goes.
     */
    void show_on_screen(bool windowed, const QRect &place = QRect());

    QWidget *video = nullptr;
    IdlePicture *idle = nullptr;
    QLabel *message = nullptr;

Q_SIGNALS:
    void close_requested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void show_state();

    /** Reads the console's phone page address (phone_url in the runtime folder) for the idle picture. */
    void read_phone_url();

    PlayerCore *m_core;
    QStackedLayout *m_pages = nullptr;
};

}  // namespace ktv::player
