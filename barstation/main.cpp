/*
 * Starts the bar station. It first sets the application name, the font substitutions, the Qt
 * translations and the beep hook. Only one running copy then goes on to build and show the main
 * window. A later start asks that copy to restore, raise and activate its window.
 */
#include "main_window/boxserver.h"
#include "station_files/national.h"

#include "platform/singleinstance.h"
#include "platform/sound.h"
#include "ui/fonts.h"
#include "ui/translations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("barstation"));
    ktv::ui::install_font_substitutions();
    ktv::ui::install_qt_translations(&app);
    ktv::platform::set_beep_hook([]() { QApplication::beep(); });

    ktv::platform::SingleInstance guard(QStringLiteral("barstation"));
    // A false result ends this start with exit code 0, before any window exists.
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
