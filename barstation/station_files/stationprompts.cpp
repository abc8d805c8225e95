/*
 * Routes the station's message boxes, questions, input box, file dialog and modal windows through
 * the shared ui::prompts() object. Each one carries the title "barstation", except the file
 * dialog, whose title the caller passes. inform and show_critical differ only in the icon.
 */
#include "station_files/stationprompts.h"

#include "ui/prompts.h"

namespace ktv::barstation {

void inform(QWidget *parent, const QString &text)
{
    ui::prompts().inform(parent, station_title(), text, ui::Icon::none);
}

void show_critical(QWidget *parent, const QString &text)
{
    ui::prompts().inform(parent, station_title(), text, ui::Icon::critical);
}

bool ask_yes_no(QWidget *parent, const QString &text, bool default_no)
{
    return ui::prompts().ask_yes_no(parent, station_title(), text, default_no);
}

QString input_text(QWidget *parent, const QString &prompt)
{
    return ui::prompts().input_text(parent, station_title(), prompt);
}

QString open_file(QWidget *parent, const QString &title, const QString &filter, const QString &folder)
{
    return ui::prompts().open_file(parent, title, filter, folder);
}

int run_dialog(QDialog *dialog)
{
    return ui::prompts().run_dialog(dialog);
}

QString station_title()
{
    return QStringLiteral("barstation");
}

}  // namespace ktv::barstation
