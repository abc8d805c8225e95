#pragma once

// Files for tests: whole-file writes and reads, GBK text, and the test's scratch folder.

#include "text/gbk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringView>

namespace ktv::test {

/** Writes \a bytes as the whole of \a path, creating its folder; false when that fails. */
[[nodiscard]] inline bool write_file(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

/** The bytes of \a path, or \a missing when it cannot be read. */
inline QByteArray read_file(const QString &path, const QByteArray &missing = QByteArray())
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : missing;
}

/** \a text in GBK, as the files and the wire carry it. */
inline QByteArray g(QStringView text)
{
    return ktv::gbk::from_unicode(text);
}

/** The test's scratch folder (KTV_TEST_TMP), or \a name inside it. */
inline QString scratch(const QString &name = QString())
{
    const QString dir = qEnvironmentVariable("KTV_TEST_TMP");
    return name.isEmpty() ? dir : QDir(dir).filePath(name);
}

}  // namespace ktv::test
