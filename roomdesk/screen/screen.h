#pragma once

#include "room/keymap.h"
#include "room/screenstack.h"

#include <QList>
#include <QWidget>

class QTimer;

namespace ktv::desk {

class Room;

/**
 * How a screen takes its key-downs: which player keys it passes on to the
 * player (Room::PlayerKeys), the Shift rule of the volume keys, the key
 * click, and which of its own keys win over a player key sharing their code
 * (a remote's key map may give two keys one code). The Screen base applies
 * them to every key-down before the screen's key_down sees it.
 */
struct PlayerKeyRules
{
    using Key = std::int16_t KeyMap::*;

    int passed = 0;                   ///< Room::PlayerKeys passed on to the player
    bool shift_holds_volume = false;  ///< a volume key with Shift held is taken, but nothing goes to the player
    bool click = false;               ///< every key-down plays the key click first
    bool one_key_at_a_time = false;   ///< a key-down while the screen's previous key still runs is dropped
    QList<Key> before_switch;         ///< own keys that win over BanC
    QList<Key> before_volume;         ///< own keys that win over the volume keys
    QList<Key> before_play;           ///< own keys that win over the play keys
};

/**
 * The list screens' rules (song list, singers): every player key, the key
 * click; the queue key wins over all, the page keys over the volume and play
 * keys, the menu key over the play keys.
 */
PlayerKeyRules list_screen_player_keys();

/**
 * Base of every console screen: borderless, takes the keyboard, and turns a
 * key press into the two steps the screens were written for: the key-down
 * with the Windows virtual-key code, then the typed character, if any.
 * Mouse movement shows the pointer and hides it again 3 s later. A new
 * screen counts as loaded in the room's screen stack under its role.
 */
class Screen : public QWidget
{
    Q_OBJECT
public:
    Screen(Room &room, ScreenRole role, QWidget *parent = nullptr, Qt::WindowFlags extra = {});
    ~Screen() override;

    Room &room() const { return m_room; }
    ScreenRole role() const { return m_role; }

    /**
     * Key-down with the virtual-key code \a code that is not a player key
     * the screen passes on (those went to the player already, see
     * player_keys()).
     */
    virtual void key_down(int code, Qt::KeyboardModifiers modifiers) {}
    /** The character typed by the same key press. */
    virtual void key_press(QChar ch) {}

    /** The player keys this screen passes on, and their rules. */
    const PlayerKeyRules &player_keys() const { return m_player_keys; }
    /** True while a key of a screen that takes one key at a time runs. */
    bool key_busy() const { return m_key_busy; }

    QTimer *t_hide_cursor = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    /** A colour fill behind the optional background picture. */
    void set_background(const QColor &colour, const QString &picture = {});
    void paintEvent(QPaintEvent *event) override;
    /** The player keys this screen passes on (set once, in its constructor). */
    void set_player_keys(const PlayerKeyRules &rules) { m_player_keys = rules; }
    /** A key-down of this screen's own runs (key_press of a screen that takes one key at a time). */
    void set_key_busy(bool busy) { m_key_busy = busy; }
    /** A player key of \a code went to the player as \a word. */
    virtual void player_key_passed(int code, const QString &word) {}

private:
    /** The player keys, then the screen's own key_down. */
    void take_key_down(int code, Qt::KeyboardModifiers modifiers);
    /** Sends the player word of \a code under the rules; the word, or empty. */
    QString pass_player_key(int code, Qt::KeyboardModifiers modifiers);

    Room &m_room;
    ScreenRole m_role;
    QPixmap m_background;
    PlayerKeyRules m_player_keys;
    bool m_key_busy = false;
};

}  // namespace ktv::desk
