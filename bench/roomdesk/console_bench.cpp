// The room console's screens against baselines of the same run: opening a
// song list against reading the list file's bytes, the start-up against the
// singer-table rebuild alone, and remote keys against one 16 ms frame.
#include "../ratio.h"

#include "library/corelistaccess.h"
#include "main_menu/roomdesk.h"
#include "room/room.h"
#include "room/playerlink.h"
#include "queue/now_array.h"
#include "program/screenset.h"
#include "singer/sele_star.h"
#include "song_list/sele_a_song.h"

#include "listfile/listrecord.h"
#include "profile/profile.h"
#include "store/database.h"
#include "text/gbk.h"
#include "ui/fonts.h"
#include "ui/recordingprompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace ktv::desk;
using ktv::library::CoreListAccess;

namespace {

/** The console's one owner, as main makes it, with the program's screens. */
Room &room()
{
    // Constructed before the room, and as a static it outlives everything main creates.
    static CoreListAccess lists;
    // The lambda runs on the first call only, installing the screens before any benchmark opens
    // one.
    static Room *const the_room = [] {
        auto *made = new Room(lists, QCoreApplication::instance());
        install_screens(*made);
        return made;
    }();
    return *the_room;
}

// 100000 titles, 30000 singer files and 30000 queued songs, the sizes the benchmark names quote.
constexpr int list_songs = 100000;
constexpr int singer_files = 30000;
constexpr int queue_songs = 30000;

void write(const QString &path, const QByteArray &bytes)
{
    // Makes the parent folder first: section(..., 0, -2) drops the last part, so ".../out/w4.txt"
    // gives ".../out".
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

/** A program folder with a 100 000-song title list, 30 000 singer files and a long queue. */
struct Venue
{
    QTemporaryDir dir;
    QString list;
    CoreListAccess lists;

    Venue()
    {
        qputenv("KTV_PROGRAM_DIR", QFile::encodeName(dir.path()));
        qputenv("KTV_LINK_DIR", QFile::encodeName(dir.filePath(QStringLiteral("link"))));
        qputenv("KTV_DRIVE_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("drives"))));
        qputenv("KTV_UNC_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("unc"))));
        qputenv("KTV_SYSTEM_PROFILE", QFile::encodeName(dir.filePath(QStringLiteral("win.ini"))));
        qputenv("KTV_SOUND_CMD", "");
        // Binds the shared room to this venue's lists; BM_OpenSongListFirstTime swaps them out and
        // back.
        room().set_lists(lists);
        static ktv::ui::RecordingPrompts quiet_boxes;
        // Any attempt to start another program reports failure instead of starting it.
        room().seams().start_program = [](const QString &) { return false; };

        // Titles in GBK order with every pinyin initial represented, as the generator writes them.
        static const char16_t *const heads[] = {u"啊", u"擦", u"发", u"哈", u"垃", u"妈", u"啪", u"撒", u"匝"};
        QByteArray out;
        out.reserve(qsizetype(list_songs) * 60);
        for (int i = 0; i < list_songs; ++i) {
            // Nine groups of about 100000 / 9 titles, one per head character: i = 50000 gives
            // 50000 * 9 / 100000 = 4, the fifth head.
            const int group = i * 9 / list_songs;
            // The number 100000 + i follows the head, so titles are unique and rise within each
            // group.
            const QByteArray title = ktv::gbk::from_unicode(QString::fromUtf16(heads[group]))
                                     + QByteArray::number(100000 + i);
            // Codes run from 10000 to 109999.
            const QByteArray code = QByteArray::number(10000 + i);
            ktv::listfile::append_record(out, {code, "G:\\songs\\" + code + ".dat", title, "5"});
        }
        list = dir.filePath(QStringLiteral("out/w4.txt"));
        write(list, out);

        QByteArray reg;
        // Each singer gets a record in sys/allstar.txt naming its star file and a one-song
        // out/starN.txt, giving 30000 small files for the start-up and singer screens.
        for (int n = 1; n <= singer_files; ++n) {
            ktv::listfile::append_record(reg, {QByteArray::number(n), "star" + QByteArray::number(n),
                                               "Singer" + QByteArray::number(n)});
            write(dir.filePath(QStringLiteral("out/star%1.txt").arg(n)),
                  "\"1\",\"G:\\a.dat\",\"a\",\"5\"\r\n");
        }
        write(dir.filePath(QStringLiteral("sys/allstar.txt")), reg);
        ktv::store::Database::create(dir.filePath(QStringLiteral("star_pynew.mdb")),
                                     ktv::store::Schema::SingerTable, QString());
        ktv::Profile(dir.filePath(QStringLiteral("sys/roomdesk.ini"))).write_str("DELAY", "Sh_dd", "0");

        QByteArray queue;
        // A 30000-record queue file for the queue screen's page-down benchmark.
        for (int i = 0; i < queue_songs; ++i)
            ktv::listfile::append_record(queue, {"G:\\songs\\" + QByteArray::number(i) + ".dat", "5",
                                                 "Queued " + QByteArray::number(i)});
        write(dir.filePath(QStringLiteral("out/qv_array.qv")), queue);
        QDir().mkpath(dir.filePath(QStringLiteral("wav")));
        // Four 137 x 153 pictures with hues 0, 80, 160 and 240.
        for (int i = 0; i < 4; ++i) {
            QImage picture(137, 153, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 80, 200, 200));
            picture.save(dir.filePath(QStringLiteral("wav/p%1.jpg").arg(i)));
        }

        room().player().serve_commands();
    }
};

Venue &venue()
{
    // Built on first use by whichever benchmark runs first.
    static Venue v;
    return v;
}

QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void key(QWidget *w, Qt::Key k)
{
    // Only a press is sent, straight to the widget with no event loop; repaint then paints at once
    // so painting falls inside the timed step.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    w->repaint();  // painted, not only handled
}

/** The request of the four-character list. */
SongListRequest length_list(const QString &file)
{
    // A Length request over the given file; every opening below uses this same request.
    return SongListRequest{file, QStringLiteral("4字部"), SongListRequest::Kind::Length, QString()};
}

/** One frame of a 60 Hz display, timed on this machine's clock. */
void one_frame()
{
    // Busy-waits rather than sleeps, so the baseline is 16 ms with no wake-up delay added: a ratio
    // of 0.5 means the key took 8 ms.
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() < 16'000'000) {
    }
}

/**
 * What the console does between two openings, untimed: the last screen is
 * closed, and the waiting event loop builds the next one ahead.
 */
void close_and_wait(std::unique_ptr<sele_a_song> &screen)
{
    // The screen is destroyed first, then pending events run, so work queued by the close or for
    // the next opening happens outside the timed part.
    screen.reset();
    QCoreApplication::processEvents();
}

void BM_OpenSongList(benchmark::State &state)
{
    Venue &v = venue();
    std::unique_ptr<sele_a_song> screen;
    // An earlier opening, left until it has completed its index.
    screen.reset(qobject_cast<sele_a_song *>(room().open(length_list(v.list))));
    // Events are processed until the index is complete, so the timed openings start with that
    // index in place.
    while (!screen->index_complete())
        QCoreApplication::processEvents();
    close_and_wait(screen);
    ktv::bench::compare(
        state, "opening a 100000-song list indexed at an earlier opening, until page 1 is shown / read its bytes", 5.0,
        [&] { benchmark::DoNotOptimize(read_bytes(v.list).size()); },
        [&] {
            // Subject time runs from the open call through the first repaint, which puts page 1 on
            // screen.
            screen.reset(qobject_cast<sele_a_song *>(room().open(length_list(v.list))));
            screen->repaint();
            benchmark::DoNotOptimize(screen->song_count());
        },
        [&] { close_and_wait(screen); });
}
BENCHMARK(BM_OpenSongList)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_OpenSongListFirstTime(benchmark::State &state)
{
    Venue &v = venue();
    std::unique_ptr<sele_a_song> screen;
    // A second list cache with nothing in it, reset after each subject.
    CoreListAccess fresh;
    ktv::bench::compare(
        state, "opening a 100000-song list the console has not indexed, until page 1 is shown / read its bytes", 5.0,
        [&] { benchmark::DoNotOptimize(read_bytes(v.list).size()); },
        [&] {
            // Swapped in only for the opening and back right after, so the venue's lists keep
            // whatever they had indexed.
            room().set_lists(fresh);
            screen.reset(qobject_cast<sele_a_song *>(room().open(length_list(v.list))));
            screen->repaint();
            room().set_lists(v.lists);
        },
        [&] {
            close_and_wait(screen);
            fresh = CoreListAccess();  // forgets what the opening indexed
        });
}
BENCHMARK(BM_OpenSongListFirstTime)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_ReadSongList(benchmark::State &state)
{
    Venue &v = venue();
    ktv::bench::compare(
        state, "first scan of a 100000-song list (page starts, title codes) / read its bytes", 0,
        [&] { benchmark::DoNotOptimize(read_bytes(v.list).size()); },
        [&] {
            CoreListAccess fresh;  // nothing cached: the whole file is scanned
            benchmark::DoNotOptimize(fresh.index_song_list(v.list)->count);
        });
}
BENCHMARK(BM_ReadSongList)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_CountSongList(benchmark::State &state)
{
    Venue &v = venue();
    ktv::bench::compare(
        state, "count the records of a 100000-song list / read its bytes", 0,
        [&] { benchmark::DoNotOptimize(read_bytes(v.list).size()); },
        [&] { benchmark::DoNotOptimize(ktv::listfile::count_file_records(v.list)); });
}
BENCHMARK(BM_CountSongList)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_StartUp(benchmark::State &state)
{
    Venue &v = venue();
    // The trailing slash is part of the folder string passed to set_star_array.
    const QString out = v.dir.filePath(QStringLiteral("out/"));
    ktv::bench::compare(
        state, "start-up to the main menu with 30000 singer files / singer-table rebuild alone", 1.5,
        [&] { benchmark::DoNotOptimize(room().lists().set_star_array(out, QStringLiteral("star*.txt"))); },
        [&] {
            // The menu is built, shown, loaded and painted, then destroyed when the lambda
            // returns, so its teardown is timed too.
            std::unique_ptr<roomdesk> menu(new roomdesk(room()));
            menu->show();
            menu->load();
            menu->repaint();
        });
}
BENCHMARK(BM_StartUp)->Iterations(5)->Unit(benchmark::kMillisecond);

/** The screens the keys go to, loaded once. */
struct KeyScreens
{
    std::unique_ptr<sele_a_song> list;
    std::unique_ptr<now_array> queue;
    std::unique_ptr<roomdesk> menu;
    std::unique_ptr<QWidget> singers;
    KeyScreens()
    {
        Venue &v = venue();
        // The singer array is set before the singer screen opens.
        room().lists().set_star_array(v.dir.filePath(QStringLiteral("out/")), QStringLiteral("star*.txt"));
        sele_star::open_screen(room());
        // The screen open_screen made is looked up and owned here, so it is deleted with
        // KeyScreens.
        singers.reset(room().screens().find<sele_star>());
        // Default key bindings for every screen built below.
        room().keys() = KeyMap{};
        list.reset(qobject_cast<sele_a_song *>(room().open(length_list(v.list))));
        queue.reset(now_array::open_screen(room()));
        menu.reset(new roomdesk(room()));
        menu->show();
    }
};

// Global rather than static so main can destroy the screens before the application object.
std::unique_ptr<KeyScreens> g_key_screens;

KeyScreens &key_screens()
{
    // Created by the first key benchmark; the later ones reuse the same screens, so each starts
    // where the previous one left them.
    if (!g_key_screens)
        g_key_screens = std::make_unique<KeyScreens>();
    return *g_key_screens;
}

void remote_key(benchmark::State &state, const std::string &what, QWidget *screen, Qt::Key k)
{
    // Target 0.5: the key, handled and painted, must take at most half a frame.
    ktv::bench::compare(state, what + ", handled and painted / one 16 ms frame", 0.5, one_frame,
                        [&] { key(screen, k); });
}

void BM_KeyPageDownSongList(benchmark::State &state)
{
    remote_key(state, "next page of a 100000-song list", key_screens().list.get(), Qt::Key_PageDown);
}
// 30 iterations give 30 ratios; the median taken is the 16th smallest.
BENCHMARK(BM_KeyPageDownSongList)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_KeyJumpSongList(benchmark::State &state)
{
    remote_key(state, "jump by initial in a 100000-song list", key_screens().list.get(), Qt::Key_Right);
}
BENCHMARK(BM_KeyJumpSongList)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_KeyPageDownQueue(benchmark::State &state)
{
    remote_key(state, "next page of a 30000-song queue", key_screens().queue.get(), Qt::Key_PageDown);
}
BENCHMARK(BM_KeyPageDownQueue)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_KeyMenuDown(benchmark::State &state)
{
    remote_key(state, "next main menu entry", key_screens().menu.get(), Qt::Key_Down);
}
BENCHMARK(BM_KeyMenuDown)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_KeySingerDown(benchmark::State &state)
{
    remote_key(state, "next page of 30000 singers with a new picture", key_screens().singers.get(), Qt::Key_Down);
}
BENCHMARK(BM_KeySingerDown)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Set before QApplication exists, so the offscreen platform is used and no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Installed before any screen is built.
    ktv::ui::install_font_substitutions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_key_screens.reset();  // the screens go before the application does
    // Printed after the screens are gone; the exit status is 1 when a target was missed.
    const int missed = ktv::bench::print_summary();
    std::fflush(stdout);
    return missed;
}
