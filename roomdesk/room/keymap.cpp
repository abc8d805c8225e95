/*
 * Maps the remote's named keys to codes. The names() table pairs each name in remox.ini with its
 * member, and load() fills all 29 members through that table. windows_vk turns a Qt key event into
 * the Windows virtual-key code that screens compare with those members. play_key_word and
 * volume_key_word turn a code into the word sent to the player.
 */
#include "room/keymap.h"

#include "room/consolesettings.h"

#include "profile/profile.h"

#include <QKeyEvent>

namespace ktv::desk {

const std::array<KeyMap::Name, 29> &KeyMap::names()
{
    // The table's order is the order in which load() reads the keys, one entry per member.
    static const std::array<Name, 29> table = {{
        {"GeD", &KeyMap::GeD},     {"JiuD", &KeyMap::JiuD},   {"HuJ", &KeyMap::HuJ},
        {"MuLu", &KeyMap::MuLu},   {"FanH", &KeyMap::FanH},   {"ChaB", &KeyMap::ChaB},
        {"SanC", &KeyMap::SanC},   {"SanY", &KeyMap::SanY},   {"XiaY", &KeyMap::XiaY},
        {"TuiG", &KeyMap::TuiG},   {"HuiC", &KeyMap::HuiC},   {"Left", &KeyMap::Left},
        {"Right", &KeyMap::Right}, {"Up", &KeyMap::Up},       {"Down", &KeyMap::Down},
        {"QuX", &KeyMap::QuX},     {"GonN", &KeyMap::GonN},   {"QueR", &KeyMap::QueR},
        {"KuiJ", &KeyMap::KuiJ},   {"KuiT", &KeyMap::KuiT},   {"ConB", &KeyMap::ConB},
        {"BuoF", &KeyMap::BuoF},   {"TinZ", &KeyMap::TinZ},   {"DaS", &KeyMap::DaS},
        {"XiaoS", &KeyMap::XiaoS}, {"DiaoA", &KeyMap::DiaoA}, {"DiaoS", &KeyMap::DiaoS},
        {"BanC", &KeyMap::BanC},   {"PLUS10", &KeyMap::PLUS10},
    }};
    return table;
}

QString KeyMap::play_key_word(int code) const
{
    // The first match wins when two members hold the same code.
    if (code == TinZ)
        return QStringLiteral("stp");
    if (code == QueR)
        return QStringLiteral("yes");
    if (code == KuiJ)
        return QStringLiteral("FFP");
    if (code == KuiT)
        return QStringLiteral("FBP");
    if (code == ConB)
        return QStringLiteral("REP");
    return QString();
}

QString KeyMap::volume_key_word(int code) const
{
    // With the defaults DaS and DiaoS are both 221, so 221 gives "ds".
    if (code == DaS)
        return QStringLiteral("ds");
    if (code == XiaoS)
        return QStringLiteral("xs");
    return QString();
}

void KeyMap::load()
{
    const int type = leading_int(read_setting(settings::remote_type_for_key_map).toLatin1());
    // REMOTYPE 0 selects ZOVE1, 1 selects VUVOZO, and any other number selects ZOVE4.
    const char *section = type == 0 ? "ZOVE1" : type == 1 ? "VUVOZO" : "ZOVE4";
    // Fallbacks come from a fresh KeyMap, not from values already loaded, so a missing GeD reads
    // as "113" even on a second load.
    const KeyMap defaults;
    for (const Name &e : names()) {
        // The member pointer in the table selects both the default read here and the member
        // written below.
        const QString text = read_remox_str(section, e.name, QString::number(defaults.*(e.code)));
        // A value that is not a number counts as 0; the code is kept as a 16-bit number.
        this->*(e.code) = std::int16_t(leading_int(text.toLatin1()));
    }
}

int windows_vk(int key, bool keypad)
{
    if (keypad) {
        // Keypad keys are checked first. Keypad 5 gives 96 + 5 = 101, and keypad minus gives 109,
        // not the 189 of the main minus key.
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 96 + (key - Qt::Key_0);
        if (key == Qt::Key_Minus)
            return 109;
    }
    // Main digits give 48..57 (7 gives 55), letters give 65..90 (C gives 67), and F1..F12 give
    // 112..123.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 48 + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 65 + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    // The asterisk has a code only on the keypad; elsewhere it gives 0.
    case Qt::Key_Asterisk: return keypad ? 106 : 0;
    case Qt::Key_Plus: return keypad ? 107 : 187;
    case Qt::Key_Minus: return 189;
    case Qt::Key_Slash: return keypad ? 111 : 191;
    case Qt::Key_BracketLeft: return 219;
    case Qt::Key_BracketRight: return 221;
    // Input-method processing: what Windows reports while an input method takes the key.
    case Qt::Key_unknown: return 229;
    default: return 0;
    }
}

int windows_vk(const QKeyEvent *event)
{
    // The keypad flag comes from the event's modifiers, so the same Qt key can give two codes.
    return windows_vk(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
}

}  // namespace ktv::desk
