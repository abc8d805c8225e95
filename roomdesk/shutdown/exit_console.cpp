/*
 * Ends the player and then either the console or the computer. The player is told to end and its
 * files are removed. The taskbar and pointer are shown again. SYSTEM/DEBUG then chooses between
 * ending the console and starting the shutdown.
 */
#include "shutdown/exit_console.h"

#include "room/consolesettings.h"
#include "room/playerlink.h"
#include "room/room.h"
#include "room/routines.h"

#include "ui/cursor.h"

#include <QFile>

namespace ktv::desk {

void end_player(Room &room)
{
    // player_ending comes before the command, so the room treats the player's end as asked for.
    room.player_ending();  // this end is asked for: the player is not started again
    room.player().send(QStringLiteral("uld"));
    delay_ms(200);
    room.close_windows_titled(QStringLiteral("DAR_ARE"));
    room.release_instance_name();
    QFile::remove(program_file(QStringLiteral("\\sys\\dar_are")));
    QFile::remove(program_file(QStringLiteral("\\sys\\qv_mainplay")));
}

bool exit_console(Room &room)
{
    end_player(room);
    // The taskbar is shown again only on a wide console (setting 1).
    if (read_setting_int(settings::wide_console) == 1)
        show_taskbar();
    ui::show_cursor();
    if (exit_debug_mode() == 1) {
        room.end_console();
        return true;
    }
    shutdown_windows();
    return false;
}

}  // namespace ktv::desk
