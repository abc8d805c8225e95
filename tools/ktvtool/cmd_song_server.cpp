/*
 * Lays out a song server's folders under DIR and, with --publish, publishes them as network
 * shares. Options are checked first: the name must be 1 to 15 characters of letters, digits, "_"
 * or "-", and the disks must be distinct single letters. Then the folders are made. Seed files are
 * written through write_new only where none exist, the library database is created if missing, and
 * each new path is printed. Finally every share is printed, and with --publish handed to
 * publish_share. All shares are tried before any failure turns into exit code 1.
 */
#include "command.h"
#include "samplevenue.h"

#include "platform/share.h"
#include "store/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace {

/** Writes \a bytes to \a path unless a file is there already; false on a write error. */
bool write_new(const QString &path, const QByteArray &bytes, QStringList *made, QString *error)
{
    // An existing file counts as success and is not added to made. Rerunning therefore keeps
    // edited files and prints nothing for them.
    if (QFileInfo::exists(path))
        return true;
    QFile f(path);
    // A short write or a failed flush is reported as an error, just like a failed open.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    made->append(path);
    return true;
}

/** The share list of sys/roomdesk.ini: the server's name and its song disks' shares, GBK with CR LF. */
QByteArray server_settings(const QString &name, const QStringList &disks)
{
    // run has already checked the name and disk letters before calling this, so toLatin1 keeps
    // them as they are. For disks E,F the share section ends "1=E\r\n2=F\r\n".
    QByteArray s = "[BOXSVR]\r\nMY_NUM=" + name.toLatin1() + "\r\nSERVER_NAME=" + name.toLatin1() + "\r\n\r\n[Disk_share]\r\n";
    for (qsizetype i = 0; i < disks.size(); ++i)
        s += QByteArray::number(i + 1) + '=' + disks[i].toLatin1() + "\r\n";
    return s;
}

/**
 * The song server's folders: the share "mainpath" (library database, singer
 * register, the rooms' settings template and key map) and one share per song
 * disk with its songs/ folder. Files already there are kept; with --publish the
 * shares are published read-only for guests through Samba user shares.
 */
int run(const QStringList &args)
{
    QString dir;
    QString name = QString::fromLatin1(ktv::library::sample_server_name);
    QStringList disks = {QStringLiteral("E")};
    bool publish = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--name") || a == QLatin1String("--disks")) {
            if (++i >= args.size())
                return ktv_fail(QStringLiteral("song-server: %1 needs a value").arg(a));
            if (a == QLatin1String("--name"))
                name = args[i];
            else
                disks = args[i].toUpper().split(u',', Qt::SkipEmptyParts);
        } else if (a == QLatin1String("--publish")) {
            publish = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return ktv_fail(QStringLiteral("song-server: unknown option %1").arg(a));
        } else if (dir.isEmpty()) {
            dir = a;
        } else {
            return ktv_fail(QStringLiteral("song-server: unexpected argument %1").arg(a));
        }
    }
    if (dir.isEmpty())
        return ktv_fail(QStringLiteral("usage: ktvtool song-server DIR [--name NAME] [--disks E,F,...] [--publish]"));
    static const QRegularExpression valid_name(QStringLiteral("^[A-Za-z0-9_-]{1,15}$"));
    if (!valid_name.match(name).hasMatch())
        return ktv_fail(QStringLiteral("song-server: the server name \"%1\" must be 1 to 15 letters, digits, \"_\" or \"-\"").arg(name));
    static const QRegularExpression valid_disk(QStringLiteral("^[A-Z]$"));
    // removeDuplicates returns how many entries it removed. Any repeated letter, as in "E,E", is
    // therefore rejected here, before the per-letter check.
    if (disks.isEmpty() || disks.removeDuplicates() > 0)
        return ktv_fail(QStringLiteral("song-server: --disks needs different letters, e.g. E,F"));
    for (const QString &d : disks) {
        if (!valid_disk.match(d).hasMatch())
            return ktv_fail(QStringLiteral("song-server: \"%1\" is not a disk letter").arg(d));
    }

    const QString root = QDir(dir).absolutePath();
    const QString main = root + QStringLiteral("/mainpath");
    QStringList made;
    QString error;
    // The folders are mainpath/sys plus one lower-case folder per disk, such as root/e/songs for
    // disk E. mkpath also succeeds when a folder already exists.
    QStringList folders = {main + QStringLiteral("/sys")};
    for (const QString &d : disks)
        folders << root + u'/' + d.toLower() + QStringLiteral("/songs");
    for (const QString &f : folders) {
        if (!QDir().mkpath(f))
            return ktv_fail(QStringLiteral("song-server: cannot create folder %1").arg(f), 1);
    }
    const std::string keys = ktv::library::sample_key_map();
    // The || chain stops at the first failed write, so error holds that write's message and later
    // files are not attempted.
    if (!write_new(main + QStringLiteral("/sys/roomdesk.ini"), server_settings(name, disks), &made, &error)
        || !write_new(main + QStringLiteral("/sys/remox.ini"), QByteArray::fromStdString(keys), &made, &error)
        || !write_new(main + QStringLiteral("/sys/allstar.txt"), QByteArray(), &made, &error))
        return ktv_fail(QStringLiteral("song-server: %1").arg(error), 1);
    const QString library = main + QStringLiteral("/song_qv.mdb");
    if (!QFileInfo::exists(library)) {
        // The database is created only when song_qv.mdb is absent, so an existing library is never
        // replaced.
        if (!ktv::store::Database::create(library, ktv::store::Schema::SongLibrary, QString(), &error))
            return ktv_fail(QStringLiteral("song-server: %1").arg(error), 1);
        made << library;
    }
    for (const QString &f : made)
        std::printf("made %s\n", qPrintable(f));

    // The shares the rooms reach as \\NAME\mainpath and \\NAME\E, ...
    struct Share
    {
        QString name, path, remark;
    };
    // mainpath is shared as the main folder itself. Each disk share points at root/<letter>, the
    // parent of its songs folder.
    QList<Share> shares = {{QStringLiteral("mainpath"), main, QStringLiteral("歌库")}};
    for (const QString &d : disks)
        shares.append({d, root + u'/' + d.toLower(), QStringLiteral("歌曲盘 ") + d});
    int failed = 0;
    for (const Share &s : shares) {
        std::printf("share \\\\%s\\%s = %s\n", qPrintable(name), qPrintable(s.name), qPrintable(s.path));
        // Without --publish the share lines are only printed and nothing is published.
        if (publish && !ktv::platform::publish_share(s.name, s.path, s.remark)) {
            std::fprintf(stderr, "ktvtool: song-server: could not publish %s (%s)\n", qPrintable(s.name),
                         qPrintable(ktv::platform::share_command(s.name, s.path, s.remark).join(u' ')));
            ++failed;
        }
    }
    // The Samba hint is printed once, after every share has been tried.
    if (failed > 0) {
        std::fputs("ktvtool: song-server: Samba must allow user shares for guests (\"usershare allow guests = yes\"\n"
                   "  in smb.conf, and this user in the group sambashare); see docs/install.md\n", stderr);
        return 1;
    }
    return 0;
}

const KtvCommand command("song-server", "DIR [--name NAME] [--disks E,F,...] [--publish]   lay out (and publish) the song server's shares", run);

}  // namespace
