#pragma once

#include <QString>

class QDialog;
class QWidget;

/**
 * Every message box, question, input box, file dialog and modal window of the
 * programs goes through one seam. The default shows the real ones with the
 * captions a Chinese desktop gives their buttons; tests install their own
 * (RecordingPrompts) so that nothing waits for a click. Each program passes
 * its own title in.
 */
namespace ktv::ui {

/** The icon of a message box. */
enum class Icon { none, information, critical };

class Prompts
{
public:
    virtual ~Prompts() = default;

    /** A message box with one button "确定". */
    virtual void inform(QWidget *parent, const QString &title, const QString &text, Icon icon) = 0;
    /**
     * A question with the question icon and the buttons "是(&Y)" and "否(&N)";
     * true only for Yes. \a default_no makes No the default button.
     */
    virtual bool ask_yes_no(QWidget *parent, const QString &title, const QString &text, bool default_no) = 0;
    /** An input box without preset text, buttons "确定" and "取消"; the empty text when cancelled. */
    virtual QString input_text(QWidget *parent, const QString &title, const QString &prompt) = 0;
    /** The open-file dialog; the chosen file's full path, empty when cancelled. */
    virtual QString open_file(QWidget *parent, const QString &title, const QString &filter, const QString &folder) = 0;
    /** Shows \a dialog modally and returns its result code. */
    virtual int run_dialog(QDialog *dialog) = 0;

    /** The prompts in use (the desktop ones unless set()). */
    static Prompts &current();
    /** Installs \a prompts (not owned); null goes back to the desktop ones. Gives the ones installed before. */
    static Prompts *set(Prompts *prompts);
};

/** The prompts in use: Prompts::current(). */
inline Prompts &prompts()
{
    return Prompts::current();
}

/** The real thing: QMessageBox, QInputDialog, QFileDialog and QDialog::exec(). */
class DesktopPrompts : public Prompts
{
public:
    void inform(QWidget *parent, const QString &title, const QString &text, Icon icon) override;
    bool ask_yes_no(QWidget *parent, const QString &title, const QString &text, bool default_no) override;
    QString input_text(QWidget *parent, const QString &title, const QString &prompt) override;
    QString open_file(QWidget *parent, const QString &title, const QString &filter, const QString &folder) override;
    int run_dialog(QDialog *dialog) override;
};

}  // namespace ktv::ui
