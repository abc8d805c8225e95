#pragma once

#include "store/roomtables.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QAction;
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
    /** Sends a notice to the rooms (every open room when empty); returns the status text it wrote. */
    std::function<QString(const QString &text, const QList<int> &rooms)> send_notice;
};

/** The main window's menu items that open the editors; a null item is left alone. */
struct EditorMenu
{
    QAction *room_count = nullptr;     ///< asdf20 "KTV包房总数"
    QAction *rooms = nullptr;          ///< asdf2 "各包房参数"
    QAction *welcome_words = nullptr;  ///< asdf31 "通知信息编辑"
    QAction *sounds = nullptr;         ///< asdf33 "有服务时音响"
    QAction *wine = nullptr;           ///< asdf4 "可供各种酒"
    QAction *disc = nullptr;           ///< asdf5 "可供小碟"
    QAction *cafe = nullptr;           ///< asdf51 "可供咖啡"
    QAction *coco = nullptr;           ///< asfd52 "可供饮料"
    QAction *message = nullptr;        ///< asdf12 "信息"
    QAction *about = nullptr;          ///< abbb1 "澜屿吧台服务系统"
};

/** Connects the editors to the menu items \a menu that \a window hands over. */
void connect_editor_menus(QWidget *window, const EditorMenu &menu, EditorHooks hooks);

/** The windows the menu items open; each modal one runs through the shared prompts seam. */
void open_room_editor(QWidget *owner, const EditorHooks &hooks);
void open_welcome_editor(QWidget *owner);
void open_message_window(QWidget *owner, const EditorHooks &hooks);
void open_sound_settings(QWidget *owner);
void open_catalogue_editor(QWidget *owner, const QString &table);
void open_about(QWidget *owner);

}  // namespace ktv::barstation
