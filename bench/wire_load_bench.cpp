// The room-to-bar wire under load: simulated rooms, each its own process and its own
// TCP connection on 127.0.0.1, against a real bar station (offscreen) with every room
// open. Figures: replies kept, throughput, p50/p99 reply latency, the p99 under
// load against one room alone in the same run, and the longest wait of a timer on
// the station window's thread while the rooms speak (the station reports it to a
// file named by KTV_LATENESS_FILE).
//
//   wire_load_bench                        Google Benchmark run (bench/run.sh)
//   wire_load_bench --room PORT N ORDERS PAUSE_MS SEED
//                                          one simulated room (started by the run)
//
// Environment: KTV_LOAD_BARSTATION (the station program; default ../bin/barstation
// beside this program), KTV_LOAD_KTVTOOL (likewise), KTV_LOAD_ROOMS (100),
// KTV_LOAD_ORDERS (100 per room: as many calls as the station lets one room have waiting,
// and nobody answers here), KTV_LOAD_PAUSE_MS (longest pause between two sends
// of a room, 20). One room alone and all rooms at once each meet a station of their own,
// started afresh on a fresh bar folder, so each room may send the full ORDERS.
//
// Where it may (root, or user namespaces allowed), the run moves into a network
// namespace of its own with only a loopback device: the station's fixed port 3128
// cannot meet another station on the machine, and no byte can leave 127.0.0.1.

#include "ratio.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr quint16 station_port = 3128;
constexpr int room_deadline_ms = 120000;  // a room gives up after this, whatever is left
constexpr int reply_grace_ms = 15000;     // after its last send, a room waits this long for replies

// ---------------------------------------------------------------- one simulated room

QByteArray room_text(int room)
{
    return room < 10 ? QByteArray("0") + QByteArray::number(room) : QByteArray::number(room);
}

/** Order k of a room: every fifth a waiter call, the others the four kinds of order, of items every catalogue has. */
QByteArray order(int room, int k)
{
    static const char *const words[] = {"WINE_", "DISC_", "CAFE_", "COCO_"};
    static const char *const codes[] = {"BB", "CC", "EE", "DD"};
    const QByteArray r = "[" + room_text(room) + "]";
    if (k % 5 == 0)
        return "WAITE" + r + "AA()0";
    const int kind = k % 4;
    return words[kind] + r + codes[kind] + "(" + QByteArray::number(1 + k % 4) + ")" + QByteArray::number(1 + k % 3);
}

/**
 * Connects, prints "ready" and waits for a line on its input: every room starts
 * sending at the same moment, once all are connected. Then sends ORDERS messages,
 * some merged two or three to a send, some split over two sends, with random
 * pauses of up to PAUSE_MS between sends; counts "ENTER" replies and times each
 * from its message's last byte sent. Prints one line:
 * "room N sent S replies R other O" then the latencies in microseconds.
 *
 * The rooms stand for computers of their own: they run at a lower priority, so
 * that on the bench's machine the station gets the processor a bar computer has.
 */
