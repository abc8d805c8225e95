#pragma once

#include <QStringList>

#include <functional>

/**
 * Subcommands of the admin command. Each lives in its own file and registers
 * itself with a static KtvCommand object; main() dispatches by name.
 */
struct KtvCommand
{
    using Run = std::function<int(const QStringList &args)>;

    KtvCommand(const char *name, const char *usage, Run run);

    const char *name;
    const char *usage;
    Run run;
};

/** Prints "ktvtool: <message>" to stderr and returns 2 (bad use) for convenience. */
int ktv_fail(const QString &message, int code = 2);
/** Writes raw bytes to stdout. */
void ktv_out(const QByteArray &bytes);
