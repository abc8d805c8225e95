#include "main_window/boxserver.h"
#include "station_files/national.h"

#include "platform/singleinstance.h"
#include "platform/sound.h"

#include <QApplication>
#include <QFont>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("barstation"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitutions(QStringLiteral(u"宋体"), {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("DejaVu Sans")});
    ktv::platform::set_beep_hook([]() { QApplication::beep(); });

    ktv::platform::SingleInstance guard(QStringLiteral("barstation"));
    if (!ktv::barstation::check_single_instance(guard))
        return 0;

    ktv::barstation::boxserver window;
    QObject::connect(&guard, &ktv::platform::SingleInstance::raise_requested, &window, [&window]() {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    return app.exec();
}
