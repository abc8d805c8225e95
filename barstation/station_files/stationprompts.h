#pragma once

#include <QString>

class QDialog;
class QWidget;

/**
 * The station's message boxes, questions, input box, file dialog and modal
 * windows, with the station's title: they go through the shared seam
 * (ui::Prompts), so tests never block on one.
 */
namespace ktv::barstation {

/** A message box without icon, with an OK button. */
void inform(QWidget *parent, const QString &text);
/** A message box with the critical icon and an OK button. */
void show_critical(QWidget *parent, const QString &text);
/** A Yes/No question with the question icon; true only for Yes. \a default_no makes No the default button. */
bool ask_yes_no(QWidget *parent, const QString &text, bool default_no = true);
/** An input box without preset text; the empty text when cancelled. */
QString input_text(QWidget *parent, const QString &prompt);
/** The open-file dialog; the chosen file's full path, empty when cancelled. */
QString open_file(QWidget *parent, const QString &title, const QString &filter, const QString &folder);
/** Shows \a dialog modally and returns its result code. */
int run_dialog(QDialog *dialog);

/** The station's title, used for its message boxes. */
QString station_title();

}  // namespace ktv::barstation
