/*
 * Builds the pinyin strip as ten fixed label slots and repaints them from the room's strip state
 * whenever Room::strip_changed fires, so the strip keeps no letters of its own. Any key or mouse
 * press on it only hands the keyboard back through Room::hand_back_from_strip.
 */
#include "song_list/disp_py.h"

#include "room/room.h"

#include "ui/fonts.h"

#include <QLabel>

namespace ktv::desk {

namespace {
// Left edges of the ten 33-pixel slots, spaced about 45 pixels apart.
constexpr int slot_left[10] = {0, 45, 91, 136, 181, 227, 272, 317, 363, 408};
const QString plain = QStringLiteral("color: #FFFFFF; background: transparent;");
const QString lit = QStringLiteral("color: #FFFFFF; background-color: #0000FF;");
}  // namespace

disp_py::disp_py(Room &room, QWidget *parent)
    : Screen(room, ScreenRole::Strip, parent, Qt::Tool | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("disp_py"));
    setWindowTitle(QStringLiteral("拼音提示"));
    set_background(QColor(0xFF, 0x00, 0x00));
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < 10; ++i) {
        auto *slot = new QLabel(this);
        slot->setObjectName(QStringLiteral("l_py_%1").arg(i));
        slot->setGeometry(slot_left[i], 0, 33, 41);
        slot->setFont(ui::pixel_font(QStringLiteral("MS Sans Serif"), 24));
        slot->setAlignment(Qt::AlignCenter);
        slot->setStyleSheet(plain);
        l_py[i] = slot;
    }
    // The strip spans the screen width at the very top; list screens that show it move themselves
    // down by height_px.
    setGeometry(room.values().screen_left, 0, room.values().screen_w_px, height_px);
    connect(&room, &Room::strip_changed, this, &disp_py::render);
    render();
}

void disp_py::render()
{
    const StripState &state = room().strip();
    for (int i = 0; i < 10; ++i) {
        // Slots past the last letter are blanked, and a lit value of -1 lights no slot.
        l_py[i]->setText(i < state.letters.size() ? QString(state.letters.at(i)) : QString());
        l_py[i]->setStyleSheet(i == state.lit ? lit : plain);
    }
}

int disp_py::highlighted() const
{
    return room().strip().lit;
}

void disp_py::key_down(int, Qt::KeyboardModifiers)
{
    room().hand_back_from_strip();
}

void disp_py::mousePressEvent(QMouseEvent *)
{
    room().hand_back_from_strip();
}

void disp_py::mouseDoubleClickEvent(QMouseEvent *)
{
    room().hand_back_from_strip();
}

}  // namespace ktv::desk
