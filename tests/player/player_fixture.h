#pragma once

// The player program as a real process on a scratch program folder: clips
// made with ffmpeg on drive G, mpv's null outputs, and the state file the
// player keeps for tests.

#include "samplemedia.h"

#include "platform/paths.h"
#include "text/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTest>

namespace player_test {

inline QString prog()
{
    return ktv::platform::program_dir();
}

inline QString queue_path()
{
    return prog() + QStringLiteral("/out/qv_array.qv");
}

inline QByteArray queue()
{
    QFile f(queue_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void put_queue(const QByteArray &bytes, bool append = false)
{
    QDir().mkpath(prog() + QStringLiteral("/out"));
    QFile f(queue_path());
    QVERIFY(f.open(append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

/** One request record as the console writes it. */
inline QByteArray record(const QString &file, const QString &channel, const QString &title)
{
    return ktv::gbk::from_unicode(QStringLiteral("\"%1\",\"%2\",\"%3\"\r\n").arg(file, channel, title));
}

/** The folder of drive G, where the songs lie. */
inline QString songs_dir()
{
    return ktv::platform::drive_root() + QStringLiteral("/G/songs");
}

/** Makes G:\songs\<name> once per run; false when ffmpeg is missing. */
inline bool make_song(const QString &name, double seconds, ktv::library::VocalLayout layout)
{
    QDir().mkpath(songs_dir());
    const QString path = songs_dir() + QLatin1Char('/') + name;
    if (QFileInfo(path).size() > 0)
        return true;
    ktv::library::ClipLook clip;
    clip.title = name;
    clip.seconds = seconds;
    clip.layout = layout;
    clip.width = 160;
    clip.height = 120;
    QString error;
    if (!ktv::library::make_clip(path, clip, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

inline QString state_path()
{
    return qEnvironmentVariable("KTV_TEST_TMP") + QStringLiteral("/player-state");
}

/** The player's state file as key -> value; empty before the player wrote it. */
inline QMap<QByteArray, QByteArray> state()
{
    QMap<QByteArray, QByteArray> values;
    QFile f(state_path());
    if (!f.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    return values;
}

inline QByteArray state(const char *key)
{
    return state().value(key);
}

/** What the environment of a test player holds: null outputs and the state file. */
inline void use_null_outputs()
{
    qputenv("KTV_PLAYER_NULL_OUTPUT", "1");
    qputenv("KTV_PLAYER_STATE_FILE", QFile::encodeName(state_path()));
}

inline QString player_program()
{
    return QStringLiteral(KTV_BIN_DIR "/qv_mainplay");
}

}  // namespace player_test
