// page-of-initial: which page of a song list the jump by initial goes to.
#include "command.h"

#include "listfile/listrecord.h"
#include "listfile/listroutines.h"
#include "platform/paths.h"

#include <limits>

namespace {

int page_of_initial(const QStringList &args)
{
    if (args.size() != 2)
        return ktv_fail(QStringLiteral("usage: page-of-initial LISTFILE THRESHOLD"));
    // The threshold must fit in signed 16 bits, -32768 to 32767. So -19775 is accepted and 40000
    // is refused.
    const std::optional<std::int64_t> threshold = ktv::listfile::parse_number(args[1].toLatin1());
    if (!threshold || *threshold < std::numeric_limits<std::int16_t>::min()
        || *threshold > std::numeric_limits<std::int16_t>::max())
        return ktv_fail(QStringLiteral("THRESHOLD must be a signed 16-bit code such as -19775: %1").arg(args[1]));
    QString why;
    // The native form is used only as a check. page_of_initial still receives args[0] as typed.
    if (ktv::platform::native_path(args[0], &why).isEmpty())
        return ktv_fail(why, 1);
    const int page = ktv::listfile::page_of_initial(args[0], int(*threshold));
    // The page number is printed as returned, with no check on its value.
    ktv_out(QByteArray::number(page) + '\n');
    return 0;
}

const KtvCommand command("page-of-initial", "LISTFILE THRESHOLD", page_of_initial);

}  // namespace
