// sample-venue: a whole venue (song server, bar, rooms, drive and network maps) in one folder.
#include "command.h"
#include "samplemedia.h"
#include "samplevenue.h"

#include "store/barfiles.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// Fills SampleVenueOptions from the arguments, with media on unless --no-media is given. It then
// adds the artwork and player paths found beside this executable, turns media off when ffmpeg is
// missing, and builds the venue.
int sample_venue(const QStringList &args)
{
    const QString usage = QStringLiteral("usage: sample-venue DIR [--songs N] [--singers K] [--rooms R] [--seed S] [--no-media]");
    ktv::library::SampleVenueOptions options;
    options.media = true;
    QString dir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--no-media") {
            options.media = false;
        } else if (a.startsWith(QLatin1String("--"))) {
            if (i + 1 >= args.size())
                return ktv_fail(usage);
            bool ok = false;
            const QString value = args[++i];
            if (a == u"--seed") {
                options.seed = value.toULongLong(&ok);
            } else {
                const int n = value.toInt(&ok);
                // The comma operator first stores n, then folds the range check into ok. So
                // "--rooms 0" parses as a number but still ends at the bad-value message below,
                // before options is used.
                if (a == u"--songs")
                    options.songs = n, ok = ok && n >= 0 && n <= 2000000;
                else if (a == u"--singers")
                    options.singers = n, ok = ok && n >= 1 && n <= 32767;
                else if (a == u"--rooms")
                    options.rooms = n, ok = ok && n >= 1 && n <= ktv::store::max_rooms;
                else
                    return ktv_fail(QStringLiteral("unknown option %1\n%2").arg(a, usage));
            }
            if (!ok)
                return ktv_fail(QStringLiteral("bad value '%1' for %2 (songs 0..2000000, singers 1..32767, "
                                               "rooms 1..%3, seed a whole number)")
                                    .arg(value, a)
                                    .arg(ktv::store::max_rooms));
        } else if (dir.isEmpty()) {
            dir = a;
        } else {
            return ktv_fail(usage);
        }
    }
    if (dir.isEmpty())
        return ktv_fail(usage);
    // Pictures and sounds drawn by the build, installed beside the programs.
    const QString artwork = QCoreApplication::applicationDirPath() + QStringLiteral("/artwork");
    // The artwork folder is used only when it has a wav subfolder; otherwise artwork_dir stays
    // unset.
    if (QFileInfo::exists(artwork + QStringLiteral("/wav")))
        options.artwork_dir = artwork;
    // The player built beside this command becomes every room's wncs.dll.
    const QString player = QCoreApplication::applicationDirPath() + QStringLiteral("/qv_mainplay");
    if (QFileInfo(player).isExecutable())
        options.player_program = player;
    // A missing ffmpeg does not stop the command. The venue is built without media and a warning
    // goes to stderr.
    if (options.media && ktv::library::ffmpeg_program().isEmpty()) {
        std::fprintf(stderr, "ktvtool: ffmpeg is not installed: the venue is made without media "
                             "(install ffmpeg for playable songs)\n");
        options.media = false;
    }
    QString error;
    QStringList notes;
    if (!ktv::library::build_sample_venue(dir, options, &error, &notes))
        return ktv_fail(QStringLiteral("sample-venue: %1").arg(error), 1);
    // The notes from build_sample_venue and this one go to stderr. Only the success line goes to
    // stdout, in the local 8-bit encoding.
    if (options.player_program.isEmpty())
        notes << QStringLiteral("the player qv_mainplay is not built: the rooms have no wncs.dll");
    for (const QString &n : notes)
        std::fprintf(stderr, "ktvtool: %s\n", n.toLocal8Bit().constData());
    ktv_out(QStringLiteral("sample venue made in %1 (see README.txt there)\n").arg(dir).toLocal8Bit());
    return 0;
}

const KtvCommand command("sample-venue", "DIR [--songs N] [--singers K] [--rooms R] [--seed S] [--no-media]", sample_venue);

}  // namespace
