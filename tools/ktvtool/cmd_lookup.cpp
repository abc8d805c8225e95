// lookup: the song lookup from the shell, writing dat_file.txt in the program folder.
#include "command.h"

#include "listfile/listrecord.h"
#include "listfile/songlookup.h"
#include "platform/paths.h"
#include "platform/regularfile.h"

#include <QFile>

#include <limits>

namespace {

int lookup(const QStringList &args)
{
    if (args.size() != 2)
        return ktv_fail(QStringLiteral("usage: lookup LISTFILE CODE"));
    // parse_number gives 64 bits, so codes outside 32 bits are refused here instead of wrapping;
    // 3000000000 fails.
    const std::optional<std::int64_t> code = ktv::listfile::parse_number(args[1].toLatin1());
    if (!code || *code < std::numeric_limits<std::int32_t>::min() || *code > std::numeric_limits<std::int32_t>::max())
        return ktv_fail(QStringLiteral("CODE must be a whole number: %1").arg(args[1]));
    QString why;
    const QString list = ktv::platform::native_path(args[0], &why);
    // An empty result means the path could not be made native; why holds the reason.
    if (list.isEmpty())
        return ktv_fail(why, 1);
    // A missing file gets its own message with the path as typed. Any other failure uses
    // check_regular_file's text.
    switch (ktv::platform::check_regular_file(list, &why)) {
    case ktv::platform::ReadFailure::None:
        break;
    case ktv::platform::ReadFailure::Missing:
        return ktv_fail(QStringLiteral("no such list file: %1").arg(args[0]), 1);
    default:
        return ktv_fail(why, 1);
    }

    // 0 means found and 1 means not found. Any other value is reported as a failure to write
    // dat_file.txt.
    switch (ktv::listfile::lookup_song_request(list, std::int32_t(*code))) {
    case 0: {
        QFile dat(ktv::platform::program_path(u"\\dat_file.txt"));
        // The result is read back from dat_file.txt. If that file cannot be opened, nothing is
        // printed but the exit code is still 0.
        if (dat.open(QIODevice::ReadOnly))
            ktv_out(dat.readAll());
        return 0;
    }
    case 1:
        return ktv_fail(QStringLiteral("song %1 not found in %2").arg(*code).arg(args[0]), 1);
    default:
        return ktv_fail(QStringLiteral("cannot write %1").arg(ktv::platform::program_path(u"\\dat_file.txt")), 1);
    }
}

const KtvCommand command("lookup", "LISTFILE CODE", lookup);

}  // namespace
