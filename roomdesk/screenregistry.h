#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

/**
 * Which screens of the console are loaded. Screens find each other here, by
 * the names the system gives them ("roomdesk", "sele_a_song", "now_array",
 * ...), never by walking the application's windows.
 */
namespace ktv::desk {

class ScreenRegistry
{
public:
    /** A new screen; it counts as loaded until unloaded or set otherwise. */
    void add(QWidget *screen);
    void remove(QWidget *screen);
    /** The first loaded screen whose object name is \a name; null when none. */
    QWidget *find(const QString &name) const;
    /** Every loaded screen, in the order they were made. */
    QList<QWidget *> loaded() const;
    void set_loaded(QWidget *screen, bool loaded);
    bool is_loaded(const QWidget *screen) const;

private:
    struct Entry
    {
        QPointer<QWidget> screen;
        bool loaded = true;
    };
    QList<Entry> m_screens;
};

/** The loaded screen whose object name is \a name; null when none. */
QWidget *find_screen(const QString &name);
/** The loaded screen \a name as a \a T; null when none is loaded or it is another class. */
template <typename T>
T *find_screen_as(const QString &name)
{
    return qobject_cast<T *>(find_screen(name));
}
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

}  // namespace ktv::desk
