/*
 * Links the bar station's menu items to its editor windows and holds the small helpers they share.
 * connect_editor_menus links each non-null QAction to an opener; the settings and catalogue
 * openers first check the serving hook and do nothing while the station serves. The room editor,
 * welcome editor, sound settings, catalogue editor and about window run modally from a stack
 * object through run_dialog. The message window is created on the heap, shown modeless and deleted
 * when closed. Every editor that touches value1.mdb gets its path and password from
 * station_rooms_file.
 */
#include "editors/editors.h"

#include "editors/all_set/all_set.h"
#include "editors/box_x/box_x.h"
#include "editors/frmabout/frmabout.h"
#include "editors/msg2box/msg2box.h"
#include "editors/set_wine/set_wine.h"
#include "editors/sounds/soundsettings.h"
#include "station_files/stationsettings.h"
#include "station_files/stationprompts.h"

#include <QAction>
#include <QPushButton>
#include <QWidget>

namespace ktv::barstation {

QPushButton *add_button(QWidget *parent, const char *name, const QString &text, QRect place)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

// The store gets the path and the password together; every editor that opens value1.mdb builds its
// RoomsFile here.
store::RoomsFile station_rooms_file()
{
    return {rooms_db_path(), rooms_db_password()};
}

void connect_editor_menus(QWidget *window, const EditorMenu &menu, EditorHooks hooks)
{
    // A null action is skipped, so a menu may leave out any item. Using window as the context
    // object drops the connection when the window is destroyed.
    auto on = [window](QAction *action, std::function<void()> open) {
        if (action)
            QObject::connect(action, &QAction::triggered, window, std::move(open));
    };
    // The settings and catalogue editors change what the rooms are served from: only while stopped.
    auto stopped = [hooks]() { return !hooks.serving || !hooks.serving(); };
    on(menu.room_count, [=]() {
        if (stopped())
            reset_room_count(window, station_rooms_file());
    });
    on(menu.rooms, [=]() {
        if (stopped())
            open_room_editor(window, hooks);
    });
    on(menu.welcome_words, [=]() {
        if (stopped())
            open_welcome_editor(window);
    });
    on(menu.sounds, [=]() {
        if (stopped())
            open_sound_settings(window);
    });
    // Each of the four catalogue items opens the same editor on its own table name.
    const struct { QAction *item; const char *table; } catalogues[] = {
        {menu.wine, "wine"}, {menu.disc, "disc"}, {menu.cafe, "cafe"}, {menu.coco, "coco"}};
    for (const auto &c : catalogues) {
        // The table name is built once per item, and each lambda captures its own copy.
        const QString table = QLatin1String(c.table);
        on(c.item, [=]() {
            if (stopped())
                open_catalogue_editor(window, table);
        });
    }
    // The message window and the about box are not gated by stopped, so they open while the
    // station serves.
    on(menu.message, [=]() { open_message_window(window, hooks); });
    on(menu.about, [=]() { open_about(window); });
}

void open_room_editor(QWidget *owner, const EditorHooks &hooks)
{
    box_x editor(station_rooms_file(), owner);
    // The connection's context is the editor, so it ends when the editor on the stack goes out of
    // scope.
    if (hooks.set_room_alias)
        QObject::connect(&editor, &box_x::alias_saved, &editor, hooks.set_room_alias);
    run_dialog(&editor);
}

void open_welcome_editor(QWidget *owner)
{
    all_set editor(owner);
    run_dialog(&editor);
}

void open_message_window(QWidget *owner, const EditorHooks &hooks)
{
    // The window is modeless and owns itself: WA_DeleteOnClose frees it when it closes, and owner
    // is its Qt parent.
    auto *window = new msg2box(hooks.room_open, hooks.send_notice, owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void open_sound_settings(QWidget *owner)
{
    SoundSettings window(owner);
    run_dialog(&window);
}

void open_catalogue_editor(QWidget *owner, const QString &table)
{
    Set_wine editor(station_rooms_file(), owner);
    // The table must be set before the dialog runs, because it chooses which catalogue the editor
    // shows.
    editor.setRec_set(table);
    run_dialog(&editor);
}

void open_about(QWidget *owner)
{
    frmAbout about(owner);
    run_dialog(&about);
}

}  // namespace ktv::barstation