int run_room(quint16 port, int room, int orders, int pause_ms, quint32 seed)
{
    if (nice(10) == -1)
        std::fprintf(stderr, "room %d: cannot lower its priority\n", room);
    QRandomGenerator random(seed);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000)) {
        std::printf("room %d sent 0 replies 0 other 0 error %s\n", room, qPrintable(socket.errorString()));
        return 1;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    std::printf("ready\n");
    std::fflush(stdout);
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    QElapsedTimer clock;
    clock.start();
    std::deque<qint64> waiting;  // send moments (ns) of messages without reply yet
    std::vector<qint64> latencies;
    QByteArray received;
    int replies = 0, other = 0, sent = 0;

    auto take_replies = [&]() {
        received += socket.readAll();
        while (received.size() >= 5) {
            const QByteArray word = received.left(5);
            received.remove(0, 5);
            if (word == "ENTER" && !waiting.empty()) {
                latencies.push_back((clock.nsecsElapsed() - waiting.front()) / 1000);
                waiting.pop_front();
                ++replies;
            } else {
                ++other;
            }
        }
    };
    auto write_all = [&](const QByteArray &bytes) {
        socket.write(bytes);
        while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState
               && clock.elapsed() < room_deadline_ms)
            socket.waitForBytesWritten(100);
    };

    int k = 0;
    while (k < orders && clock.elapsed() < room_deadline_ms && socket.state() == QAbstractSocket::ConnectedState) {
        const quint32 shape = random.bounded(10);
        if (shape == 0 && k + 1 < orders) {
            // Merged: two or three messages in one send.
            const int n = std::min(orders - k, 2 + int(random.bounded(2)));
            QByteArray bytes;
            for (int j = 0; j < n; ++j)
                bytes += order(room, k + j);
            write_all(bytes);
            for (int j = 0; j < n; ++j)
                waiting.push_back(clock.nsecsElapsed());
            k += n;
            sent += n;
        } else if (shape == 1) {
            // Split: the message in two sends, a moment apart.
            const QByteArray bytes = order(room, k);
            const qsizetype cut = 1 + random.bounded(int(bytes.size() - 1));
            write_all(bytes.left(cut));
            socket.waitForReadyRead(2);
            take_replies();
            write_all(bytes.mid(cut));
            waiting.push_back(clock.nsecsElapsed());
            ++k;
            ++sent;
        } else {
            write_all(order(room, k));
            waiting.push_back(clock.nsecsElapsed());
            ++k;
            ++sent;
        }
        if (pause_ms > 0) {
            const qint64 until = clock.elapsed() + random.bounded(pause_ms + 1);
            while (clock.elapsed() < until) {
                socket.waitForReadyRead(int(std::max<qint64>(1, until - clock.elapsed())));
                take_replies();
            }
        } else {
            take_replies();
        }
    }
    const qint64 until = clock.elapsed() + reply_grace_ms;
    while (replies < sent && clock.elapsed() < until && clock.elapsed() < room_deadline_ms + reply_grace_ms
           && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(50);
        take_replies();
    }
    take_replies();
    std::printf("room %d sent %d replies %d other %d\n", room, sent, replies, other);
    for (const qint64 us : latencies)
        std::printf("%lld\n", static_cast<long long>(us));
    socket.write("CLOSE");
    socket.waitForBytesWritten(1000);
    return 0;
}

// ---------------------------------------------------------------- the run

QString program_beside(const char *env, const QString &name)
{
    const QString given = qEnvironmentVariable(env);
    if (!given.isEmpty())
        return given;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/") + name;
}

