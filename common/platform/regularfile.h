#pragma once

#include "platform/filestamp.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

/**
 * Reading files that must be regular files: settings, list files and
 * databases. A pipe, device or folder under such a name is refused at once
 * (it is opened without blocking and checked before anything is read), so no
 * reader can be made to wait forever.
 */
namespace ktv::platform {

/** Why a file could not be read. */
enum class ReadFailure {
    None,
    Missing,     ///< no such file
    NotRegular,  ///< a folder, pipe, device or socket
    Unreadable,  ///< no permission, or a read error
    TooLarge,    ///< longer than the reader's bound
};

/** No bound on the bytes read. */
inline constexpr qint64 no_size_bound = -1;

/**
 * Reads \a native_file whole. nullopt when it is missing, is no regular file
 * or cannot be read; \a failure and \a reason (a readable sentence naming the
 * file) then say why. \a stamp, when given, receives the file's stamp as it
 * was when opened. The file is read as long as it was when opened. A file
 * longer than \a max_bytes (when not no_size_bound) is refused before a byte
 * of it is read.
 */
std::optional<QByteArray> read_regular_file(const QString &native_file, FileStamp *stamp = nullptr,
                                            ReadFailure *failure = nullptr, QString *reason = nullptr,
                                            qint64 max_bytes = no_size_bound);

/** The reason given for a file longer than \a max_bytes. */
QString too_large_text(const QString &native_file, qint64 max_bytes);

/**
 * Opens \a file (its name already set) for reading when it is a regular
 * file; false otherwise, with \a reason saying why.
 */
bool open_regular_file(QFile &file, QString *reason = nullptr);

/**
 * What a regular-file check of \a native_file finds, without opening it; a
 * file longer than \a max_bytes (when not no_size_bound) is TooLarge.
 */
ReadFailure check_regular_file(const QString &native_file, QString *reason = nullptr,
                               qint64 max_bytes = no_size_bound);

}  // namespace ktv::platform
