/*
 * Keeps a registry of the console's screens, each with a role and a loaded flag, in the order they
 * were added. Screens are held through QPointer, so an entry whose widget was deleted reads as
 * null: lookups skip such entries, and add and remove drop them. unload() is the normal way out:
 * it clears the flag, hides the screen and schedules its deletion. bring_to_front() is a free
 * helper that shows a screen and gives it the keyboard.
 */
#include "room/screenstack.h"

#include <QGuiApplication>

namespace ktv::desk {

void ScreenStack::add(QWidget *screen, ScreenRole role)
{
    if (!screen)
        return;
    // Adding a screen a second time does nothing, so its first role and its current loaded flag
    // are kept.
    for (const Entry &e : std::as_const(m_screens))
        if (e.screen == screen)
            return;
    // Entries of deleted screens go when a new one comes.
    m_screens.removeIf([](const Entry &e) { return e.screen.isNull(); });
    m_screens.append(Entry{screen, role, true});
}

void ScreenStack::remove(QWidget *screen)
{
    // Besides \a screen, this also drops every entry whose widget is already gone.
    m_screens.removeIf([screen](const Entry &e) { return e.screen.isNull() || e.screen == screen; });
}

QWidget *ScreenStack::find(ScreenRole role) const
{
    // The earliest added loaded screen of the role wins; unloaded and deleted entries are passed
    // over.
    for (const Entry &e : m_screens)
        if (e.loaded && e.screen && e.role == role)
            return e.screen;
    return nullptr;
}

QList<QWidget *> ScreenStack::loaded() const
{
    QList<QWidget *> screens;
    for (const Entry &e : m_screens)
        if (e.loaded && e.screen)
            screens.append(e.screen);
    return screens;
}

void ScreenStack::set_loaded(QWidget *screen, bool loaded)
{
    for (Entry &e : m_screens)
        if (e.screen == screen)
            e.loaded = loaded;
}

bool ScreenStack::is_loaded(const QWidget *screen) const
{
    for (const Entry &e : m_screens)
        if (e.screen == screen)
            return e.loaded;
    return false;
}

void ScreenStack::unload(QWidget *screen)
{
    // An unknown or already unloaded screen is left alone, so a second unload never schedules a
    // second deletion.
    if (!screen || !is_loaded(screen))
        return;
    set_loaded(screen, false);
    screen->hide();
    // Screens never wait inside their own code (their waits are timers they
    // own), so the deletion cannot come while a screen's function runs.
    screen->deleteLater();
}

QWidget *ScreenStack::first_of(const QList<ScreenRole> &order) const
{
    for (ScreenRole role : order)
        if (QWidget *screen = find(role))
            return screen;
    return nullptr;
}

void bring_to_front(QWidget *screen)
{
    if (!screen)
        return;
    screen->show();
    // raise() is skipped only on the offscreen platform.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        screen->raise();
    screen->activateWindow();
    screen->setFocus(Qt::OtherFocusReason);
}

}  // namespace ktv::desk
