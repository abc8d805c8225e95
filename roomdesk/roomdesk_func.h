#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QWidget;

/**
 * Console-wide values and the support routines every screen of the console
 * calls: profile access, the key map, the millisecond delay, pointer and
 * taskbar control, opening a song list, the key click and the seams through
 * which tests see message boxes and the operations of later screens.
 */
namespace ktv::desk {

/** The codes of the 29 named remote keys (Windows virtual-key codes; PLUS10 is a character code). */
struct KeyMap
{
    std::int16_t GeD = 113, JiuD = 114, HuJ = 115, MuLu = 36, FanH = 35, ChaB = 45, SanC = 46,
                 SanY = 33, XiaY = 34, TuiG = 8, HuiC = 13, Left = 37, Right = 39, Up = 38,
                 Down = 40, QuX = 27, GonN = 9, QueR = 13, KuiJ = 70, KuiT = 87, ConB = 82,
                 BuoF = 80, TinZ = 83, DaS = 221, XiaoS = 229, DiaoA = 219, DiaoS = 221,
                 BanC = 79, PLUS10 = 90;

    /** The numeric-keypad minus key, always a second BanC. */
    static constexpr int keypad_minus = 109;

    /** Reads sys\remox.ini, section by SYSTEM/REMOTYPE; missing keys keep the defaults. */
    void load();
    /** BanC or the keypad minus. */
    bool is_banc(int code) const { return code == BanC || code == keypad_minus; }
    /**
     * The player word of the play keys the list screens pass on, tested in
     * this order: TinZ "stp", QueR "yes", KuiJ "FFP", KuiT "FBP", ConB "REP";
     * empty for any other key.
     */
    QString play_key_word(int code) const;
    /** The player word of the volume keys, tested in this order: DaS "ds", XiaoS "xs"; empty for any other key. */
    QString volume_key_word(int code) const;
};

/** Values kept for the life of the console. */
struct Console
{
    QString room_no_text = QStringLiteral("00");
    int screen_left = 0;       ///< pixels: 0, or the primary display's width when SCREEN/CNG is not "0"
    int screen_w_px = 640;
    int screen_h_px = 480;
    bool key_click_muted = false;
    bool karaoke_mode = true;
    KeyMap keys;
};
Console &console();

/** sys\roomdesk.ini of the program folder (at most 55 bytes of a value). */
QString read_ini_str(const char *section, const char *key, const QString &fallback);
int read_ini_int(const char *section, const char *key, int fallback);
void write_ini_str(const char *section, const char *key, const QString &value);
/** sys\remox.ini of the program folder. */
QString read_remox_str(const char *section, const char *key, const QString &fallback);

/** Native path of the program folder + \a rel ("\out\qv_array.qv"). */
QString program_file(const QString &rel);

/** Waits \a ms milliseconds on a monotonic clock while events keep flowing. */
void delay_ms(int ms);

/** Pointer hidden / shown (idempotent, an override cursor as counter). */
void hide_cursor();
void show_cursor();
bool cursor_hidden();
/** Taskbar: nothing to show on this platform. */
void show_taskbar();

/**
 * Hands the list file out\<prefix><n>.txt to the song list screen: 0 when it
 * exists and is not empty (OPEN_File_Name and DISP_CAPTION set), 9 when not.
 */
int open_song_list(const QString &prefix, int n, int kind, int sub);

/** The key click (WAV/keyin), unless muted. */
void play_key_click();

/**
 * The Windows virtual-key code of a Qt key event (F1..F12, arrows, Home, End,
 * Insert, Delete, Page Up/Down, Backspace, Enter, Esc, Tab, letters 65..90,
 * digits 48..57, keypad digits 96..105, keypad minus 109, brackets 219/221);
 * 0 for keys without one.
 */
int windows_vk(const QKeyEvent *event);
int windows_vk(int qt_key, bool keypad);

/** Maps the Windows font names the screens use to installed fonts. */
void install_font_substitutions();
/** A font of \a family at \a points, sized in pixels at 96 dpi. */
QFont pixel_font(const QString &family, double points, bool bold = false);

/** Folder of the console's own pictures (beside the executable, "artwork"). */
QString artwork_dir();
QString artwork_file(const QString &name);

/** The loaded screen whose object name is \a name; null when none. */
QWidget *find_screen(const QString &name);
/** The loaded screen with the window title \a title; null when none. */
QWidget *find_screen_titled(const QString &title);
/** Closes a screen for good: it no longer counts as loaded and is deleted later. */
void unload_screen(QWidget *screen);
/**
 * A screen built ahead of its opening counts as not loaded until it is
 * taken: \a loaded false keeps it out of find_screen, true lets it in.
 */
void set_screen_loaded(QWidget *screen, bool loaded);
/**
 * The screen that gets the keyboard back when the timed message or the queue
 * screen goes: the song list, else the singer screen, else the main screen;
 * null when none of them is loaded.
 */
QWidget *hand_back_screen();
/** Shows, raises and activates a screen (gives it the keyboard). */
void bring_to_front(QWidget *screen);

/**
 * Seams: modal message boxes and the operations of the drink menu, the
 * shutdown box and the exit procedure go through these, so tests can watch
 * them without blocking.
 */
struct Hooks
{
    std::function<void(QWidget *parent, const QString &text)> message_box;
    std::function<void()> open_drink_menu;     ///< Jiu_dan, modal
    std::function<void()> open_shutdown_box;   ///< shut_CPU, modal
    std::function<void()> exit_procedure;      ///< ends the console
    std::function<bool(const QString &program)> start_program;  ///< without a shell
    std::function<void(const QString &text)> close_windows_titled;
};
Hooks &hooks();

void message_box(QWidget *parent, const QString &text);
void open_drink_menu();
void open_shutdown_box();
void exit_procedure();
/** Starts an outside program without a shell, in its own folder; false when it could not start. */
bool start_program(const QString &program);
/** Asks every top-level window whose title holds \a text (exact case) to close. */
void close_windows_titled(const QString &text);

}  // namespace ktv::desk
