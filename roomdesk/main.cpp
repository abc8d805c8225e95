/*
 * Sets up the application's beep hook, font substitutions and Qt translations. It then returns the
 * exit code of assign_s, run with a core list access living on main's stack.
 */
#include "program/assign_s.h"

#include "library/corelistaccess.h"
#include "platform/sound.h"
#include "ui/fonts.h"
#include "ui/translations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("roomdesk"));
    ktv::platform::set_beep_hook([] { QApplication::beep(); });
    ktv::ui::install_font_substitutions();
    ktv::ui::install_qt_translations(&app);
    ktv::library::CoreListAccess lists;
    return ktv::desk::assign_s(app, lists);
}
