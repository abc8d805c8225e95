/*
 * Base widget for the console screens. On construction it registers itself in the room's screen
 * stack under its role, and it leaves the stack on destruction. Each Qt key press becomes a
 * key-down with a Windows virtual-key code, followed by at most one typed character. Before a
 * key-down reaches the subclass's key_down, the screen's PlayerKeyRules decide whether the room
 * sends it to the player instead. Subclasses set their rules and background in their constructors.
 */
#include "screen/screen.h"

#include "room/keymap.h"
#include "room/room.h"

#include "ui/cursor.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPainter>
#include <QPixmapCache>
#include <QTimer>

namespace ktv::desk {

Screen::Screen(Room &room, ScreenRole role, QWidget *parent, Qt::WindowFlags extra)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | extra), m_room(room), m_role(role)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_room.screens().add(this, role);
    t_hide_cursor = new QTimer(this);
    t_hide_cursor->setObjectName(QStringLiteral("t_hide_cursor"));
    t_hide_cursor->setInterval(3000);
    // The timer stops itself, so the pointer is hidden once per 3000 ms without movement.
    // mouseMoveEvent restarts it.
    connect(t_hide_cursor, &QTimer::timeout, this, [this] {
        t_hide_cursor->stop();
        ui::hide_cursor();
    });
}

Screen::~Screen()
{
    m_room.screens().remove(this);
}

void Screen::keyPressEvent(QKeyEvent *event)
{
    const int code = windows_vk(event);
    const QString text = event->text();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    event->accept();
    // A handler may close this screen; the character still belongs to it as on Windows.
    QPointer<Screen> self(this);
    // A code of 0 means the key has no virtual-key code, so only the character step can run.
    if (code != 0)
        take_key_down(code, modifiers);
    // Ctrl combinations are kept out of key_press and are left to key_down alone.
    if (self && text.size() == 1 && !modifiers.testFlag(Qt::ControlModifier))
        key_press(text.at(0));
}

void Screen::mouseMoveEvent(QMouseEvent *event)
{
    // When the reported position lies outside the widget's rect, the pointer is shown and no hide
    // timer runs.
    if (rect().contains(event->position().toPoint())) {
        ui::show_cursor();
        t_hide_cursor->start();
    } else {
        t_hide_cursor->stop();
        ui::show_cursor();
    }
    QWidget::mouseMoveEvent(event);
}

PlayerKeyRules list_screen_player_keys()
{
    PlayerKeyRules rules;
    rules.passed = Room::switch_key | Room::volume_keys | Room::play_keys;
    rules.click = true;
    rules.before_switch = {&KeyMap::GeD};
    // These lists let GeD, Up, SanY, Down, XiaY and MuLu reach the list screen's key_down in place
    // of a player key sharing their code, unless a group left in the passed set still claims that
    // code.
    rules.before_volume = {&KeyMap::GeD, &KeyMap::Up, &KeyMap::SanY, &KeyMap::Down, &KeyMap::XiaY};
    rules.before_play = rules.before_volume + QList<PlayerKeyRules::Key>{&KeyMap::MuLu};
    return rules;
}

void Screen::take_key_down(int code, Qt::KeyboardModifiers modifiers)
{
    // A key-down that arrives while the previous one is still being handled is dropped entirely,
    // with no click.
    if (m_player_keys.one_key_at_a_time && m_key_busy)
        return;
    if (m_player_keys.click)
        m_room.play_key_click();
    // Captured before the handlers run, so the flag is cleared on exit exactly when it was set on
    // entry, even if a handler changes the rules.
    const bool guard = m_player_keys.one_key_at_a_time;
    if (guard)
        m_key_busy = true;
    QPointer<Screen> self(this);
    if (const QString word = pass_player_key(code, modifiers); !word.isEmpty())
        player_key_passed(code, word);
    else
        key_down(code, modifiers);
    // A null self means the handler deleted the screen, so m_key_busy must not be touched.
    if (self && guard)
        m_key_busy = false;
}

QString Screen::pass_player_key(int code, Qt::KeyboardModifiers modifiers)
{
    const KeyMap &keys = m_room.keys();
    const auto wins = [&](const QList<PlayerKeyRules::Key> &own) {
        for (const PlayerKeyRules::Key key : own) {
            if (keys.*key == code)
                return true;
        }
        return false;
    };
    // passed is a bit set of Room groups. Each group whose own-key list holds a key with this code
    // is removed. Example: with the list rules and a code equal only to MuLu, just play_keys is
    // cleared, so the switch and volume groups are still tried.
    int which = m_player_keys.passed;
    if (wins(m_player_keys.before_switch))
        which &= ~Room::switch_key;
    if (wins(m_player_keys.before_volume))
        which &= ~Room::volume_keys;
    if (wins(m_player_keys.before_play))
        which &= ~Room::play_keys;
    // With no group left, the empty word sends the key on to key_down.
    if (which == 0)
        return QString();
    const QString word = m_room.pass_player_key(code, which, modifiers.testFlag(Qt::ShiftModifier),
                                                m_player_keys.shift_holds_volume);
    if (!word.isEmpty() && word == keys.volume_key_word(code))
        bring_to_front(this);  // a volume key brings the screen up
    return word;
}

void Screen::set_background(const QColor &colour, const QString &picture)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
    setAutoFillBackground(true);
    // On a cache hit, find fills m_background. On a miss, the file is loaded and cached with its
    // path as the key. An empty picture leaves any earlier background in place.
    if (!picture.isEmpty() && !QPixmapCache::find(picture, &m_background)) {
        // Screens open often; each picture is decoded once.
        if (m_background.load(picture))
            QPixmapCache::insert(picture, m_background);
    }
}

void Screen::paintEvent(QPaintEvent *event)
{
    // Without a picture, only the palette fill set by set_background shows.
    if (!m_background.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_background);  // drawn at the top-left corner, not stretched
    }
    QWidget::paintEvent(event);
}

}  // namespace ktv::desk
