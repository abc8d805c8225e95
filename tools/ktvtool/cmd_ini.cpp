// ini-get / ini-set: the programs' own profile reader and writer from the shell.
#include "command.h"

#include "profile/profile.h"
#include "text/gbk.h"

namespace {

int ini_get(const QStringList &args)
{
    if (args.size() < 3 || args.size() > 4)
        return ktv_fail(QStringLiteral("usage: ini-get FILE SECTION KEY [DEFAULT]"));
    const ktv::Profile profile(args[0]);
    const QByteArray fallback = args.size() == 4 ? ktv::gbk::from_unicode(args[3]) : QByteArray("");
    ktv_out(profile.read_str(ktv::gbk::from_unicode(args[1]), ktv::gbk::from_unicode(args[2]), fallback)
            + '\n');
    return 0;
}

int ini_set(const QStringList &args)
{
    if (args.size() != 4)
        return ktv_fail(QStringLiteral("usage: ini-set FILE SECTION KEY VALUE"));
    ktv::Profile profile(args[0]);
    if (!profile.write_text(ktv::gbk::from_unicode(args[1]), ktv::gbk::from_unicode(args[2]), args[3]))
        return ktv_fail(QStringLiteral("cannot write %1 (a value may not hold a line break)").arg(args[0]), 1);
    return 0;
}

const KtvCommand get_command("ini-get", "FILE SECTION KEY [DEFAULT]", ini_get);
const KtvCommand set_command("ini-set", "FILE SECTION KEY VALUE", ini_set);

}  // namespace
