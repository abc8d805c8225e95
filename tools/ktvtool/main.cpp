/*
 * Runs the admin tool. Each command file's static KtvCommand adds itself to a registry when the
 * program starts. main looks up the first argument there and runs that command with the remaining
 * arguments, returning its exit code. An empty call or an unknown name exits 2 after printing
 * usage; help exits 0.
 */
#include "command.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {
std::vector<const KtvCommand *> &registry()
{
    // A function-local static exists on first use. It is therefore ready when KtvCommand objects
    // in other files register, whatever order their initialisation runs in.
    static std::vector<const KtvCommand *> commands;
    return commands;
}

void print_usage()
{
    std::fputs("usage: ktvtool COMMAND [ARGS]\n", stderr);
    for (const KtvCommand *c : registry())
        std::fprintf(stderr, "  ktvtool %s %s\n", c->name, c->usage);
}
}  // namespace

KtvCommand::KtvCommand(const char *n, const char *u, Run r) : name(n), usage(u), run(std::move(r))
{
    // Only the pointer is kept, so each KtvCommand must live for the whole run, as the
    // namespace-scope statics do.
    registry().push_back(this);
}

int ktv_fail(const QString &message, int code)
{
    std::fprintf(stderr, "ktvtool: %s\n", message.toLocal8Bit().constData());
    return code;
}

void ktv_out(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("help")) {
        print_usage();
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const KtvCommand *c : registry()) {
        if (name == QLatin1String(c->name)) {
            const int rc = c->run(args);
            // The flush makes sure the bytes ktv_out wrote with fwrite reach stdout before the
            // exit code is returned.
            std::fflush(stdout);
            return rc;
        }
    }
    ktv_fail(QStringLiteral("unknown command '%1'").arg(name));
    print_usage();
    return 2;
}
