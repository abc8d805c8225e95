#include "prompts.h"

#include <QDialog>
#include <QMessageBox>

namespace ktv::roomprep {

namespace {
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
    QMessageBox::information(parent, message_caption(), text, QMessageBox::Ok);
}

bool MessageBoxPrompts::ask_yes_no(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, message_caption(), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

int MessageBoxPrompts::run_dialog(QDialog *dialog)
{
    return dialog->exec();
}

}  // namespace ktv::roomprep
