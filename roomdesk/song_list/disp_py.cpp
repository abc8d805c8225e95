#include "song_list/disp_py.h"

#include "roomdesk_func.h"

#include <QLabel>

namespace ktv::desk {

namespace {
constexpr int slot_left[10] = {0, 45, 91, 136, 181, 227, 272, 317, 363, 408};
const QString plain = QStringLiteral("color: #FFFFFF; background: transparent;");
const QString lit = QStringLiteral("color: #FFFFFF; background-color: #0000FF;");
}  // namespace

disp_py::disp_py(QWidget *parent) : Screen(parent, Qt::Tool | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("disp_py"));
    setWindowTitle(QStringLiteral("拼音提示"));
    set_background(QColor(0xFF, 0x00, 0x00));
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < 10; ++i) {
        auto *slot = new QLabel(this);
        slot->setObjectName(QStringLiteral("l_py_%1").arg(i));
        slot->setGeometry(slot_left[i], 0, 33, 41);
        slot->setFont(pixel_font(QStringLiteral("MS Sans Serif"), 24));
        slot->setAlignment(Qt::AlignCenter);
        slot->setStyleSheet(plain);
        l_py[i] = slot;
    }
    setGeometry(console().screen_left, 0, console().screen_w_px, height_px);
    reset_Bk();
    set_Bk(0);
}

disp_py *disp_py::strip(bool create)
{
    if (auto *loaded = find_screen_as<disp_py>(QStringLiteral("disp_py")))
        return loaded;
    return create ? new disp_py : nullptr;
}

void disp_py::set_Bk(int ii)
{
    if (ii < 0 || ii > 9)
        return;
    l_py[ii]->setStyleSheet(lit);
    l_py[ii]->setProperty("lit", true);
}

void disp_py::reset_Bk()
{
    for (QLabel *slot : l_py) {
        slot->setStyleSheet(plain);
        slot->setProperty("lit", false);
    }
}

int disp_py::highlighted() const
{
    for (int i = 0; i < 10; ++i)
        if (l_py[i]->property("lit").toBool())
            return i;
    return -1;
}

void disp_py::set_letters(const QString &letters)
{
    for (int i = 0; i < 10; ++i)
        l_py[i]->setText(i < letters.size() ? QString(letters.at(i)) : QString());
}

void disp_py::hand_back()
{
    QWidget *list = find_screen(QStringLiteral("sele_star"));
    if (!list)
        list = find_screen(QStringLiteral("sele_a_song"));
    if (list)
        bring_to_front(list);
}

void disp_py::key_down(int, Qt::KeyboardModifiers)
{
    hand_back();
}

void disp_py::mousePressEvent(QMouseEvent *)
{
    hand_back();
}

void disp_py::mouseDoubleClickEvent(QMouseEvent *)
{
    hand_back();
}

}  // namespace ktv::desk
