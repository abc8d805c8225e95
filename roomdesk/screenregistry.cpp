/*
 * Keeps the console's screens as guarded pointers with a loaded flag, in creation order. The free
 * functions look screens up by object name through the desk's registry. A screen counts as loaded
 * from add until unload_screen or set_screen_loaded(false). find and loaded skip unloaded entries
 * and entries whose widget is gone.
 */
#include "screenregistry.h"

#include "desk.h"

#include <QGuiApplication>

namespace ktv::desk {

void ScreenRegistry::add(QWidget *screen)
{
    if (!screen)
        return;
    // A screen already present is not added again, so its loaded flag keeps its current value.
    for (const Entry &e : std::as_const(m_screens))
        if (e.screen == screen)
            return;
    // Entries of deleted screens go when a new one comes.
    m_screens.removeIf([](const Entry &e) { return e.screen.isNull(); });
    m_screens.append(Entry{screen, true});
}

void ScreenRegistry::remove(QWidget *screen)
{
    m_screens.removeIf([screen](const Entry &e) { return e.screen.isNull() || e.screen == screen; });
}

QWidget *ScreenRegistry::find(const QString &name) const
{
    for (const Entry &e : m_screens)
        if (e.loaded && e.screen && e.screen->objectName() == name)
            return e.screen;
    return nullptr;
}

QList<QWidget *> ScreenRegistry::loaded() const
{
    QList<QWidget *> screens;
    for (const Entry &e : m_screens)
        if (e.loaded && e.screen)
            screens.append(e.screen);
    return screens;
}

void ScreenRegistry::set_loaded(QWidget *screen, bool loaded)
{
    for (Entry &e : m_screens)
        if (e.screen == screen)
            e.loaded = loaded;
}

bool ScreenRegistry::is_loaded(const QWidget *screen) const
{
    for (const Entry &e : m_screens)
        if (e.screen == screen)
            return e.loaded;
    return false;
}

QWidget *find_screen(const QString &name)
{
    return desk().screens().find(name);
}

void unload_screen(QWidget *screen)
{
    // Unknown or already unloaded screens are ignored, so a second call never schedules a second
    // delete.
    if (!screen || !desk().screens().is_loaded(screen))
        return;
    desk().screens().set_loaded(screen, false);
    screen->hide();
    // deleteLater lets the event being handled finish first, so a screen can unload itself from
    // its own handler.
    screen->deleteLater();
}

void set_screen_loaded(QWidget *screen, bool loaded)
{
    if (screen)
        desk().screens().set_loaded(screen, loaded);
}

QWidget *hand_back_screen()
{
    // The names are tried in this order, and the first loaded one wins.
    for (const QString &name : {QStringLiteral("sele_a_song"), QStringLiteral("sele_star"), QStringLiteral("roomdesk")})
        if (QWidget *screen = find_screen(name))
            return screen;
    return nullptr;
}

void bring_to_front(QWidget *screen)
{
    if (!screen)
        return;
    // The window is shown first, since a hidden window can be neither activated nor focused.
    screen->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        screen->raise();
    screen->activateWindow();
    screen->setFocus(Qt::OtherFocusReason);
}

}  // namespace ktv::desk
