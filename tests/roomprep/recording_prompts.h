#pragma once

#include "prompts.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

/**
 * Prompts for tests: records every message, answers Yes/No questions from a
 * list (Yes when the list runs out) and hands modal dialogs to a callback
 * instead of waiting for a click. Installed for its lifetime.
 */
class RecordingPrompts : public ktv::roomprep::Prompts
{
public:
    RecordingPrompts() { Prompts::set(this); }
    ~RecordingPrompts() override { Prompts::set(nullptr); }

    void inform(QWidget *, const QString &text) override { informed << text; }
    bool ask_yes_no(QWidget *, const QString &text) override
    {
        asked << text;
        if (on_ask)
            on_ask();
        return answers.isEmpty() ? true : answers.takeFirst();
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
    QList<bool> answers;
    QStringList dialogs;
    std::function<void(QDialog *)> on_dialog;
    std::function<void()> on_ask;
};
