/*
 * Creates a bar folder's databases and box_all.ini for a given room count. The folder is created
 * first and then locked, so no running station holds it while create_bar_files writes. Without
 * --force, an existing file stops the command. With --force, files are replaced and the old ones
 * that create_bar_files reports as kept are listed with native separators.
 */
#include "cmd_bar.h"
#include "command.h"

#include "store/barfiles.h"

#include <QDir>

namespace {

int run(const QStringList &args)
{
    QString dir;
    QString rooms_text;
    bool force = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Both the "--rooms N" and "--rooms=N" forms are accepted, and a later one wins.
        if (a == QLatin1String("--rooms")) {
            if (++i >= args.size())
                return ktv_fail(QStringLiteral("--rooms needs a number"));
            rooms_text = args[i];
        } else if (a.startsWith(QLatin1String("--rooms="))) {
            // mid(8) skips the eight characters of "--rooms=".
            rooms_text = a.mid(8);
        } else if (a == QLatin1String("--force")) {
            force = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return ktv_fail(QStringLiteral("init-bar: unknown option %1").arg(a));
        } else if (dir.isEmpty()) {
            dir = a;
        } else {
            return ktv_fail(QStringLiteral("init-bar: unexpected argument %1").arg(a));
        }
    }
    if (dir.isEmpty() || rooms_text.isEmpty())
        return ktv_fail(QStringLiteral("usage: ktvtool init-bar DIR --rooms N [--force]"));
    bool ok = false;
    const int rooms = rooms_text.toInt(&ok);
    // toInt fails on text like "4x". "0", "-1" and any count above max_rooms are refused.
    if (!ok || rooms < 1 || rooms > ktv::store::max_rooms)
        return ktv_fail(QStringLiteral("init-bar: the number of rooms must be 1 to %1, not \"%2\"")
                            .arg(ktv::store::max_rooms)
                            .arg(rooms_text));
    if (!QDir().mkpath(dir))
        return ktv_fail(QStringLiteral("init-bar: cannot create folder %1").arg(dir), 1);
    ktv::platform::FolderLock lock;  // no station may serve the files being replaced
    if (!lock_bar_folder("init-bar", dir, &lock))
        return 1;
    QString error;
    QStringList kept;
    if (!ktv::store::create_bar_files(dir, rooms, &error, force, &kept)) {
        // The --force hint is added only when the error text ends with "already exists".
        if (error.endsWith(QLatin1String("already exists")))
            error += QStringLiteral(" (use --force to replace it)");
        return ktv_fail(QStringLiteral("init-bar: %1").arg(error), 1);
    }
    for (const QString &copy : kept)
        ktv_out(QStringLiteral("init-bar: the old file is kept as %1\n").arg(QDir::toNativeSeparators(copy)).toUtf8());
    return 0;
}

const KtvCommand command("init-bar", "DIR --rooms N [--force]   create value1.mdb, detail.mdb and box_all.ini of a bar", run);

}  // namespace
