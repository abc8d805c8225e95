#pragma once

#include <QString>

class QDialog;
class QWidget;

/**
 * Every message box, input box, file dialog and modal window of the station's
 * editors goes through this seam. The default shows the real ones; tests
 * install their own so that nothing waits for a click.
 */
namespace ktv::barstation {

class EditorPrompts
{
public:
    virtual ~EditorPrompts() = default;

    /** A message box with an OK button. */
    virtual void inform(QWidget *parent, const QString &text) = 0;
    /** A Yes/No question with the question icon; true only for Yes. \a default_no makes No the default button. */
    virtual bool ask_yes_no(QWidget *parent, const QString &text, bool default_no) = 0;
    /** An input box without title or preset text; the empty text when cancelled. */
    virtual QString input_text(QWidget *parent, const QString &prompt) = 0;
    /** The open-file dialog; the chosen file's full path, empty when cancelled. */
    virtual QString open_file(QWidget *parent, const QString &title, const QString &filter, const QString &folder) = 0;
    /** Shows \a dialog modally and returns its result code. */
    virtual int run_dialog(QDialog *dialog) = 0;

    /** The prompts in use (the real ones unless set()). */
    static EditorPrompts &current();
    /** Installs \a prompts (not owned); null goes back to the real ones. */
    static void set(EditorPrompts *prompts);
};

/** The real thing: QMessageBox, QInputDialog, QFileDialog and QDialog::exec(). */
class DesktopPrompts : public EditorPrompts
{
public:
    void inform(QWidget *parent, const QString &text) override;
    bool ask_yes_no(QWidget *parent, const QString &text, bool default_no) override;
    QString input_text(QWidget *parent, const QString &prompt) override;
    QString open_file(QWidget *parent, const QString &title, const QString &filter, const QString &folder) override;
    int run_dialog(QDialog *dialog) override;
};

}  // namespace ktv::barstation
