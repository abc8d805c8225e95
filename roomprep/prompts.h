#pragma once

#include <QString>

class QDialog;
class QWidget;

/**
 * Every message box and modal dialog of the set-up tool goes through this
 * seam. The default shows real message boxes; tests install their own so
 * that nothing waits for a click.
 */
namespace ktv::roomprep {

class Prompts
{
public:
    virtual ~Prompts() = default;

    /** A message box with an OK button. */
    virtual void inform(QWidget *parent, const QString &text) = 0;
    /** A Yes/No message box; true only for Yes. */
    virtual bool ask_yes_no(QWidget *parent, const QString &text) = 0;
    /** Shows \a dialog modally and returns its result code. */
    virtual int run_dialog(QDialog *dialog) = 0;

    /** The prompts in use (the message-box ones unless set()). */
    static Prompts &current();
    /** Installs \a prompts (not owned); null goes back to the message boxes. */
    static void set(Prompts *prompts);
};

/** The real thing: QMessageBox and QDialog::exec(). */
class MessageBoxPrompts : public Prompts
{
public:
    void inform(QWidget *parent, const QString &text) override;
    bool ask_yes_no(QWidget *parent, const QString &text) override;
    int run_dialog(QDialog *dialog) override;
};

/** Caption of the tool's message boxes. */
QString message_caption();

}  // namespace ktv::roomprep
