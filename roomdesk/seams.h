#pragma once

#include <QString>

#include <functional>

class QWidget;

/**
 * Seams: modal screens, outside programs, the windows of other programs and
 * the end of the console go through these, so tests can watch them without
 * blocking or ending the test program. Without a hook each does the real
 * thing. Message boxes go through the programs' shared seam (ui::Prompts).
 */
namespace ktv::desk {

struct Hooks
{
    std::function<void()> open_drink_menu;     ///< Jiu_dan, modal
    std::function<void()> open_shutdown_box;   ///< shut_CPU, modal
    std::function<void()> exit_procedure;      ///< exit_console
    std::function<bool(const QString &program)> start_program;  ///< without a shell
    std::function<void(const QString &text)> close_windows_titled;
    std::function<void()> end_console;         ///< the last step of the exit with DEBUG 1
};
Hooks &hooks();

/** A modal message box with an OK button and the program's name as its title. */
void message_box(QWidget *parent, const QString &text);
/** Shows the drink menu Jiu_dan modally. */
void open_drink_menu();
/** Shows the shutdown box shut_CPU modally. */
void open_shutdown_box();
/** Runs the exit procedure (exit_console). */
void exit_procedure();
/** Starts an outside program without a shell, in its own folder; false when it could not start. */
bool start_program(const QString &program);
/**
 * Asks every top-level window whose title holds \a text (exact case) to
 * close and waits until each has handled the request.
 */
void close_windows_titled(const QString &text);
/** Ends the console's event loop (also when it has not started yet). */
void end_console();

}  // namespace ktv::desk
