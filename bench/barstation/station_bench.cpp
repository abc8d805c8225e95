// The bar station against baselines of the same run: a call listed and answered
// with 10,000 calls waiting against the same with none; a room's bill on a
// journal of 2,000,000 rows against a plain indexed query for the same rows;
// opening and closing a room on that journal against one plain insert transaction.
#include "../ratio.h"

#include "main_window/boxserver.h"
#include "station/station.h"
#include "station_files/stationsettings.h"

#include "billing/bill.h"
#include "billing/roomstate.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/database.h"
#include "store/statement.h"
#include "wire/call.h"

#include <QApplication>
#include <QListWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace ktv;
using namespace ktv::barstation;

namespace {

constexpr int rooms = 100;

/** Lets events flow until \a done or five seconds passed. */
template <class Done>
void wait_for(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
constexpr int journal_rows = 2'000'000;

/** A bar folder with 100 open rooms. */
struct Venue
{
    QTemporaryDir dir;

    Venue()
    {
        qputenv("KTV_PROGRAM_DIR", QFile::encodeName(dir.path()));
        qputenv("KTV_SHARE_CMD", "");
        qputenv("KTV_SOUND_CMD", "");
        QString error;
        if (!store::create_bar_files(dir.path(), rooms, &error))
            std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        Profile ini(boxall_path());
        QList<Profile::Entry> open;
        for (int r = 1; r <= rooms; ++r)
            open.append({"START", QByteArray::number(r), "2026-12-13 18:00:00"});
        ini.write_all(open);
    }
};

Venue &venue()
{
    static Venue v;
    return v;
}

/** A shown station window with \a waiting calls waiting and a room console on slot 1 speaking for room 1. */
struct Desk
{
    std::unique_ptr<boxserver> window;
    QTcpSocket room;
    QListWidget *pending = nullptr;

    explicit Desk(int waiting)
    {
        venue();
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        window = std::make_unique<boxserver>(options);
        window->show();
        pending = window->findChild<QListWidget *>(QStringLiteral("l_called"));
        room.connectToHost(QHostAddress::LocalHost, window->room_server()->port());
        wait_for([&]() { return window->room_server()->connected(1); });
        room.write("WAITE[01]AA()0");
        room.flush();
        wait_for([&]() { return pending->count() == 1; });
        answer_last();
        Station *station = window->station();
        for (int r : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                      31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
                      57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82,
                      83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 1}) {
            for (int k = 0; k < Station::max_waiting_per_room && station->pending_count() < waiting - 1; ++k)
                station->call_arrived(wire::make_call(wire::Command::Wine, 1 + r % 10, "[" + QByteArray::number(r) + "]BB(2)1"));
        }
        QCoreApplication::processEvents();
        waiting_at_start = station->pending_count();
    }

    int waiting_at_start = 0;

    void answer_last()
    {
        pending->setCurrentRow(pending->count() - 1);  // as a click selects it
        window->show_call(pending, pending->count() - 1);
        window->answer_call();
        QCoreApplication::processEvents();
    }

    /** One waiter call of room 1 listed, shown and answered. */
    void call_and_answer()
    {
        window->station()->call_arrived(wire::make_call(wire::Command::Waite, 1, "[01]AA()0"));
        QCoreApplication::processEvents();
        answer_last();
    }
};

void BM_CallAtLength(benchmark::State &state)
{
    Desk empty(0);
    Desk full(10'000);
    ktv::bench::compare(state, "a call listed and answered with 10000 waiting / with none", 1.5,
                        [&] { empty.call_and_answer(); }, [&] { full.call_and_answer(); });
    // CPU time per call (the journal's disk waits left out), at both lengths.
    auto cpu_ms_per_call = [](Desk &desk) {
        constexpr int calls = 20;
        const std::clock_t start = std::clock();
        for (int i = 0; i < calls; ++i)
            desk.call_and_answer();
        return 1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC / calls;
    };
    state.counters["cpu_ms_per_call_none_waiting"] = cpu_ms_per_call(empty);
    state.counters["cpu_ms_per_call_10000_waiting"] = cpu_ms_per_call(full);
    state.counters["waiting"] = full.window->station()->pending_count();
    state.counters["waiting_at_start"] = full.waiting_at_start;
}
BENCHMARK(BM_CallAtLength)->Iterations(40)->Unit(benchmark::kMillisecond);

/**
 * A shown station window with 1,000 calls waiting from ten rooms, each room a
 * console connected on its own slot, so every waiting call can be answered.
 */
struct FullList
{
    static constexpr int talking_rooms = 10;
    static constexpr int waiting = 1000;

    std::unique_ptr<boxserver> window;
    std::vector<std::unique_ptr<QTcpSocket>> consoles;
    QListWidget *pending = nullptr;

    FullList()
    {
        venue();
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        window = std::make_unique<boxserver>(options);
        window->show();
        pending = window->findChild<QListWidget *>(QStringLiteral("l_called"));
        for (int room = 1; room <= talking_rooms; ++room) {
            auto console = std::make_unique<QTcpSocket>();
            console->connectToHost(QHostAddress::LocalHost, window->room_server()->port());
            wait_for([&]() { return window->room_server()->connected(room); });
            console->write("WAITE[" + QByteArray::number(room).rightJustified(2, '0') + "]AA()0");
            console->flush();
            wait_for([&]() { return window->station()->waiting_from(room) == 1; });
            consoles.push_back(std::move(console));
        }
        Station *station = window->station();
        for (int k = station->pending_count(); k < waiting; ++k)
            add(1 + k % talking_rooms);
        QCoreApplication::processEvents();
    }

    /** A drinks order of \a room, listed as the station lists one that arrives. */
    void add(int room)
    {
        window->station()->call_arrived(
            wire::make_call(wire::Command::Wine, room, "[" + QByteArray::number(room).rightJustified(2, '0') + "]BB(2)1"));
    }

    /** The staff click the oldest waiting call and answer it; its room. */
    int answer_oldest()
    {
        const int room = window->station()->pending_calls().first().room;
        pending->setCurrentRow(0);
        window->show_call(pending, 0);
        window->answer_call();
        return room;
    }
};

/** CPU time of this thread in milliseconds: the window's work without the waits for the disk. */
double thread_cpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/**
 * With 1,000 calls waiting, answering one (the oldest, at the top of the list) and
 * adding one each stay within one 16 ms frame: the window's work, its layout and
 * painting included. Answering also writes the journal row, whose disk sync is the
 * disk's time, not the window's: answering is judged by its CPU time, and its wall
 * time is given beside it.
 */
void BM_ThousandWaiting(benchmark::State &state)
{
    FullList list;
    using clock = std::chrono::steady_clock;
    std::vector<double> answer_ms, answer_cpu_ms, add_ms, add_cpu_ms;
    auto measure = [&](auto action, std::vector<double> &wall, std::vector<double> &cpu) {
        const double c0 = thread_cpu_ms();
        const auto t0 = clock::now();
        action();
        QCoreApplication::processEvents();  // layout and painting of the change
        wall.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
        cpu.push_back(thread_cpu_ms() - c0);
    };
    for (auto _ : state) {
        int room = 0;
        measure([&] { room = list.answer_oldest(); }, answer_ms, answer_cpu_ms);
        measure([&] { list.add(room); }, add_ms, add_cpu_ms);
    }
    const int still_waiting = list.window->station()->pending_count();
    state.counters["waiting"] = still_waiting;
    constexpr double frame_ms = 16;
    const struct
    {
        const char *name;
        const std::vector<double> &times;
        double target;
    } figures[] = {
        {"adding one of 1000 waiting calls (wall)", add_ms, 1.0},
        {"answering one of 1000 waiting calls (CPU)", answer_cpu_ms, 1.0},
        {"answering one of 1000 waiting calls (wall, journal row synced to disk)", answer_ms, 0},
    };
    for (const auto &f : figures) {
        const double median = ktv::bench::median(f.times);
        ktv::bench::figures()[std::string(f.name) + " / one 16 ms frame"] =
            ktv::bench::Figure{median / frame_ms, frame_ms, median, f.target};
    }
    state.counters["add_ms"] = ktv::bench::median(add_ms);
    state.counters["add_cpu_ms"] = ktv::bench::median(add_cpu_ms);
    state.counters["answer_ms"] = ktv::bench::median(answer_ms);
    state.counters["answer_cpu_ms"] = ktv::bench::median(answer_cpu_ms);
    state.counters["answer_max_cpu_ms"] = *std::max_element(answer_cpu_ms.begin(), answer_cpu_ms.end());
    state.counters["add_max_ms"] = *std::max_element(add_ms.begin(), add_ms.end());
    if (still_waiting != FullList::waiting)
        state.SkipWithError("the list did not stay at 1000 waiting calls");
}
BENCHMARK(BM_ThousandWaiting)->Iterations(100)->Unit(benchmark::kMillisecond);

/** A journal of two million rows: a year of a 100-room venue, today's rows last. */
struct BigJournal
{
    QString path;
    QString password = QString::fromLatin1(store::default_journal_password);
    QDateTime opened;

    BigJournal()
    {
        venue();
        path = journal_db_path();
        store::OpenOptions options;
        options.password = password;
        auto db = store::Database::open(path, options);
        db->begin();
        store::Statement st(*db, "INSERT INTO cus_waste (box_num, calldate, calltime, calltype, callvalue, callvaluename, callnum, thisvalue) "
                                 "VALUES (?1, ?2, ?3, 'BB', 2, 'beer', 1, 120000)");
        const QDate today = QDate::currentDate();
        const int per_day = journal_rows / 365;
        for (int i = 0; i < journal_rows; ++i) {
            const int day = i / per_day;
            const QByteArray date = today.addDays(day - 364).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
            const int second = (i % per_day) * 86399 / per_day;
            const QByteArray time = QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss")).toLatin1();
            st.bind_int(1, 1 + i % rooms);
            st.bind_utf8(2, date);
            st.bind_utf8(3, time);
            st.run();
        }
        db->commit();
        opened = QDateTime(today, QTime(6, 0));
    }

    std::unique_ptr<store::Database> open() const
    {
        store::OpenOptions options;
        options.password = password;
        options.exclusive = true;
        options.quick_check = false;  // the station checks the file whole once, at its start
        return store::Database::open(path, options);
    }
};

BigJournal &big_journal()
{
    static BigJournal j;
    return j;
}

void BM_Bill(benchmark::State &state)
{
    BigJournal &j = big_journal();
    int items = 0;
    ktv::bench::compare(
        state, "bill of room 5 on a 2000000-row journal / plain indexed query", 2.0,
        [&] {
            sqlite3 *h = nullptr;
            sqlite3_open_v2(QFile::encodeName(j.path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, "SELECT calldate, calltime, callvaluename, callnum, thisvalue FROM cus_waste "
                                  "WHERE calldate >= ?1 AND box_num = 5", -1, &st, nullptr);
            const QByteArray date = j.opened.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
            sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            qint64 sum = 0;
            while (sqlite3_step(st) == SQLITE_ROW)
                sum += sqlite3_column_int64(st, 4);
            benchmark::DoNotOptimize(sum);
            sqlite3_finalize(st);
            sqlite3_close(h);
        },
        [&] {
            auto db = j.open();
            billing::Bill bill;
            billing::read_bill(*db, 5, j.opened, &bill);
            items = int(bill.items.size());
        });
    state.counters["items"] = items;
}
BENCHMARK(BM_Bill)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_OpenClose(benchmark::State &state)
{
    BigJournal &j = big_journal();
    const QString ini = boxall_path();
    Profile(ini).write_str("START", "7", "");
    bool open = false;
    ktv::bench::compare(
        state, "opening or closing a room on a 2000000-row journal / one plain insert transaction", 2.0,
        [&] {
            sqlite3 *h = nullptr;
            sqlite3_open_v2(QFile::encodeName(j.path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_exec(h, "BEGIN EXCLUSIVE; INSERT INTO cus_waste (box_num, calldate, calltime, calltype, callvalue, callvaluename, callnum, thisvalue) "
                            "VALUES (9, '2026-12-13', '20:00:00', 'KK', 0, '', 0, 0); "
                            "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(h);
        },
        [&] {
            auto db = j.open();
            const QDateTime now = QDateTime::currentDateTime();
            if (open)
                billing::close_room(*db, ini, 7, now);
            else
                billing::open_room(*db, ini, 7, now);
            open = !open;
        });
}
BENCHMARK(BM_OpenClose)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int missed = ktv::bench::print_summary();
    std::fflush(stdout);
    return missed;
}
