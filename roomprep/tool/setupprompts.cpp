/*
 * Sends the set-up tool's message boxes and modal dialogs through the shared ui::prompts() seam
 * and puts the tool's caption on each of them.
 */
#include "tool/setupprompts.h"

#include "ui/prompts.h"

namespace ktv::roomprep {

QString message_caption()
{
    return QStringLiteral("roomprep");
}

void inform(QWidget *parent, const QString &text)
{
    ui::prompts().inform(parent, message_caption(), text, ui::Icon::information);
}

bool ask_yes_no(QWidget *parent, const QString &text)
{
    return ui::prompts().ask_yes_no(parent, message_caption(), text, false);
}

int run_dialog(QDialog *dialog)
{
    return ui::prompts().run_dialog(dialog);
}

}  // namespace ktv::roomprep
