#pragma once

#include <QString>

class QDialog;
class QWidget;

/**
 * The set-up tool's message boxes and modal dialogs, with its caption: they
 * go through the shared seam (ui::Prompts), so tests answer them.
 */
namespace ktv::roomprep {

/** Caption of the tool's message boxes. */
QString message_caption();

/** A message box with the information icon and an OK button. */
void inform(QWidget *parent, const QString &text);
/** A Yes/No message box, Yes the default; true only for Yes. */
bool ask_yes_no(QWidget *parent, const QString &text);
/** Shows \a dialog modally and returns its result code. */
int run_dialog(QDialog *dialog);

}  // namespace ktv::roomprep
