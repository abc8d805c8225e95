#pragma once

#include <QString>

#include <functional>

class QWidget;

/**
 * Seams: modal screens, outside programs, the windows of other programs and
 * the end of the console go through the room's seams, so tests can watch
 * them without blocking or ending the test program. Without a hook each
 * does the real thing. Message boxes go through the programs' shared seam
 * (ui::Prompts).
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

/** A modal message box with an OK button and the program's name as its title. */
void message_box(QWidget *parent, const QString &text);
/** Starts an outside program without a shell, in its own folder; false when it could not start. */
bool start_detached_program(const QString &program);
/** Ends the console's event loop (also when it has not started yet). */
void quit_event_loop();

}  // namespace ktv::desk