int env_int(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

struct Outcome
{
    int sent = 0;
    int replies = 0;
    int other = 0;
    std::vector<double> latencies_ms;
    double seconds = 0;
    qint64 started_ms = 0;  ///< ms since the epoch
    qint64 ended_ms = 0;
    /** The worst lateness of a bare 10 ms timer in this program meanwhile: what the machine gave any program. */
    double bare_late_ms = 0;
    QString error;

    double percentile(double p) const
    {
        if (latencies_ms.empty())
            return 0;
        std::vector<double> v = latencies_ms;
        const size_t i = std::min(v.size() - 1, size_t(p * double(v.size())));
        std::nth_element(v.begin(), v.begin() + qsizetype(i), v.end());
        return v[i];
    }
};

/** A bar folder with \a rooms rooms, all open, and a running station on it. */
class Station
{
public:
    bool start(int rooms, QString *error)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, station_port)) {
            *error = QStringLiteral("port 3128 is taken by another program");
            return false;
        }
        probe.close();
        const QString bar = m_dir.filePath(QStringLiteral("bar"));
        QProcess init;
        init.start(program_beside("KTV_LOAD_KTVTOOL", QStringLiteral("ktvtool")),
                   {QStringLiteral("init-bar"), bar, QStringLiteral("--rooms"), QString::number(rooms)});
        if (!init.waitForFinished(60000) || init.exitCode() != 0) {
            *error = QStringLiteral("ktvtool init-bar failed: ") + QString::fromLocal8Bit(init.readAllStandardError());
            return false;
        }
        // Every room open: a START entry each, written in one go.
        QFile ini(bar + QStringLiteral("/box_all.ini"));
        if (!ini.open(QIODevice::Append)) {
            *error = QStringLiteral("cannot write box_all.ini");
            return false;
        }
        QByteArray start = "\r\n[START]\r\n";
        for (int r = 1; r <= rooms; ++r)
            start += QByteArray::number(r) + "=2026-12-13 20:00:00\r\n";
        ini.write(start);
        ini.close();

        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KTV_PROGRAM_DIR"), bar);
        env.insert(QStringLiteral("KTV_SHARE_CMD"), QString());
        env.insert(QStringLiteral("KTV_SOUND_CMD"), QString());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("KTV_LATENESS_FILE"), lateness_file());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program_beside("KTV_LOAD_BARSTATION", QStringLiteral("barstation")), {});
        if (!m_process.waitForStarted(10000)) {
            *error = QStringLiteral("the station did not start");
            return false;
        }
        // Ready once it accepts; the probe leaves again at once.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 30000 && m_process.state() == QProcess::Running) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, station_port);
            if (s.waitForConnected(500)) {
                s.write("CLOSE");
                s.waitForBytesWritten(500);
                s.disconnectFromHost();
                QThread::msleep(200);
                return true;
            }
            QThread::msleep(100);
        }
        *error = QStringLiteral("the station does not listen on 3128");
        return false;
    }

    /**
     * The longest a timer on the station window's thread waited past its time within
     * [\a from_ms, \a to_ms] (ms since the epoch), from the station's lines of one
     * second each; -1 when the station reported nothing for that time.
     */
    double worst_lateness_ms(qint64 from_ms, qint64 to_ms) const
    {
        QFile in(lateness_file());
        if (!in.open(QIODevice::ReadOnly))
            return -1;
        double worst = -1;
        for (const QByteArray &line : in.readAll().split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() < 3)
                continue;
            // A line covers the second before its moment.
            const qint64 at = w[0].toLongLong();
            if (at > from_ms && at - 1000 < to_ms)
                worst = std::max(worst, w[1].toDouble());
        }
        return worst;
    }

    /**
     * The calls the station window listed by its latest line, waiting and answered;
     * -1 when it reported none. Asked a little over a second after the last reply,
     * so that the line was written after every call had been listed.
     */
    int listed_entries() const
    {
        QFile in(lateness_file());
        if (!in.open(QIODevice::ReadOnly))
            return -1;
        int entries = -1;
        for (const QByteArray &line : in.readAll().split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() >= 4)
                entries = w[3].toInt();
        }
        return entries;
    }

    ~Station()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

private:
    QString lateness_file() const { return m_dir.filePath(QStringLiteral("lateness.txt")); }

    QTemporaryDir m_dir;
    QProcess m_process;
};

/**
 * A timer of 10 ms on a thread of its own that does nothing else, for as long as it
 * lives: the worst it waits past its time is what the machine itself (other programs,
 * other virtual machines) did to a program, the baseline of the station window's waits.
 */
class BareTimer
{
public:
    BareTimer()
        : m_thread([this] {
              using clock = std::chrono::steady_clock;
              const auto tick = std::chrono::milliseconds(10);
              auto due = clock::now() + tick;
              while (!m_stop) {
                  std::this_thread::sleep_until(due);
                  const double late = std::chrono::duration<double, std::milli>(clock::now() - due).count();
                  m_worst_us = std::max<long long>(m_worst_us, static_cast<long long>(late * 1000));
                  due = clock::now() + tick;
              }
          })
    {
    }
    ~BareTimer() { stop(); }
    double stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return double(m_worst_us) / 1000.0;
    }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<long long> m_worst_us = 0;
    std::thread m_thread;
};

