#include "assign_s.h"

#include "main_menu/roomdesk.h"
#include "player_link/send_cmd.h"
#include "roomdesk_func.h"

#include "platform/link.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "profile/profile.h"

#include <QApplication>

namespace ktv::desk {

int assign_s(QApplication &app)
{
    Profile system(platform::system_profile_path());
    const QString pid = system.read_text("QV_VOD", "PID", QStringLiteral("QV_VOD_CRL"));
    platform::SingleInstance instance(pid);
    const bool first = instance.acquire();
    system.write_text("QV_VOD", "PID", pid);
    system.write_text("mci extensions", "dat", QStringLiteral("MPEGVideo"));
    if (!first && instance.ask_holder_to_raise()) {
        // The running console came to the front. A second console on the same
        // program folder would fight over the link sockets and the queue file,
        // so this one stops here. When nobody answers, the start goes on.
        return 0;
    }

    console().key_click_muted =
        leading_int(read_ini_str("WAV", "MUTE", QStringLiteral("0")).toLatin1()) != 0;

    // The player started by this console finds the command channel through this.
    qputenv("KTV_LINK_DIR", platform::link_dir().toLocal8Bit());

    auto *menu = new roomdesk;
    QObject::connect(&instance, &platform::SingleInstance::raise_requested, menu, [menu] {
        bring_to_front(menu);
    });
    bring_to_front(menu);
    if (!menu->load()) {
        // The exit procedure ran while loading, before the event loop that it ends was started.
        delete menu;
        return 0;
    }
    const int code = app.exec();
    delete menu;
    return code;
}

}  // namespace ktv::desk
