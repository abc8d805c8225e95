// rebuild-singers: rebuilds the singer table of the program folder from out\star*.txt.
#include "command.h"

#include "library/singertable.h"
#include "platform/paths.h"

namespace {

// Takes no arguments; any argument is a usage error, which ktv_fail reports with exit code 2.
int rebuild_singers(const QStringList &args)
{
    if (!args.isEmpty())
        return ktv_fail(QStringLiteral("usage: rebuild-singers"));
    const ktv::library::SingerTableResult result = ktv::library::rebuild_singer_table(
        ktv::platform::program_path(u"\\star_pynew.mdb"), ktv::platform::program_path(u"\\out\\"),
        QStringLiteral("star*.txt"), ktv::platform::program_path(u"\\sys\\allstar.txt"));
    if (!result.ok)
        return ktv_fail(QStringLiteral("cannot rebuild the singer table: %1").arg(result.error), 1);
    // Only the row count goes to stdout. Skipped files are reported on stderr with code 0; that
    // return value is dropped, so the command still exits 0.
    ktv_out(QByteArray::number(result.rows) + '\n');
    if (result.skipped > 0)
        ktv_fail(QStringLiteral("%1 singer file(s) left out (name already taken, unreadable, or number too large)")
                     .arg(result.skipped),
                 0);
    return 0;
}

const KtvCommand command("rebuild-singers", "", rebuild_singers);

}  // namespace
