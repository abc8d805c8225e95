/*
 * Makes short test clips by running ffmpeg on three lavfi inputs. Input 0 is a coloured picture,
 * optionally with the title and a running clock drawn on it. Input 1 is the music tone, and input
 * 2 is music plus the beeping voice. make_clip finds the program through ffmpeg_program, builds
 * the filter strings using font_file and filter_text, maps the audio inputs by VocalLayout, and
 * runs ffmpeg synchronously with time limits. Bitexact flags and dropped metadata keep the output
 * bytes repeatable for the same ClipLook.
 */
#include "samplemedia.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace ktv::library {
namespace {

/** A font that has the Chinese letters, else a Latin one, else none (the clip then has no text). */
QString font_file()
{
    // The first existing path in this order wins. An empty result makes make_clip skip both
    // drawtext filters.
    for (const char *candidate : {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        if (QFileInfo::exists(QLatin1String(candidate)))
            return QLatin1String(candidate);
    }
    return {};
}

/** Text for a drawtext filter option: the filter graph's special letters escaped. */
QString filter_text(QString text)
{
    // The backslash is escaped first; otherwise the backslashes added for later letters would be
    // escaped again. For example, "a:b" becomes "a\:b".
    for (const char *special : {"\\", "'", ":", ",", ";", "[", "]", "%"})
        text.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    return text;
}

}  // namespace

QString ffmpeg_program()
{
    const QString configured = qEnvironmentVariable("KTV_FFMPEG");
    // A KTV_FFMPEG that is set but not executable gives an empty result rather than a fallback to
    // PATH.
    if (!configured.isEmpty())
        return QFileInfo(configured).isExecutable() ? configured : QString();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

bool make_clip(const QString &path, const ClipLook &clip, QString *error)
{
    QString scratch;
    // error may be null, in which case messages go to a local string and are lost.
    QString *err = error ? error : &scratch;
    const QString ffmpeg = ffmpeg_program();
    if (ffmpeg.isEmpty()) {
        *err = QStringLiteral("ffmpeg is not installed");
        return false;
    }
    // Two decimals, so the default 4 seconds becomes "4.00", used as the duration of both video
    // and audio.
    const QString seconds = QString::number(clip.seconds, 'f', 2);
    // With the ClipLook defaults this gives "color=c=0x2050C0:s=352x288:r=25:d=4.00".
    QString video = QStringLiteral("color=c=%1:s=%2x%3:r=25:d=%4")
                        .arg(clip.colour)
                        .arg(clip.width)
                        .arg(clip.height)
                        .arg(seconds);
    const QString font = font_file();
    if (!font.isEmpty()) {
        const QString common = QStringLiteral("drawtext=fontfile=%1:fontcolor=white:borderw=2:x=(w-tw)/2:")
                                   .arg(filter_text(font));
        // Font sizes scale with the picture height: 288 gives a title size of 32 (288/9) and a
        // clock size of 24 (288/12).
        video += QLatin1Char(',') + common
                 + QStringLiteral("fontsize=%1:y=h/2-th:text=%2").arg(clip.height / 9).arg(filter_text(clip.title));
        // The colon in %{pts:hms} is escaped so the filter parser does not end the option there.
        // The clock shows the picture's own timestamp.
        video += QLatin1Char(',') + common
                 + QStringLiteral("fontsize=%1:y=h/2+20:text='%{pts\\:hms}'").arg(clip.height / 12);
    }
    // Music: two quiet notes. Voice: a higher note, on for half a second, off for half a second.
    const QString music = QStringLiteral("0.2*sin(2*PI*220*t)+0.2*sin(2*PI*277*t)");
    const QString voice = QStringLiteral("0.35*sin(2*PI*660*t)*lt(mod(t,1),0.5)");
    // Both audio inputs are generated at 44100 Hz for the clip's length.
    const auto source = [&](const QString &expression) {
        return QStringLiteral("aevalsrc='%1':s=44100:d=%2").arg(expression, seconds);
    };

    QStringList args = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-y"),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), video,
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source(music),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        source(music + QLatin1Char('+') + voice),
                        QStringLiteral("-map"), QStringLiteral("0:v")};
    // For track layouts the first -map'ed audio becomes track 1. For side layouts amerge puts its
    // first input on the left: LeftSide lists [2:a] first, so the voice ends up on the left
    // channel.
    switch (clip.layout) {
    case VocalLayout::FirstTrack:
        args << QStringLiteral("-map") << QStringLiteral("2:a") << QStringLiteral("-map") << QStringLiteral("1:a");
        break;
    case VocalLayout::SecondTrack:
        args << QStringLiteral("-map") << QStringLiteral("1:a") << QStringLiteral("-map") << QStringLiteral("2:a");
        break;
    case VocalLayout::LeftSide:
        args << QStringLiteral("-filter_complex") << QStringLiteral("[2:a][1:a]amerge=inputs=2[stereo]")
             << QStringLiteral("-map") << QStringLiteral("[stereo]");
        break;
    case VocalLayout::RightSide:
        args << QStringLiteral("-filter_complex") << QStringLiteral("[1:a][2:a]amerge=inputs=2[stereo]")
             << QStringLiteral("-map") << QStringLiteral("[stereo]");
        break;
    }
    args << QStringLiteral("-c:v") << QStringLiteral("mpeg1video") << QStringLiteral("-q:v") << QStringLiteral("4")
         << QStringLiteral("-c:a") << QStringLiteral("mp2") << QStringLiteral("-b:a") << QStringLiteral("128k")
         << QStringLiteral("-fflags") << QStringLiteral("+bitexact") << QStringLiteral("-flags")
         << QStringLiteral("+bitexact") << QStringLiteral("-map_metadata") << QStringLiteral("-1")
         << QStringLiteral("-f") << QStringLiteral("mpeg") << path;

    QProcess run;
    run.setProgram(ffmpeg);
    run.setArguments(args);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start();
    // ffmpeg gets 10 seconds to start and 60 seconds to finish. On a timeout it is killed and then
    // waited for.
    if (!run.waitForStarted(10000)) {
        *err = QStringLiteral("cannot start %1").arg(ffmpeg);
        return false;
    }
    if (!run.waitForFinished(60000)) {
        run.kill();
        run.waitForFinished();
        *err = QStringLiteral("ffmpeg did not finish making %1").arg(path);
        return false;
    }
    // An empty output file also counts as failure. In that case the merged ffmpeg output becomes
    // the message and the file is deleted.
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0 || QFileInfo(path).size() == 0) {
        *err = QStringLiteral("ffmpeg could not make %1: %2")
                   .arg(path, QString::fromLocal8Bit(run.readAll()).trimmed());
        QFile::remove(path);
        return false;
    }
    return true;
}

}  // namespace ktv::library
