/*
 * Guards the set-up tool's start: reads the room name and the server name from the console
 * settings file, refuses with a message when they match, and otherwise asks through the given
 * prompts whether this is a room computer.
 */
#include "startup.h"

#include "tool/setupprompts.h"

#include "ui/prompts.h"

#include "platform/paths.h"
#include "profile/profile.h"

namespace ktv::roomprep {

bool startup_guard(ui::Prompts &prompts)
{
    const Profile settings(platform::program_path(u"\\sys\\roomdesk.ini"));
    const QByteArray my_num = settings.read_str(settings::room_name_for_setup);
    const QByteArray server = settings.read_str(settings::server_name);
    // Two empty names also match, so a file that gives neither name is refused as the server.
    if (my_num == server) {
        prompts.inform(nullptr, message_caption(), QStringLiteral("本程序只能在包厢中使用"), ui::Icon::information);
        return false;
    }
    return prompts.ask_yes_no(
        nullptr, message_caption(),
        QStringLiteral("本程序只能在包厢中使用,不能在录歌服务器上使用。不是录歌的服务器都可以算包厢机。是包厢机吗？"),
        false);
}

}  // namespace ktv::roomprep
