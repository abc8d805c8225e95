#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

/**
 * Which screens of the console are loaded, each with its role. The room
 * finds screens here by role, never by name and never by walking the
 * application's windows.
 */
namespace ktv::desk {

/** What a screen is to the room: the hand-back orders and the pinyin strip speak of roles. */
enum class ScreenRole
{
    Main,       ///< the main screen (roomdesk)
    SongList,   ///< sele_a_song
    Singers,    ///< sele_star
    Queue,      ///< now_array
    Message,    ///< msg
    Strip,      ///< disp_py
    DrinkMenu,  ///< Jiu_dan
    Other,      ///< drink pages and the like
};

class ScreenStack
{
public:
    /** A new screen; it counts as loaded until unloaded or set otherwise. */
    void add(QWidget *screen, ScreenRole role);
    void remove(QWidget *screen);
    /** The first loaded screen of \a role; null when none. */
    QWidget *find(ScreenRole role) const;
    /** The first loaded screen of class \a T (what tests look for); null when none. */
    template <typename T>
    T *find() const
    {
        for (QWidget *screen : loaded())
            if (auto *typed = qobject_cast<T *>(screen))
                return typed;
        return nullptr;
    }
    /** Every loaded screen, in the order they were made. */
    QList<QWidget *> loaded() const;
    void set_loaded(QWidget *screen, bool loaded);
    bool is_loaded(const QWidget *screen) const;
    /**
     * Closes a screen for good: it no longer counts as loaded, is hidden and
     * deleted later.
     */
    void unload(QWidget *screen);
    /** The first loaded screen of the roles in \a order; null when none is loaded. */
    QWidget *first_of(const QList<ScreenRole> &order) const;

private:
    struct Entry
    {
        QPointer<QWidget> screen;
        ScreenRole role = ScreenRole::Other;
        bool loaded = true;
    };
    QList<Entry> m_screens;
};

/** Shows, raises and activates a screen (gives it the keyboard). */
void bring_to_front(QWidget *screen);

}  // namespace ktv::desk
