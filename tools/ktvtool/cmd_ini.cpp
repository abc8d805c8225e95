// ini-get / ini-set: the programs' own profile reader and writer from the shell.
#include "command.h"

#include "profile/profile.h"
#include "text/gbk.h"

#include <optional>

namespace {

/** The GBK form of an argument; nullopt (after saying why) when a character has none. */
std::optional<QByteArray> gbk_argument(const QString &text, const char *what)
{
    QString unmappable;
    const QByteArray bytes = ktv::gbk::from_unicode_exact(text, &unmappable);
    if (bytes.isNull()) {
        ktv_fail(QStringLiteral("the %1 holds %2, which has no GBK form").arg(QLatin1String(what), unmappable));
        return std::nullopt;
    }
    return bytes;
}

int ini_get(const QStringList &args)
{
    if (args.size() < 3 || args.size() > 4)
        return ktv_fail(QStringLiteral("usage: ini-get FILE SECTION KEY [DEFAULT]"));
    // A missing file gives the default, as the programs read it; anything
    // else that cannot be read (a file too long to be a settings file too)
    // is an error, not a silent default.
    const QString why = ktv::Profile::unreadable_reason(args[0]);
    if (!why.isEmpty())
        return ktv_fail(why, 1);
    const std::optional<QByteArray> section = gbk_argument(args[1], "section");
    const std::optional<QByteArray> key = gbk_argument(args[2], "key");
    const std::optional<QByteArray> fallback = gbk_argument(args.size() == 4 ? args[3] : QString(), "default");
    if (!section || !key || !fallback)
        return 1;
    const ktv::Profile profile(args[0]);
    ktv_out(profile.read_str(*section, *key, *fallback) + '\n');
    return 0;
}

int ini_set(const QStringList &args)
{
    if (args.size() != 4)
        return ktv_fail(QStringLiteral("usage: ini-set FILE SECTION KEY VALUE"));
    const std::optional<QByteArray> section = gbk_argument(args[1], "section");
    const std::optional<QByteArray> key = gbk_argument(args[2], "key");
    const std::optional<QByteArray> value = gbk_argument(args[3], "value");
    if (!section || !key || !value)
        return 1;
    ktv::Profile profile(args[0]);
    if (!profile.write_str(*section, *key, *value))
        return ktv_fail(profile.error(), 1);
    return 0;
}

const KtvCommand get_command("ini-get", "FILE SECTION KEY [DEFAULT]", ini_get);
const KtvCommand set_command("ini-set", "FILE SECTION KEY VALUE", ini_set);

}  // namespace
