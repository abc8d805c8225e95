#pragma once

#include <QString>
#include <QStringList>

/**
 * The machine-level commands the programs may run, always without a shell:
 * switching the computer off (KTV_SHUTDOWN_CMD, default "systemctl poweroff")
 * and renaming it (KTV_SET_HOSTNAME_CMD, default "hostnamectl set-hostname",
 * the name appended as one argument).
 */
namespace ktv::platform {

/** Splits a command setting into program and arguments (blanks separate, double quotes group). */
QStringList split_command(const QString &command);

/**
 * The command an environment setting names, split: the variable's value when
 * it is set (an empty value switches the command off: empty list), else
 * \a fallback.
 */
QStringList command_setting(const char *variable, const char *fallback);

/**
 * Runs \a program with \a arguments (no shell) and waits at most \a timeout_ms;
 * its exit code, or -1 when it could not start, crashed or took too long (it is
 * then killed).
 */
int run_and_wait(const QString &program, const QStringList &arguments, int timeout_ms);

/** Starts the shutdown command; returns false when it could not be started. */
bool run_shutdown();
/** Runs the rename command with \a name appended; true when it exited with 0. An empty name or one starting with "-" is refused (false) without running it. */
bool run_set_hostname(const QString &name);

/** The computer's name (what the system calls the computer name). */
QString host_name();

}  // namespace ktv::platform
