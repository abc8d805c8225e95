#pragma once

#include <QString>

namespace ktv::platform {

/**
 * Folder of the programs' own pictures drawn at build time: KTV_ARTWORK_DIR
 * when set, else "artwork" beside the running executable.
 */
QString artwork_dir();
/** The picture \a name of that folder. */
QString artwork_file(const QString &name);

}  // namespace ktv::platform