/** Runs rooms 1..\a rooms at once, each its own process; gathers their lines. */
Outcome run_rooms(int first_room, int rooms, int orders, int pause_ms)
{
    Outcome out;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int r = first_room; r < first_room + rooms; ++r) {
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--room"), QString::number(station_port), QString::number(r), QString::number(orders),
                  QString::number(pause_ms), QString::number(1000 + r)});
        children.push_back(std::move(p));
    }
    // Every room connected and ready (or gone) before any speaks: starting 100
    // programs is no part of what the station is asked to bear.
    std::vector<QByteArray> early(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        QProcess &p = *children[i];
        while (!early[i].contains("ready\n") && !early[i].contains("error") && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(1000);
            early[i] += p.readAllStandardOutput();
        }
    }
    QElapsedTimer clock;
    clock.start();
    out.started_ms = QDateTime::currentMSecsSinceEpoch();
    BareTimer bare;
    for (auto &p : children)
        p->write("go\n");
    for (auto &p : children) {
        p->waitForBytesWritten(1000);
        p->closeWriteChannel();
    }
    for (auto &p : children) {
        if (!p->waitForFinished(room_deadline_ms + reply_grace_ms + 30000)) {
            p->kill();
            p->waitForFinished(5000);
            out.error = QStringLiteral("a room did not finish in time");
        }
    }
    out.seconds = double(clock.nsecsElapsed()) / 1e9;
    out.ended_ms = QDateTime::currentMSecsSinceEpoch();
    out.bare_late_ms = bare.stop();
    for (size_t i = 0; i < children.size(); ++i) {
        const QList<QByteArray> lines = (early[i] + children[i]->readAllStandardOutput()).split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("room ")) {
                const QList<QByteArray> w = line.split(' ');
                if (w.size() >= 8) {
                    out.sent += w[3].toInt();
                    out.replies += w[5].toInt();
                    out.other += w[7].toInt();
                }
                if (line.contains(" error "))
                    out.error = QString::fromLatin1(line);
            } else if (!line.isEmpty() && line != "ready") {
                out.latencies_ms.push_back(line.toDouble() / 1000.0);
            }
        }
    }
    return out;
}

/** The window's responsiveness while the rooms spoke: its worst timer wait, at most 100 ms. */
constexpr double lateness_limit_ms = 100;

void report_lateness(benchmark::State &state, const char *counter, double worst_ms, double bare_ms)
{
    state.counters[counter] = worst_ms;
    state.counters[std::string("bare_") + counter] = bare_ms;
    std::printf("  the station window's worst timer wait: %.1f ms (limit %.0f ms)%s; a bare timer's meanwhile: %.1f ms\n",
                worst_ms, lateness_limit_ms, worst_ms < 0 ? ", not reported" : "", bare_ms);
}

void report(benchmark::State &state, const Outcome &o)
{
    state.counters["sent"] = o.sent;
    state.counters["replies"] = o.replies;
    state.counters["lost"] = o.sent - o.replies;
    state.counters["other"] = o.other;
    state.counters["per_s"] = o.seconds > 0 ? o.replies / o.seconds : 0;
    state.counters["p50_ms"] = o.percentile(0.50);
    state.counters["p99_ms"] = o.percentile(0.99);
    std::printf("  %d sent, %d replies (%d lost, %d other), %.0f replies/s, p50 %.1f ms, p99 %.1f ms%s%s\n", o.sent,
                o.replies, o.sent - o.replies, o.other, o.seconds > 0 ? o.replies / o.seconds : 0, o.percentile(0.5),
                o.percentile(0.99), o.error.isEmpty() ? "" : ", ", qPrintable(o.error));
}

/**
 * Waits until the station has written a line after the last reply, then reports
 * how many calls its window lists; true when that is one per message sent.
 */
bool check_listed(benchmark::State &state, const char *counter, const Station &station, const Outcome &o)
{
    QThread::msleep(1300);
    const int listed = station.listed_entries();
    state.counters[counter] = listed;
    std::printf("  the station window lists %d calls for %d messages sent%s\n", listed, o.sent,
                listed == o.sent ? "" : " (MISMATCH)");
    return listed == o.sent;
}

