/*
 * Each seam calls its hook from the shared Hooks when one is set and otherwise does the real work.
 * Message boxes always go through ui::prompts.
 */
#include "seams.h"

#include "player_link/killit.h"
#include "shutdown/exit_console.h"
#include "shutdown/shut_cpu.h"

#include "ui/prompts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace ktv::desk {

Hooks &hooks()
{
    // A function-local static: one Hooks for the whole program, built on first use.
    static Hooks h;
    return h;
}

void message_box(QWidget *parent, const QString &text)
{
    ui::prompts().inform(parent, QCoreApplication::applicationName(), text, ui::Icon::none);
}

void open_drink_menu()
{
    // Without a hook nothing happens, because the drink menu has no fallback here.
    if (hooks().open_drink_menu)
        hooks().open_drink_menu();
}

void open_shutdown_box()
{
    if (hooks().open_shutdown_box) {
        hooks().open_shutdown_box();
        return;
    }
    shut_CPU::open_modal();
}

void exit_procedure()
{
    if (hooks().exit_procedure) {
        hooks().exit_procedure();
        return;
    }
    exit_console();
}

bool start_program(const QString &program)
{
    if (hooks().start_program)
        return hooks().start_program(program);
    // A path that is not an existing file fails at once and no process is started. The program
    // runs with its own folder as its working folder.
    if (!QFileInfo(program).isFile())
        return false;
    return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
}

void close_windows_titled(const QString &text)
{
    if (hooks().close_windows_titled)
        hooks().close_windows_titled(text);
    else
        close_x11_windows_titled(text);
}

void end_console()
{
    if (hooks().end_console) {
        hooks().end_console();
        return;
    }
    QCoreApplication::exit(0);
    // Before the event loop runs, exit() has no loop to end: the quit also
    // waits for it, so an exit asked for during loading still ends the console.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace ktv::desk
