#include "ui/recordingprompts.h"

#include <QDialog>

#include <algorithm>
#include <vector>

namespace ktv::ui {
namespace {

/** The recording prompts alive, the newest last, and the prompts installed before the first of them. */
std::vector<RecordingPrompts *> &alive()
{
    static std::vector<RecordingPrompts *> list;
    return list;
}
Prompts *g_before_first = nullptr;

}  // namespace

RecordingPrompts::RecordingPrompts()
{
    Prompts *before = Prompts::set(this);
    if (alive().empty())
        g_before_first = before;
    alive().push_back(this);
}

RecordingPrompts::~RecordingPrompts()
{
    // They may end in any order (a test fixture replaces its prompts before the old ones end).
    alive().erase(std::remove(alive().begin(), alive().end(), this), alive().end());
    Prompts::set(alive().empty() ? g_before_first : alive().back());
}

void RecordingPrompts::inform(QWidget *, const QString &title, const QString &text, Icon icon)
{
    titles << title;
    (icon == Icon::critical ? critical : informed) << text;
}

bool RecordingPrompts::ask_yes_no(QWidget *, const QString &title, const QString &text, bool default_no)
{
    titles << title;
    asked << text;
    asked_default_no << default_no;
    if (on_ask)
        on_ask();
    return answers.isEmpty() ? answer : answers.takeFirst();
}

QString RecordingPrompts::input_text(QWidget *, const QString &, const QString &prompt)
{
    prompts << prompt;
    return inputs.isEmpty() ? QString() : inputs.takeFirst();
}

QString RecordingPrompts::open_file(QWidget *, const QString &title, const QString &filter, const QString &folder)
{
    file_dialogs << QStringList{title, filter, folder};
    return files.isEmpty() ? QString() : files.takeFirst();
}

int RecordingPrompts::run_dialog(QDialog *dialog)
{
    dialogs << dialog->objectName();
    if (on_dialog)
        on_dialog(dialog);
    return dialog->result();
}

}  // namespace ktv::ui