/** One room alone, then every room at once, with pauses, merged and split sends. */
void BM_RoomsWithPauses(benchmark::State &state)
{
    const int rooms = env_int("KTV_LOAD_ROOMS", 100);
    const int orders = env_int("KTV_LOAD_ORDERS", 100);
    const int pause_ms = env_int("KTV_LOAD_PAUSE_MS", 20);
    for (auto _ : state) {
        // Nobody answers here: each part meets a fresh station, so no room ever has
        // more calls waiting than the station lets one room have.
        Outcome idle, load;
        double idle_late = -1, load_late = -1;
        bool listed_ok = true;
        for (const bool alone : {true, false}) {
            Station station;
            QString error;
            if (!station.start(rooms, &error)) {
                state.SkipWithError(qPrintable(error));
                return;
            }
            if (alone) {
                std::printf("  one room alone, %d messages, pauses of 0-%d ms:\n", orders, pause_ms);
                idle = run_rooms(1, 1, orders, pause_ms);
                report(state, idle);
                idle_late = station.worst_lateness_ms(idle.started_ms, idle.ended_ms);
                report_lateness(state, "idle_late_ms", idle_late, idle.bare_late_ms);
                listed_ok = check_listed(state, "idle_listed", station, idle) && listed_ok;
            } else {
                std::printf("  %d rooms at once, %d messages each:\n", rooms, orders);
                load = run_rooms(1, rooms, orders, pause_ms);
                report(state, load);
                load_late = station.worst_lateness_ms(load.started_ms, load.ended_ms);
                report_lateness(state, "late_ms", load_late, load.bare_late_ms);
                listed_ok = check_listed(state, "listed", station, load) && listed_ok;
            }
        }
        state.counters["idle_p99_ms"] = idle.percentile(0.99);
        state.counters["p99_ms"] = load.percentile(0.99);
        const double ratio = idle.percentile(0.99) > 0 ? load.percentile(0.99) / idle.percentile(0.99) : 0;
        state.counters["ratio"] = ratio;
        ktv::bench::figures()["wire p99 reply, " + std::to_string(rooms) + " rooms / one room"] =
            ktv::bench::Figure{ratio, idle.percentile(0.99), load.percentile(0.99), 5.0};
        ktv::bench::figures()["wire load, station window's worst timer wait / " + std::to_string(int(lateness_limit_ms))
                              + " ms"] = ktv::bench::Figure{load_late / lateness_limit_ms, lateness_limit_ms, load_late, 1.0};
        if (load.replies != load.sent || idle.replies != idle.sent || load.other || idle.other)
            state.SkipWithError("replies lost or doubled");
        else if (!listed_ok)
            state.SkipWithError("the window does not list one call per message");
        else if (load_late < 0)
            state.SkipWithError("the station reported no timer waits (KTV_LATENESS_FILE)");
    }
}

/** Every room sends all its orders without a pause: how many replies are kept. */
void BM_RoomsWithoutPauses(benchmark::State &state)
{
    const int rooms = env_int("KTV_LOAD_ROOMS", 100);
    const int orders = env_int("KTV_LOAD_ORDERS", 100);
    for (auto _ : state) {
        Station station;
        QString error;
        if (!station.start(rooms, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const Outcome load = run_rooms(1, rooms, orders, 0);
        report(state, load);
        report_lateness(state, "late_ms", station.worst_lateness_ms(load.started_ms, load.ended_ms), load.bare_late_ms);
        const bool listed_ok = check_listed(state, "listed", station, load);
        if (load.replies != load.sent || load.other)
            state.SkipWithError("replies lost or doubled");
        else if (!listed_ok)
            state.SkipWithError("the window does not list one call per message");
    }
}

}  // namespace

BENCHMARK(BM_RoomsWithPauses)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RoomsWithoutPauses)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/** Runs this program again in a fresh network namespace with loopback up; returns only when it cannot. */
void enter_own_network(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("KTV_LOAD_OWN_NETWORK") || argc < 1)
        return;
    if (std::system("unshare -n true >/dev/null 2>&1") != 0 && std::system("unshare -rn true >/dev/null 2>&1") != 0)
        return;
    const bool as_root = std::system("unshare -n true >/dev/null 2>&1") == 0;
    setenv("KTV_LOAD_OWN_NETWORK", "1", 1);
    std::vector<char *> args;
    args.push_back(const_cast<char *>("unshare"));
    args.push_back(const_cast<char *>(as_root ? "-n" : "-rn"));
    args.push_back(const_cast<char *>("--"));
    args.push_back(const_cast<char *>("sh"));
    args.push_back(const_cast<char *>("-c"));
    args.push_back(const_cast<char *>("ip link set lo up && exec \"$0\" \"$@\""));
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("unshare", args.data());
    unsetenv("KTV_LOAD_OWN_NETWORK");  // exec failed: run where we are
}

int main(int argc, char **argv)
{
    if (!(argc == 7 && std::string_view(argv[1]) == "--room"))
        enter_own_network(argc, argv);
    QCoreApplication app(argc, argv);
    if (argc == 7 && QByteArrayView(argv[1]) == "--room")
        return run_room(quint16(atoi(argv[2])), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), quint32(atoi(argv[6])));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return ktv::bench::print_summary();
}
