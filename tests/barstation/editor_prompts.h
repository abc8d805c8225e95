#pragma once

// Prompts for the editors' tests: every message is recorded, questions are
// answered from a list, input boxes and file dialogs from lists, and modal
// windows are handed to a callback instead of waiting for a click.

#include "editors/prompts/editorprompts.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

namespace ktv::barstation::test {

class RecordingEditorPrompts : public EditorPrompts
{
public:
    RecordingEditorPrompts() { EditorPrompts::set(this); }
    ~RecordingEditorPrompts() override { EditorPrompts::set(nullptr); }

    void inform(QWidget *, const QString &text) override { informed << text; }
    bool ask_yes_no(QWidget *, const QString &text, bool default_no) override
    {
        asked << text;
        asked_default_no << default_no;
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    QString input_text(QWidget *, const QString &prompt) override
    {
        prompts << prompt;
        return inputs.isEmpty() ? QString() : inputs.takeFirst();
    }
    QString open_file(QWidget *, const QString &title, const QString &filter, const QString &folder) override
    {
        file_dialogs << QStringList{title, filter, folder};
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    int run_dialog(QDialog *dialog) override
    {
        dialogs << dialog->objectName();
        if (on_dialog)
            on_dialog(dialog);
        return dialog->result();
    }

    QStringList informed;
    QStringList asked;
    QList<bool> asked_default_no;
    QList<bool> answers;
    QStringList prompts;
    QStringList inputs;
    QList<QStringList> file_dialogs;
    QStringList files;
    QStringList dialogs;
    std::function<void(QDialog *)> on_dialog;
};

}  // namespace ktv::barstation::test
