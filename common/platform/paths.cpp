/*
 * Maps the system's backslash and drive-letter paths onto native folders and finds the runtime
 * folder. A relative part is split on either slash into components, then joined below a base one
 * at a time. While each step exists, or a case-insensitive match is found in the folder so far,
 * the real spelling is used; after the first component with no match, the rest keep the spelling
 * given. native_path picks the base (drive map, network map or program folder) from the path's
 * prefix and refuses ".." before joining.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ktv::platform {
namespace {

QString env_path(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Empty components vanish: "\out//w7.txt" gives out and w7.txt, so doubled or leading separators
// add nothing.
QStringList split_components(QStringView rel)
{
    QStringList parts;
    QString current;
    for (QChar c : rel) {
        if (c == u'\\' || c == u'/') {
            if (!current.isEmpty())
                parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

/** The entry of \a dir named \a name, compared without regard to case; empty when none. */
QString find_in_dir(const QString &dir, const QString &name)
{
    // Dot entries are excluded from the listing, so they are returned as given and never matched.
    if (name == u"." || name == u"..")
        return name;
    QDir d(dir);
    const QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return QString();
}

/** Joins \a parts below \a base, matching each existing component without regard to case. */
QString join_resolving(QString base, const QStringList &parts)
{
    bool still_existing = true;
    for (const QString &part : parts) {
        QString next = base + u'/' + part;
        // Once a component is missing, nothing below it can exist, so later components skip the
        // lookup.
        if (still_existing && !QFileInfo::exists(next)) {
            const QString match = find_in_dir(base, part);
            if (match.isEmpty())
                still_existing = false;
            else
                next = base + u'/' + match;
        }
        base = next;
    }
    return base;
}

QString strip_trailing_slash(QString p)
{
    // Keeps a lone "/" so the root does not become an empty path.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

}  // namespace

QString program_dir()
{
    const QString env = env_path("KTV_PROGRAM_DIR");
    if (!env.isEmpty())
        return strip_trailing_slash(QDir(env).absolutePath());
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object, the executable's folder comes from /proc/self/exe with its
    // last component removed.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

QString path_under(const QString &base, QStringView rel)
{
    return join_resolving(strip_trailing_slash(base), split_components(rel));
}

QString program_path(QStringView rel)
{
    return path_under(program_dir(), rel);
}

QString drive_root()
{
    const QString env = env_path("KTV_DRIVE_ROOT");
    return strip_trailing_slash(env.isEmpty() ? QStringLiteral("/mnt/ktv/drives") : env);
}

QString drive_dir(QChar letter)
{
    const QChar up = letter.toUpper();
    if (up < u'A' || up > u'Z')
        return QString();
    const QString root = drive_root();
    // The upper-case folder is tried before the lower-case one; when neither exists, the
    // upper-case name is returned, so drive_taken can test it.
    for (QChar c : {up, up.toLower()}) {
        const QString candidate = root + u'/' + c;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return root + u'/' + up;
}

bool drive_taken(QChar letter)
{
    const QString dir = drive_dir(letter);
    return !dir.isEmpty() && QFileInfo(dir).isDir();
}

QString unc_root()
{
    const QString env = env_path("KTV_UNC_ROOT");
    return strip_trailing_slash(env.isEmpty() ? QStringLiteral("/mnt/ktv/unc") : env);
}

QString resolve_existing(const QString &native)
{
    if (native.isEmpty() || QFileInfo::exists(native))
        return native;
    const bool absolute = native.startsWith(u'/');
    const QString base = absolute ? QString() : QDir::currentPath();
    QString resolved = join_resolving(base, split_components(native));
    return absolute ? resolved : resolved;
}

bool leaves_root(QStringView rel)
{
    return split_components(rel).contains(QStringLiteral(".."));
}

QString native_path(QStringView windows_path, QString *error)
{
    const QStringView p = windows_path;
    const auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    // A letter followed by a colon is a drive path: "D:\endtime.log" maps to endtime.log in the D
    // folder under the drive root.
    if (p.size() >= 2 && p[1] == u':' && p[0].isLetter()) {
        const QString drive = drive_dir(p[0]);
        // Empty only for a letter outside A..Z, such as a non-Latin letter that isLetter() still
        // accepts.
        if (drive.isEmpty())
            return refuse(QStringLiteral("%1: no such drive").arg(p));
        if (leaves_root(p.mid(2)))
            return refuse(QStringLiteral("%1: \"..\" may not lead out of the drive").arg(p));
        return path_under(drive, p.mid(2));
    }
    // Tested before the single-backslash case, because a network path also starts with a
    // backslash; "\\host\share\x" becomes host/share/x under the network root.
    if (p.startsWith(u"\\\\") || p.startsWith(u"//")) {
        if (leaves_root(p.mid(2)))
            return refuse(QStringLiteral("%1: \"..\" may not lead out of the network share").arg(p));
        return path_under(unc_root(), p.mid(2));
    }
    if (p.startsWith(u'\\')) {
        if (leaves_root(p))
            return refuse(QStringLiteral("%1: \"..\" may not lead out of the program folder").arg(p));
        return program_path(p);
    }
    // Anything else, such as a native absolute or relative path, is only looked up, with no root
    // it must stay under.
    return resolve_existing(p.toString());
}

QString system_profile_path()
{
    const QString env = env_path("KTV_SYSTEM_PROFILE");
    if (!env.isEmpty())
        return env;
    QString config = env_path("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/ktv/win.ini");
}

QString runtime_dir(QString *error)
{
    QString base = env_path("XDG_RUNTIME_DIR");
    // A missing XDG_RUNTIME_DIR, or one that is not a folder, falls back to /tmp.
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStringLiteral("/tmp");
    const QString dir = base + QStringLiteral("/ktv-") + QString::number(getuid());
    const QByteArray native = QFile::encodeName(dir);
    auto refuse = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("the runtime folder %1 %2; remove it or set XDG_RUNTIME_DIR to a private folder")
                         .arg(dir, why);
        return QString();
    };
    // EEXIST is accepted so that a folder made earlier is reused; the checks that follow decide
    // whether it may be.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(QStringLiteral("cannot be created: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Another user may have made the folder first (in /tmp anyone can): whoever
    // owns it or may write in it could stop the programs or stand beside their sockets.
    struct stat st {};
    // lstat, not stat, so a symbolic link under the name is seen as a link and refused instead of
    // followed.
    if (::lstat(native.constData(), &st) != 0)
        return refuse(QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("is not a folder (a link or a file stands under its name)"));
    if (st.st_uid != ::getuid())
        return refuse(QStringLiteral("belongs to another user (uid %1)").arg(st.st_uid));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(QStringLiteral("may be written by other users (mode %1)").arg(st.st_mode & 07777, 4, 8, QChar(u'0')));
    // An owner's folder that others may only read, say mode 0755, is narrowed to 0700; one that
    // others may write was already refused above.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return refuse(QStringLiteral("cannot be made private: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (error)
        error->clear();
    return dir;
}

}  // namespace ktv::platform
