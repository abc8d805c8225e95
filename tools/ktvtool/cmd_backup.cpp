#include "command.h"

#include "platform/safecopy.h"
#include "store/backup.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

/**
 * A copy of the bar's databases and settings while the station runs: every
 * ".mdb" file through SQLite's online backup (a consistent copy holding every
 * transaction committed before it started), every ".ini" file through the safe
 * copy (those files are only ever replaced whole).
 */
int run(const QStringList &args)
{
    if (args.size() != 2 || args[0].startsWith(QLatin1String("--")) || args[1].startsWith(QLatin1String("--")))
        return ktv_fail(QStringLiteral("usage: ktvtool backup BARDIR DEST"));
    const QDir bar(args[0]);
    if (!bar.exists())
        return ktv_fail(QStringLiteral("backup: %1 is not a folder").arg(args[0]), 1);
    const QStringList databases = bar.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (databases.isEmpty())
        return ktv_fail(QStringLiteral("backup: %1 holds no database (*.mdb)").arg(args[0]), 1);
    const QString dest = QDir(args[1]).absolutePath();
    if (QFileInfo(dest).canonicalFilePath() == QFileInfo(bar.absolutePath()).canonicalFilePath())
        return ktv_fail(QStringLiteral("backup: the copy must go to another folder than %1").arg(args[0]), 1);
    if (!QDir().mkpath(dest))
        return ktv_fail(QStringLiteral("backup: cannot create folder %1").arg(dest), 1);
    for (const QString &name : databases) {
        QString error;
        if (!ktv::store::backup_database(bar.filePath(name), dest + u'/' + name, &error))
            return ktv_fail(QStringLiteral("backup: %1").arg(error), 1);
        std::printf("%s\n", qPrintable(dest + u'/' + name));
    }
    for (const QString &name : bar.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        QString error;
        if (!ktv::platform::safe_copy(bar.filePath(name), dest + u'/' + name, ktv::platform::CopyCheck::None, &error))
            return ktv_fail(QStringLiteral("backup: %1").arg(error), 1);
        std::printf("%s\n", qPrintable(dest + u'/' + name));
    }
    return 0;
}

const KtvCommand command("backup", "BARDIR DEST   consistent copy of the bar's databases and settings while the station runs", run);

}  // namespace
