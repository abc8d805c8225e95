/*
 * Builds picture paths, reading KTV_ARTWORK_DIR anew on each call; an empty value counts as unset.
 */
#include "platform/artwork.h"

#include <QCoreApplication>

namespace ktv::platform {

QString artwork_dir()
{
    const QString env = qEnvironmentVariable("KTV_ARTWORK_DIR");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/artwork");
}

QString artwork_file(const QString &name)
{
    return artwork_dir() + QLatin1Char('/') + name;
}

}  // namespace ktv::platform
