#pragma once

#include <QString>

#include <array>
#include <cstdint>

class QKeyEvent;

/**
 * The remote control's keys: the codes of the 29 named keys, read from
 * sys\remox.ini, and the Windows virtual-key codes every screen compares
 * them with.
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

    /** A named key: its name in sys\remox.ini and its member. */
    struct Name
    {
        const char *name;
        std::int16_t KeyMap::*code;
    };
    /** The 29 names in the order they are read. */
    static const std::array<Name, 29> &names();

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

/**
 * The Windows virtual-key code of a Qt key event (F1..F12, arrows, Home, End,
 * Insert, Delete, Page Up/Down, Backspace, Enter, Esc, Tab, letters 65..90,
 * digits 48..57, keypad digits 96..105, keypad minus 109, brackets 219/221);
 * 0 for keys without one.
 */
int windows_vk(const QKeyEvent *event);
int windows_vk(int qt_key, bool keypad);

/** True for the digit keys of the main keyboard (codes 48..57), not those of the keypad. */
inline bool is_main_digit(int code)
{
    return code >= 48 && code <= 57;
}

}  // namespace ktv::desk
