// From the request key on the console to the player's first decoded frame, on
// an empty queue (the player idle, its question to the console answered),
// against the player's own start of the same file (handing
// it to the engine to the first frame) in the same request. A sample venue
// with three-second clips; the console loaded from it starts the player, both
// with null outputs, over the real link sockets.
#include "../ratio.h"

#include "library/corelistaccess.h"
#include "main_menu/roomdesk.h"
#include "program/screenset.h"
#include "room/room.h"
#include "samplemedia.h"
#include "samplevenue.h"
#include "ui/fonts.h"
#include "ui/recordingprompts.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

QString g_state_file;

QMap<QByteArray, QByteArray> player_state()
{
    QMap<QByteArray, QByteArray> values;
    QFile f(g_state_file);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    return values;
}

/** Waits with events flowing until \a done holds; false after \a ms. */
template <class Done>
bool wait_for(Done done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

struct Room
{
    QTemporaryDir dir;
    ktv::library::CoreListAccess lists;
    ktv::desk::Room desk_room{lists};  ///< the console's one owner, as main makes it
    std::unique_ptr<ktv::desk::roomdesk> menu;

    ktv::desk::Room &room() { return desk_room; }
    QString error;
    QStringList codes;  ///< song codes the console finds

    Room()
    {
        const QString venue = dir.filePath(QStringLiteral("venue"));
        ktv::library::SampleVenueOptions options;
        options.songs = 20;
        options.singers = 5;
        options.rooms = 1;
        options.media = true;
        options.clip_seconds = 3;
        options.player_program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/qv_mainplay");
        if (ktv::library::ffmpeg_program().isEmpty()) {
            error = QStringLiteral("ffmpeg is needed for the clips");
            return;
        }
        if (!ktv::library::build_sample_venue(venue, options, &error))
            return;
        g_state_file = dir.filePath(QStringLiteral("player-state"));
        qputenv("KTV_PROGRAM_DIR", QFile::encodeName(venue + QStringLiteral("/rooms/room01")));
        qputenv("KTV_DRIVE_ROOT", QFile::encodeName(venue + QStringLiteral("/drives")));
        qputenv("KTV_UNC_ROOT", QFile::encodeName(venue + QStringLiteral("/unc")));
        qputenv("KTV_SYSTEM_PROFILE", QFile::encodeName(venue + QStringLiteral("/rooms/room01/win.ini")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(venue + QStringLiteral("/run/room01")));
        qputenv("KTV_SOUND_CMD", "");
        qputenv("KTV_SHUTDOWN_CMD", "/bin/true");
        qputenv("KTV_SET_HOSTNAME_CMD", "/bin/true");
        qputenv("KTV_PLAYER_NULL_OUTPUT", "1");
        qputenv("KTV_PLAYER_STATE_FILE", QFile::encodeName(g_state_file));
        ktv::desk::install_screens(desk_room);
        static ktv::ui::RecordingPrompts quiet_boxes;
        room().seams().exit_procedure = [] {};
        QFile list(venue + QStringLiteral("/rooms/room01/out/num_of_song.txt"));
        if (list.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : list.readAll().split('\n')) {
                if (line.startsWith('"'))
                    codes.append(QString::fromLatin1(line.mid(1, line.indexOf('"', 1) - 1)));
            }
        }
        menu = std::make_unique<ktv::desk::roomdesk>(room());
        menu->load();
        if (!wait_for([] { return player_state().value("reply_clients") == "1"; }))
            error = QStringLiteral("the player did not link to the console");
    }

    ~Room()
    {
        const int pid = player_state().value("pid").toInt();
        if (pid > 0)
            ::kill(pid, SIGTERM);
        menu.reset();
    }
};

std::unique_ptr<Room> g_room;

/**
 * One figure: \a settle_ms after the queue ran empty, a song is requested by
 * its code; \a allowance_ms is taken off the subject: the console shows a
 * full code for 300 ms before it looks the song up (the raw figure is
 * printed beside it, for information).
 */
void request_to_first_frame(benchmark::State &state, const std::string &name, int settle_ms, double allowance_ms)
{
    if (!g_room)
        g_room = std::make_unique<Room>();
    if (!g_room->error.isEmpty()) {
        state.SkipWithError(g_room->error.toStdString().c_str());
        return;
    }
    ktv::desk::roomdesk *menu = g_room->menu.get();
    std::vector<double> ratios, base_ms, subject_ms, raw;
    const QStringList &codes = g_room->codes;
    if (codes.isEmpty()) {
        state.SkipWithError("the venue has no song list");
        return;
    }
    qsizetype next = 0;
    for (auto _ : state) {
        // An empty queue and an idle player, as between two guests' requests.
        if (!wait_for([] { const auto s = player_state(); return s.value("idle") == "1" && s.value("playing") == "0"; })) {
            state.SkipWithError("the player did not come back to idle");
            return;
        }
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < settle_ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 before = player_state().value("first_frame_ms").toLongLong();
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        for (QChar c : codes[next])
            QTest::keyClick(menu, c.toLatin1());
        next = (next + 1) % codes.size();
        QMap<QByteArray, QByteArray> s;
        if (!wait_for([&] {
                s = player_state();
                const qint64 frame = s.value("first_frame_ms").toLongLong();
                return frame > 0 && frame != before;
            })) {
            state.SkipWithError("the requested song did not start");
            return;
        }
        const double frame = double(s.value("first_frame_ms").toLongLong());
        raw.push_back(frame - double(pressed));
        const double subject = qMax(0.0, raw.back() - allowance_ms);
        const double baseline = frame - double(s.value("load_ms").toLongLong());
        subject_ms.push_back(subject);
        base_ms.push_back(baseline);
        ratios.push_back(baseline > 0 ? subject / baseline : 0);
        state.SetIterationTime(subject / 1000.0);
        if (player_state().value("playing") == "1")
            QTest::keyClick(menu, Qt::Key_S);  // TinZ: the song stops, the queue is empty again
    }
    ktv::bench::Figure f{ktv::bench::median(ratios), ktv::bench::median(base_ms), ktv::bench::median(subject_ms), 1.5};
    ktv::bench::figures()[name] = f;
    ktv::bench::figures()[name + " (raw, for information)"] =
        ktv::bench::Figure{ktv::bench::median(raw) / qMax(1.0, f.baseline_ms), f.baseline_ms, ktv::bench::median(raw), 0};
    state.counters["baseline_ms"] = f.baseline_ms;
    state.counters["subject_ms"] = f.subject_ms;
    state.counters["ratio"] = f.ratio;
    state.counters["target"] = f.target;
}
void BM_RequestToFirstFrame(benchmark::State &state)
{
    request_to_first_frame(state, "request key to the first frame on an empty queue, less the console's 300 ms "
                           "code display / the player's own start of the file", 2500, 300);
}
BENCHMARK(BM_RequestToFirstFrame)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ktv::ui::install_font_substitutions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_room.reset();  // the console goes before the application does
    const int missed = ktv::bench::print_summary();
    std::fflush(stdout);
    return missed;
}
