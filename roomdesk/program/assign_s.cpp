#include "program/assign_s.h"

#include "main_menu/roomdesk.h"
#include "program/screenset.h"
#include "room/consolesettings.h"
#include "room/room.h"
#include "room/seams.h"
#include "web/webfront.h"

#include "platform/link.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "profile/profile.h"
#include "profile/systemsettings.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace ktv::desk {

QString start_refused_text(const QString &why)
{
    return QStringLiteral("程序无法启动：%1").arg(why);
}

int assign_s(QApplication &app, listfile::ListAccess &lists)
{
    Profile system(platform::system_profile_path());
    const QString pid = system.read_text(settings::system::console_instance);
    auto instance = std::make_unique<platform::SingleInstance>(pid);
    const bool first = instance->acquire();
    if (!first && !instance->error().isEmpty()) {
        // No other console runs: the lock itself cannot be taken (a runtime
        // folder someone else controls). Saying so beats starting unguarded.
        message_box(nullptr, start_refused_text(instance->error()));
        return 1;
    }
    system.write_text(settings::system::console_instance, pid);
    system.write_text(settings::system::dat_handler, QString::fromLatin1(settings::system::dat_handler.fallback));
    if (!first && instance->ask_holder_to_raise()) {
        // The running console came to the front. A second console on the same
        // program folder would fight over the link sockets and the queue file,
        // so this one stops here. When nobody answers, the start goes on.
        return 0;
    }

    Room room(lists);
    install_screens(room);
    room.values().key_click_muted =
        leading_int(read_setting(settings::key_sound_muted).toLatin1()) != 0;

    // The player started by this console finds the command channel through this.
    qputenv("KTV_LINK_DIR", platform::link_dir().toLocal8Bit());

    // The phone page: on unless the settings turn it off; a port that cannot be taken leaves the room without it.
    bool phone_on = false;
    const WebOptions phone = web_options_from_settings(&phone_on);
    WebFront web(room);
    if (phone_on && !web.start(phone))
        qWarning("roomdesk: the phone page cannot listen on port %u", unsigned(phone.port));

    auto *menu = new roomdesk(room);
    QObject::connect(instance.get(), &platform::SingleInstance::raise_requested, menu, [menu] {
        bring_to_front(menu);
    });
    // The exit procedure gives the name up.
    room.hold_instance_name(std::move(instance));
    bring_to_front(menu);
    // When the exit procedure ran while loading (the first-run mark could not
    // be written), nothing more was loaded. With DEBUG 1 it asked the event
    // loop to end, which happens as soon as it runs; otherwise the computer is
    // being switched off and the console stays on screen meanwhile.
    if (menu->load()) {
        // The link to the bar stays up from now on: notices reach the room whatever screen is up.
        room.start_bar_talk();
        QTimer::singleShot(0, &room, [&room] { prepare_spare_list(room); });  // ready before the first opening
    }
    const int code = app.exec();
    delete menu;
    return code;
}

}  // namespace ktv::desk
