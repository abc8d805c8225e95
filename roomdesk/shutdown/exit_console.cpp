#include "shutdown/exit_console.h"

#include "desk.h"
#include "player_link/playerlink.h"
#include "roomdesk_func.h"

#include <QFile>

namespace ktv::desk {

void end_player()
{
    send_player_cmd(QStringLiteral("uld"));
    delay_ms(200);
    close_windows_titled(QStringLiteral("DAR_ARE"));
    desk().release_instance_name();
    QFile::remove(program_file(QStringLiteral("\\sys\\dar_are")));
    QFile::remove(program_file(QStringLiteral("\\sys\\qv_mainplay")));
}

bool exit_console()
{
    end_player();
    if (read_setting_int(settings::wide_console) == 1)
        show_taskbar();
    show_cursor();
    if (exit_debug_mode() == 1) {
        end_console();
        return true;
    }
    shutdown_windows();
    return false;
}

}  // namespace ktv::desk
