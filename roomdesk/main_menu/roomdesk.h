#pragma once

#include "room/screenrequests.h"
#include "screen/screen.h"

#include <QList>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace ktv::desk {
struct StartupStepOutcome;
}

namespace ktv::desk {

/**
 * The main screen: the six-entry menu with the animated heart cursor, the
 * digit entry of a song code or a title length, the language strip and the
 * message line to the guests. It loads the rest of the console at start-up.
 */
class roomdesk : public Screen
{
    Q_OBJECT
public:
    /** With Ctrl held, the staff's key for a new phone page token. */
    static constexpr int phone_token_key = Qt::Key_F12;

    explicit roomdesk(Room &room, QWidget *parent = nullptr);

    /**
     * Runs the console's start-up (StartupSequence: key map, receiver,
     * place, copies, player, singer table, reply link) and shows each step's
     * outcome. False when the exit procedure ran instead (the first-run mark
     * could not be written): the caller ends the console.
     */
    bool load();

    int DO_UP();
    int DO_DOWN();
    int DO_LEFT();
    int DO_RIGHT();
    int DO_ESCAPE();
    int DO_SELECT();
    int DO_CHECK_NUM(int num_key_code);
    int DO_DISP_NUM(int disp_num);
    int DO_CHECK_GO_WHERE();
    /** Takes the keyboard back from the player; the message line stays empty for the guests. */
    void click_ME();
    /** Starts the player, waits 600 ms and shows this screen again. */
    void shell_KTV();
    /** True (and the time-up message shown) when the room's time is over. */
    bool check_time_up();
    /** Looks the code up in the list of all songs and queues the song. */
    void request_by_code(int code);
    /** The message line when the player cannot be started again (requests still queue). */
    static inline const QString player_lost_text = QStringLiteral("播放器无法启动，请通知服务员");

    void key_down(int code, Qt::KeyboardModifiers modifiers) override;
    void key_press(QChar ch) override;

    std::int16_t menu_index() const { return m_menu_index; }
    std::int16_t lang_index() const { return m_lang_index; }

    QLabel *i_Curr_Pos = nullptr;
    QLabel *l_DaiHao = nullptr;
    QLabel *l_ZhiShu = nullptr;
    QLabel *l_ToCustomer = nullptr;
    QLabel *i_lang = nullptr;
    QLabel *i_langall = nullptr;
    QLabel *l_mode = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *l_vendor = nullptr;
    /** The phone page's QR code and its address written under it (hidden while the page is off). */
    QLabel *i_phone = nullptr;
    QLabel *l_phone = nullptr;
    QTimer *t_Curr_pos = nullptr;
    QTimer *t_reloadit = nullptr;

    /** True while a step waits (keys typed meanwhile are held, then count in order). */
    bool waiting() const { return m_waiting; }

protected:
    void player_key_passed(int code, const QString &word) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void show_phone_url(const QString &url);

    void open_length_list(int e);
    void animate_cursor();
    void place_cursor();
    void show_song_list(const SongListRequest &request);
    /** What one start-up step brought, on this screen. */
    void show_startup_step(const StartupStepOutcome &done);
    /** Waits \a ms milliseconds, then runs \a step; keys typed meanwhile are held until it ran. */
    void after_wait(int ms, const std::function<void()> &step);

    std::int16_t m_menu_index = 0;
    std::int16_t m_lang_index = 0;
    std::int16_t m_frame = 0;
    QString m_exit_code;
    bool m_waiting = false;
    QList<std::shared_ptr<QKeyEvent>> m_held;
    QPixmap m_frames[6];
};

}  // namespace ktv::desk
