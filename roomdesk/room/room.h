#pragma once

#include "room/keymap.h"
#include "room/request_queue.h"
#include "room/screenrequests.h"
#include "room/screenstack.h"
#include "room/seams.h"

#include "listfile/songlookup.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ktv::platform {
class SingleInstance;
}
namespace ktv::listfile {
class ListAccess;
}
namespace ktv::wire {
class BarLink;
class BarTalk;
}

namespace ktv::desk {

class PlayerLink;
class PlayerKeeper;

/** Values kept for the life of the console. */
struct RunValues
{
    QString room_no_text = QStringLiteral("00");
    int screen_left = 0;       ///< pixels: 0, or the primary display's width when SCREEN/CNG is not "0"
    int screen_w_px = 640;
    int screen_h_px = 480;
    bool key_click_muted = false;
    bool karaoke_mode = true;
};

/** The digits typed on the main screen: a song code, or a title length. */
struct EntryDigits
{
    QString code;    ///< shown in l_DaiHao
    QString length;  ///< shown in l_ZhiShu
};

/** The pinyin strip above the list screens: its letters and the lit slot. */
struct StripState
{
    QString letters;
    int lit = -1;  ///< 0..9, or -1 when no slot is lit
};

/**
 * The room console as a whole, without widgets: the one owner made in main
 * (and by each test). It holds the run values, the key map, the list access,
 * the bar link, the player link, the instance name, the code and
 * title-length entry, the pinyin strip's state, the screen stack and the
 * seams. Screens reach everything through it, open each other by typed
 * request (open) and hand the keyboard back through it (hand_back); they
 * subscribe to its signals and render what changed.
 */
class Room : public QObject
{
    Q_OBJECT
public:
    /** A room that reads its lists through \a lists (kept by the caller). */
    explicit Room(listfile::ListAccess &lists, QObject *parent = nullptr);
    ~Room() override;

    RunValues &values() { return m_values; }
    const RunValues &values() const { return m_values; }
    KeyMap &keys() { return m_keys; }
    const KeyMap &keys() const { return m_keys; }
    listfile::ListAccess &lists() { return *m_lists; }
    /** Another list access from now on (a test's). */
    void set_lists(listfile::ListAccess &lists) { m_lists = &lists; }
    /** The console's one bar link: kept up from start-up by bar_talk(), used by the drink menu too. */
    wire::BarLink &bar_link() { return *m_bar; }
    /** The talk with the bar: the link kept up, the notice shown, the room's bill. */
    wire::BarTalk &bar_talk() { return *m_talk; }
    /**
     * Keeps the bar link up from now on, to the bar of BOXSVR/REDOZAZIP at \a port,
     * naming the room of values().room_no_text; nothing when no bar address is set.
     */
    void start_bar_talk(quint16 port = 3128);
    PlayerLink &player() { return *m_player; }
    /** Keeps the player process running (see start_player()). */
    PlayerKeeper &player_process() { return *m_keeper; }
    ScreenStack &screens() { return m_screens; }
    /** The seams tests set; an empty hook does the real thing. */
    Hooks &seams() { return m_hooks; }
    /** The real parts behind the seams that live in screens (the program's screen set installs them). */
    Hooks &real_parts() { return m_real; }

    /** Keeps the instance name taken at start-up until release_instance_name(). */
    void hold_instance_name(std::unique_ptr<platform::SingleInstance> name);
    /** Gives the instance name up, so the next console on this machine starts as the first. */
    void release_instance_name();
    platform::SingleInstance *instance_name() const { return m_instance.get(); }

    // --- navigation ---------------------------------------------------------

    /** Makes or finds the screen a request names; the program's screen set installs it. */
    using Opener = std::function<QWidget *(Room &room, const ScreenRequest &request)>;
    void set_opener(Opener opener) { m_opener = std::move(opener); }
    /** Opens what \a request names; the screen, or null when it did not open. */
    QWidget *open(const ScreenRequest &request);
    /**
     * Gives the keyboard to the first loaded screen of hand_back_order() (the
     * list screens also get their pinyin strip back when \a with_strip); the
     * screen, or null when none is loaded.
     */
    QWidget *hand_back(bool with_strip = false);
    /** The screen hand_back() would pick now. */
    QWidget *hand_back_screen() const { return m_screens.first_of(m_hand_back_order); }
    /** Who gets the keyboard back when the message box or the queue screen goes. */
    const QList<ScreenRole> &hand_back_order() const { return m_hand_back_order; }
    /** Who gets the keyboard back from the pinyin strip. */
    const QList<ScreenRole> &strip_hand_back_order() const { return m_strip_hand_back_order; }
    /** Gives the keyboard back from the pinyin strip to its list screen. */
    QWidget *hand_back_from_strip();
    /** Closes a screen for good (hidden, deleted later). */
    void unload(QWidget *screen) { m_screens.unload(screen); }

    // --- the code and title-length entry -----------------------------------

    const EntryDigits &entry() const { return m_entry; }
    void set_code_digits(const QString &digits);
    void set_length_digits(const QString &digits);
    /** Both entries empty. */
    void clear_entry();

