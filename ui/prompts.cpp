/*
 * Implements the prompt seam. A global pointer picks the installed Prompts, or else a
 * function-local DesktopPrompts; the desktop class builds each Qt dialog on the stack, relabels
 * its buttons in Chinese and runs it modally.
 */
#include "ui/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ktv::ui {
namespace {

// Not owned; set() swaps it and hands back the previous pointer so the caller can restore it.
Prompts *g_prompts = nullptr;

QMessageBox::Icon box_icon(Icon icon)
{
    switch (icon) {
    case Icon::information:
        return QMessageBox::Information;
    case Icon::critical:
        return QMessageBox::Critical;
    // No icon, and any unlisted value, falls through to NoIcon.
    case Icon::none:
        break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

Prompts &Prompts::current()
{
    // Created on first use and lives until program exit; used whenever nothing is installed.
    static DesktopPrompts desktop;
    return g_prompts ? *g_prompts : desktop;
}

Prompts *Prompts::set(Prompts *prompts)
{
    Prompts *before = g_prompts;
    g_prompts = prompts;
    return before;
}

void DesktopPrompts::inform(QWidget *parent, const QString &title, const QString &text, Icon icon)
{
    QMessageBox box(box_icon(icon), title, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral(u"确定"));
    box.exec();
}

bool DesktopPrompts::ask_yes_no(QWidget *parent, const QString &title, const QString &text, bool default_no)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // The captions a Chinese desktop gives these buttons (Qt ships no Chinese texts for them here).
    box.button(QMessageBox::Yes)->setText(QStringLiteral(u"是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral(u"否(&N)"));
    // Decides which button Enter presses.
    box.setDefaultButton(default_no ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString DesktopPrompts::input_text(QWidget *parent, const QString &title, const QString &prompt)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setOkButtonText(QStringLiteral(u"确定"));
    dialog.setCancelButtonText(QStringLiteral(u"取消"));
    // A cancelled dialog gives a null QString, so callers cannot tell a cancel from an accepted
    // empty entry.
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

QString DesktopPrompts::open_file(QWidget *parent, const QString &title, const QString &filter, const QString &folder)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

int DesktopPrompts::run_dialog(QDialog *dialog)
{
    return dialog->exec();
}

}  // namespace ktv::ui
