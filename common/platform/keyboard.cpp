/*
 * Reads the brightness of every LED whose name ends in ::numlock and reports on when any of them
 * reads other than 0; one that cannot be read counts as off.
 */
#include "platform/keyboard.h"

#include <QDir>
#include <QFile>

namespace ktv::platform {

int num_lock_state(const QString &leds_dir)
{
    const QDir leds(leds_dir);
    const QStringList names = leds.entryList({QStringLiteral("*::numlock")}, QDir::Dirs | QDir::System);
    if (names.isEmpty())
        return -1;
    for (const QString &name : names) {
        QFile f(leds.filePath(name) + QStringLiteral("/brightness"));
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() != "0")
            return 1;
    }
    return 0;
}

}  // namespace ktv::platform
