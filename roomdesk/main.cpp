#include "assign_s.h"
#include "drinks/jiu_dan.h"
#include "listaccess.h"
#include "roomdesk_func.h"

#include "platform/sound.h"
#include "ui/translations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("roomdesk"));
    ktv::platform::set_beep_hook([] { QApplication::beep(); });
    ktv::desk::install_font_substitutions();
    ktv::ui::install_qt_translations(&app);
    ktv::desk::CoreListAccess lists;
    ktv::desk::set_list_access(&lists);
    ktv::desk::hooks().open_drink_menu = &ktv::desk::Jiu_dan::run;
    return ktv::desk::assign_s(app);
}
