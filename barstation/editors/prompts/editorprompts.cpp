/*
 * Implements the prompt seam behind the editors' message boxes and dialogs. A global pointer
 * installed by set() replaces the real prompts; otherwise current() returns a DesktopPrompts built
 * on first use. Each desktop method builds its Qt dialog on the stack, titles it with
 * station_title(), relabels buttons in Chinese and blocks in exec().
 */
#include "editors/prompts/editorprompts.h"

#include "station_files/national.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ktv::barstation {
namespace {
// Not owned. An installed object must outlive its use, until set(nullptr) restores the desktop
// prompts.
EditorPrompts *g_prompts = nullptr;
}

EditorPrompts &EditorPrompts::current()
{
    // Built on the first call and kept until program exit.
    static DesktopPrompts desktop;
    return g_prompts ? *g_prompts : desktop;
}

void EditorPrompts::set(EditorPrompts *prompts)
{
    g_prompts = prompts;
}

void DesktopPrompts::inform(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, station_title(), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral(u"确定"));
    box.exec();
}

bool DesktopPrompts::ask_yes_no(QWidget *parent, const QString &text, bool default_no)
{
    QMessageBox box(QMessageBox::Question, station_title(), text, QMessageBox::Yes | QMessageBox::No, parent);
    // The captions a Chinese desktop gives these buttons (Qt ships no Chinese texts for them here).
    box.button(QMessageBox::Yes)->setText(QStringLiteral(u"是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral(u"否(&N)"));
    // With default_no, Enter answers No, so an accidental Enter does not confirm.
    box.setDefaultButton(default_no ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString DesktopPrompts::input_text(QWidget *parent, const QString &prompt)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(station_title());
    dialog.setLabelText(prompt);
    dialog.setOkButtonText(QStringLiteral(u"确定"));
    dialog.setCancelButtonText(QStringLiteral(u"取消"));
    // A cancelled dialog and an accepted empty entry both give an empty string, so callers cannot
    // tell them apart.
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

QString DesktopPrompts::open_file(QWidget *parent, const QString &title, const QString &filter, const QString &folder)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

int DesktopPrompts::run_dialog(QDialog *dialog)
{
    // Blocks until the dialog closes and returns its result code, such as QDialog::Accepted.
    return dialog->exec();
}

}  // namespace ktv::barstation