    // --- the pinyin strip ---------------------------------------------------

    const StripState &strip() const { return m_strip; }
    /** The strip loaded (made with slot 0 lit when none is) and shown. */
    void show_strip();
    /** The same with \a letters in the first slots. */
    void show_strip(const QString &letters);
    void hide_strip();
    void unload_strip();
    bool strip_loaded() const { return m_screens.find(ScreenRole::Strip) != nullptr; }
    /** Lights slot \a slot (0..9; other values change nothing). */
    void light_strip(int slot);
    void unlight_strip();

    // --- requests and the player -------------------------------------------

    /** The player word sent for a key, or empty: BanC "chc", the volume keys, the play keys. */
    enum PlayerKeys
    {
        switch_key = 1,  ///< BanC (and the keypad minus): "chc"
        volume_keys = 2, ///< DaS "ds", XiaoS "xs"
        play_keys = 4,   ///< TinZ, QueR, KuiJ, KuiT, ConB
    };
    /**
     * The one handling of the player keys every screen passes on: sends the
     * word of \a code among \a which and returns it (empty when \a code is
     * none of them). A volume key with Shift held sends nothing when
     * \a shift_holds_volume.
     */
    QString pass_player_key(int code, int which, bool shift = false, bool shift_holds_volume = false);

    /**
     * Queues \a song: its record appended to the queue file, "newin" to the
     * player and the title with " 加入排队完毕" in the timed message box.
     * When the record was not appended (the queue file cannot be read, is
     * held too long or cannot be written) nothing is sent or shown: the
     * caller shows request_outcome_text() of the outcome.
     */
    RequestOutcome request_song(const listfile::ListRecord &song);
    /**
     * The request that opens the list file out\<prefix><n>.txt on the song list
     * screen, with the caption of kind \a kind and sub-kind \a sub; nullopt when
     * the file is missing or empty.
     */
    std::optional<SongListRequest> song_list_request(const QString &prefix, int n, int kind, int sub);
    /** The key click (WAV/keyin), unless muted. */
    void play_key_click();

    // --- the queue's other operations (the queue screen's, the phone page's) --

    /**
     * Moves the queued song whose file (field 1 of its record) is \a file to
     * the top, as the queue screen's move key does, under the queue file's
     * lock; queue_changed when it moved.
     */
    listfile::QueueOutcome move_queued_to_top(const QByteArray &file);
    /** Removes the first queued song whose file is \a file; queue_changed when it went. */
    listfile::QueueOutcome remove_queued(const QByteArray &file);

    // --- the phone page -------------------------------------------------------

    /** The address the room's phone page is opened at, token included; empty when it is off. */
    const QString &phone_url() const { return m_phone_url; }
    void set_phone_url(const QString &url);
    /** Asks for a new phone page token (the staff key, the queue cleared at shutdown). */
    void renew_phone_token() { Q_EMIT phone_token_renewal_requested(); }

    // --- seams --------------------------------------------------------------

    void open_drink_menu();
    void open_shutdown_box();
    void exit_procedure();
    bool start_program(const QString &program);
    /**
     * Starts the player \a program (the start_program seam when a test set
     * it); the real player is started again when it ends without the
     * console asking, and its reply channel linked again. When it cannot be
     * kept running, player_lost is emitted. False when the first start failed.
     */
    bool start_player(const QString &program);
    /** The console ends the player itself: that end is not restarted. */
    void player_ending();
    /**
     * Asks every top-level window whose title holds \a text (exact case) to
     * close and waits until each has handled the request.
     */
    void close_windows_titled(const QString &text);
    void end_console();

Q_SIGNALS:
    /** The code or title-length digits changed. */
    void entry_changed();
    /** The strip's letters or lit slot changed. */
    void strip_changed();
    /** A song was queued (after "newin" went to the player). */
    void song_queued(const QString &title);
    /** The player could not be started again: nothing will play. */
    void player_lost();
    /** The queue file was changed by this console (a song queued, moved or removed). */
    void queue_changed();
    /** The phone page's address changed (a new token, the page started or stopped). */
    void phone_url_changed(const QString &url);
    /** Someone asked for a new phone page token; the phone page makes one. */
    void phone_token_renewal_requested();

private:
    RunValues m_values;
    KeyMap m_keys;
    listfile::ListAccess *m_lists;
    wire::BarLink *m_bar = nullptr;
    wire::BarTalk *m_talk = nullptr;
    PlayerLink *m_player = nullptr;
    PlayerKeeper *m_keeper = nullptr;
    ScreenStack m_screens;
    Hooks m_hooks;
    Hooks m_real;
    std::unique_ptr<platform::SingleInstance> m_instance;
    Opener m_opener;
    EntryDigits m_entry;
    StripState m_strip;
    /** The list screen, else the singer screen, else the main screen. */
    QList<ScreenRole> m_hand_back_order{ScreenRole::SongList, ScreenRole::Singers, ScreenRole::Main};
    QList<ScreenRole> m_strip_hand_back_order{ScreenRole::Singers, ScreenRole::SongList};
    QString m_phone_url;
};

}  // namespace ktv::desk
