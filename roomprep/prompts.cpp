/*
 * Holds the process-wide Prompts for message boxes and dialogs: current returns the one installed
 * with set, or else a static MessageBoxPrompts made on first use.
 */
#include "prompts.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ktv::roomprep {

namespace {
// Not owned; set(nullptr) sends current back to the message boxes.
Prompts *g_prompts = nullptr;
}

Prompts &Prompts::current()
{
    static MessageBoxPrompts boxes;
    return g_prompts ? *g_prompts : boxes;
}

void Prompts::set(Prompts *prompts)
{
    g_prompts = prompts;
}

QString message_caption()
{
    return QStringLiteral("roomprep");
}

void MessageBoxPrompts::inform(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, message_caption(), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool MessageBoxPrompts::ask_yes_no(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, message_caption(), text, QMessageBox::Yes | QMessageBox::No, parent);
    // The captions a Chinese desktop gives these buttons (Qt ships no Chinese texts for them here).
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.setDefaultButton(QMessageBox::Yes);
    // Any result but Yes, closing the box included, gives false.
    return box.exec() == QMessageBox::Yes;
}

int MessageBoxPrompts::run_dialog(QDialog *dialog)
{
    return dialog->exec();
}

}  // namespace ktv::roomprep
