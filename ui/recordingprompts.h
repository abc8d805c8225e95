#pragma once

#include "ui/prompts.h"

#include <QList>
#include <QStringList>

#include <functional>

/**
 * Prompts that answer without a display: every message is recorded, questions
 * are answered from a list, input boxes and file dialogs from lists, and
 * modal windows are handed to a callback instead of waiting for a click.
 * Installed for its lifetime; when the last one ends, the prompts installed
 * before the first come back.
 */
namespace ktv::ui {

class RecordingPrompts : public Prompts
{
public:
    RecordingPrompts();
    ~RecordingPrompts() override;
    RecordingPrompts(const RecordingPrompts &) = delete;
    RecordingPrompts &operator=(const RecordingPrompts &) = delete;

    void inform(QWidget *parent, const QString &title, const QString &text, Icon icon) override;
    bool ask_yes_no(QWidget *parent, const QString &title, const QString &text, bool default_no) override;
    QString input_text(QWidget *parent, const QString &title, const QString &prompt) override;
    QString open_file(QWidget *parent, const QString &title, const QString &filter, const QString &folder) override;
    int run_dialog(QDialog *dialog) override;

    QStringList titles;           ///< the title of every message box and question, in order
    QStringList informed;         ///< message boxes without the critical icon
    QStringList critical;         ///< message boxes with the critical icon
    QStringList asked;            ///< questions
    QList<bool> asked_default_no; ///< for each question: No was the default button
    QList<bool> answers;          ///< answers to the next questions, first first
    bool answer = true;           ///< the answer once \a answers runs out
    std::function<void()> on_ask; ///< called when a question is asked, before it is answered
    QStringList prompts;          ///< input box prompts
    QStringList inputs;           ///< texts typed into the next input boxes (empty: cancelled)
    QList<QStringList> file_dialogs;  ///< title, filter and folder of each open-file dialog
    QStringList files;            ///< files chosen in the next open-file dialogs (empty: cancelled)
    QStringList dialogs;          ///< object names of the modal windows shown
    std::function<void(QDialog *)> on_dialog;  ///< acts on a modal window; its result() is returned
};

}  // namespace ktv::ui
