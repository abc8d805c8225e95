/*
 * Starts the Qt application with its name, fonts and translations, runs the startup guard, then
 * shows the main window until the event loop ends.
 */
#include "main_window/box_main.h"
#include "startup.h"

#include "ui/fonts.h"
#include "ui/prompts.h"
#include "ui/translations.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("roomprep"));
    ktv::ui::install_font_substitutions();
    ktv::ui::install_qt_translations(&app);
    QApplication::setFont(ktv::ui::pixel_font(QStringLiteral("宋体"), 9));

    // When the guard refuses, the program exits with status 0 and no window.
    if (!ktv::roomprep::startup_guard(ktv::ui::prompts()))
        return 0;
    ktv::roomprep::box_main window;
    window.show();
    return app.exec();
}
