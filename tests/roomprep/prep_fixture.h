#pragma once

// Set-up shared by the room set-up tool's tests.

#include "samplevenue.h"
#include "platform/paths.h"

#include <QFile>
#include <QLatin1String>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace ktv::roomprep::test {

/** The room's settings file, sys\roomdesk.ini in the program folder. */
inline QString settings_file()
{
    return ktv::platform::program_path(u"\\sys\\roomdesk.ini");
}

/** The child of \a w named \a name; a missing one ends the run, as every later step would fail. */
template <typename T>
T *child(QWidget &w, const char *name)
{
    T *found = w.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

/** Ends the run unless the program folder is the isolated test folder, as the tests empty it. */
inline void require_isolated_run()
{
    if (qEnvironmentVariableIsEmpty("KTV_TEST_TMP") || qEnvironmentVariableIsEmpty("KTV_PROGRAM_DIR"))
        qFatal("run through tests/run_isolated.sh");
}

/**
 * Builds a sample venue of one room in \a venue, its lists not yet generated,
 * and points the program folder at that room. Gives the room's folder, or an
 * empty string after failing the test.
 */
inline QString make_sample_room(const QString &venue, int songs, int singers, int own_song_files)
{
    ktv::library::SampleVenueOptions options;
    options.songs = songs;
    options.singers = singers;
    options.rooms = 1;
    options.generate_lists = false;
    options.own_song_files = own_song_files;
    QString error;
    if (!ktv::library::build_sample_venue(venue, options, &error)) {
        QTest::qFail(qPrintable(QStringLiteral("sample venue: ") + error), __FILE__, __LINE__);
        return QString();
    }
    const QString room = venue + QStringLiteral("/rooms/room01");
    qputenv("KTV_PROGRAM_DIR", QFile::encodeName(room));
    return room;
}

}  // namespace ktv::roomprep::test
