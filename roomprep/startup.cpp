#include "startup.h"

#include "prompts.h"

#include "platform/paths.h"
#include "profile/profile.h"

namespace ktv::roomprep {

bool startup_guard(Prompts &prompts)
{
    const Profile settings(platform::program_path(u"\\sys\\roomdesk.ini"));
    const QByteArray my_num = settings.read_str("BOXSVR", "MY_NUM", "");
    const QByteArray server = settings.read_str("BOXSVR", "SERVER_NAME", "");
    if (my_num == server) {
        prompts.inform(nullptr, QStringLiteral("本程序只能在包厢中使用"));
        return false;
    }
    return prompts.ask_yes_no(
        nullptr,
        QStringLiteral("本程序只能在包厢中使用,不能在录歌服务器上使用。不是录歌的服务器都可以算包厢机。是包厢机吗？"));
}

}  // namespace ktv::roomprep
