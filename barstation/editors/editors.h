#pragma once

#include "store/roomtables.h"

#include <QRect>
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

namespace ktv::barstation {

/** A button of an editor: named \a name, placed at \a place, never pressed by Enter on its own. */
QPushButton *add_button(QWidget *parent, const char *name, const QString &text, QRect place);

/** value1.mdb of the station with its password. */
store::RoomsFile station_rooms_file();

/** What the editors need of the main window. */
struct EditorHooks
{
    /** True while the station serves: the settings and catalogue editors stay closed. */
    std::function<bool()> serving;
    /** Whether room i is open (its board cell is red). */
    std::function<bool(int room)> room_open;
    /** Gives board cell \a room the tooltip \a alias (skipped when there is no such cell). */
    std::function<void(int room, const QString &alias)> set_room_alias;
};

/**
 * Connects the editors to the main window's menu items (found by their names
 * under \a window): "KTV包房总数", "各包房参数", "通知信息编辑", "有服务时音响",
 * the four catalogue items, "信息" and "澜屿吧台服务系统".
 */
void connect_editor_menus(QWidget *window, EditorHooks hooks);

/** The windows the menu items open; each modal one runs through the shared prompts seam. */
void open_room_editor(QWidget *owner, const EditorHooks &hooks);
void open_welcome_editor(QWidget *owner);
void open_message_window(QWidget *owner, const EditorHooks &hooks);
void open_sound_settings(QWidget *owner);
void open_catalogue_editor(QWidget *owner, const QString &table);
void open_about(QWidget *owner);

}  // namespace ktv::barstation
