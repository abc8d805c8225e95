// The song list generator against its floor: reading every song_lib row once
// through SQLite plus writing the same bytes into the same number of files.
//
// The venue (300,000 songs, 30,000 singers unless KTV_BENCH_SONGS /
// KTV_BENCH_SINGERS say otherwise) is built in KTV_BENCH_DIR, else in /dev/shm
// when it exists (a shared disk makes file timings noisy), else in TMPDIR.
#include "ratio.h"

#include "library/generator.h"
#include "library/singertable.h"
#include "samplevenue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double ratio_target = 2.5;
constexpr double memory_target_mb = 400;
constexpr double regeneration_target = 1.3;
constexpr double command_target = 1.3;

int env_int(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

QString bench_base()
{
    const QByteArray env = qgetenv("KTV_BENCH_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return QStringLiteral("/dev/shm");
    return QDir::tempPath();
}

struct Venue
{
    QTemporaryDir root{bench_base() + QStringLiteral("/ktv-generator-bench-XXXXXX")};
    QString room;
    QString floor_out;
    std::vector<std::pair<QByteArray, QByteArray>> files;  ///< native path in floor_out, content

    Venue()
    {
        const QString dir = root.path() + QStringLiteral("/venue");
        ktv::library::SampleVenueOptions options;
        options.songs = env_int("KTV_BENCH_SONGS", 300000);
        options.singers = env_int("KTV_BENCH_SINGERS", 30000);
        options.rooms = 1;
        options.generate_lists = false;
        // Built in a child process, so that this process stays small for the memory figure.
        const pid_t pid = fork();
        if (pid == 0) {
            QString error;
            _exit(ktv::library::build_sample_venue(dir, options, &error) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "generator_bench: cannot build the sample venue in %s\n", qPrintable(dir));
            std::exit(1);
        }
        room = dir + QStringLiteral("/rooms/room01");
        floor_out = root.path() + QStringLiteral("/floor-out");
        QDir().mkpath(floor_out);
    }

    /** The files a generation wrote, for the floor to write again. */
    void collect()
    {
        if (!files.empty())
            return;
        QDirIterator it(room + QStringLiteral("/out"), QDir::Files);
        while (it.hasNext()) {
            it.next();
            QFile f(it.filePath());
            f.open(QIODevice::ReadOnly);
            files.emplace_back(QFile::encodeName(floor_out + u'/' + it.fileName()), f.readAll());
        }
    }
};

Venue &venue()
{
    static Venue v;
    return v;
}

/** The floor: one SQLite walk over every row and column, then the same files written. */
void floor_run(Venue &v)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(v.room + QStringLiteral("/song_qv.mdb"));
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, song_n, s_name, s_star, s_lang, dest_d, d_path, play_channel, num_word "
                       "FROM song_lib ORDER BY rowid",
                       -1, &stmt, nullptr);
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 1; c < 9; ++c) {
            const unsigned char *t = sqlite3_column_text(stmt, c);
            bytes += t ? size_t(sqlite3_column_bytes(stmt, c)) : 0;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
    for (const auto &[name, content] : v.files) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        const ssize_t n = ::write(fd, content.constData(), size_t(content.size()));
        benchmark::DoNotOptimize(n);
        ::close(fd);
    }
}

bool generate(Venue &v)
{
    ktv::library::Generator generator(v.room);
    return generator.run_all().ok;
}

/** User plus system CPU time of this process so far, in ms. */
double cpu_ms()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

double median(std::vector<double> x)
{
    std::sort(x.begin(), x.end());
    return x.empty() ? 0 : x[x.size() / 2];
}

double g_ratio = 0, g_floor_ms = 0, g_generator_ms = 0, g_peak_mb = 0;
double g_cpu_ratio = 0, g_floor_cpu_ms = 0, g_generator_cpu_ms = 0;
double g_rebuild_ratio = 0, g_rebuild_ms = 0;
/** Processor time of the command runs and of the in-process runs they are compared with (for information). */
double g_command_cpu_ms = 0, g_in_process_cpu_ms = 0;
int g_command_runs = 0, g_in_process_runs = 0;

/** Peak resident memory of a full generation, in a child process with its peak counter reset. */
void BM_generator_peak_memory(benchmark::State &state)
{
    Venue &v = venue();
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0)
            state.SkipWithError("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
                std::fputs("5", f);  // resets the peak (VmHWM) to the current size
                std::fclose(f);
            }
            generate(v);
            long kb = 0;
            if (FILE *f = std::fopen("/proc/self/status", "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, f)) {
                    if (std::strncmp(line, "VmHWM:", 6) == 0)
                        kb = std::atol(line + 6);
                }
                std::fclose(f);
            }
            const ssize_t w = ::write(fds[1], &kb, sizeof kb);
            (void)w;
            _exit(0);
        }
        ::close(fds[1]);
        long kb = 0;
        if (::read(fds[0], &kb, sizeof kb) != ssize_t(sizeof kb))
            kb = 0;
        ::close(fds[0]);
        waitpid(pid, nullptr, 0);
        g_peak_mb = double(kb) / 1024.0;
    }
    state.counters["peak_MB"] = g_peak_mb;
    state.counters["target_MB"] = memory_target_mb;
}
BENCHMARK(BM_generator_peak_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

/** Full generation (all four steps) over the floor, measured back to back in alternating order. */
void BM_generator_vs_floor(benchmark::State &state)
{
    using clock = std::chrono::steady_clock;
    Venue &v = venue();
    if (!generate(v)) {
        state.SkipWithError("generation failed");
        return;
    }
    v.collect();
    std::vector<double> ratios, floors, gens, cpu_ratios, floor_cpu, gen_cpu;
    bool generator_first = false;
    for (auto _ : state) {
        double f = 0, g = 0, fc = 0, gc = 0;
        for (int step = 0; step < 2; ++step) {
            const bool run_generator = (step == 0) == generator_first;
            const double c0 = cpu_ms();
            const auto t0 = clock::now();
            if (run_generator)
                generate(v);
            else
                floor_run(v);
            const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
            (run_generator ? g : f) = ms;
            (run_generator ? gc : fc) = cpu_ms() - c0;
        }
        generator_first = !generator_first;
        floors.push_back(f);
        gens.push_back(g);
        ratios.push_back(f > 0 ? g / f : 0);
        floor_cpu.push_back(fc);
        gen_cpu.push_back(gc);
        cpu_ratios.push_back(fc > 0 ? gc / fc : 0);
    }
    g_ratio = median(ratios);
    g_floor_ms = median(floors);
    g_generator_ms = median(gens);
    g_cpu_ratio = median(cpu_ratios);
    g_floor_cpu_ms = median(floor_cpu);
    g_generator_cpu_ms = median(gen_cpu);
    ktv::bench::figures()["generator_vs_floor"] = {g_ratio, g_floor_ms, g_generator_ms, ratio_target};
    state.counters["floor_ms"] = g_floor_ms;
    state.counters["generator_ms"] = g_generator_ms;
    state.counters["ratio"] = g_ratio;
    state.counters["cpu_ratio"] = g_cpu_ratio;
    state.counters["target"] = ratio_target;
    state.counters["files"] = double(v.files.size());
}
BENCHMARK(BM_generator_vs_floor)->Iterations(5)->Unit(benchmark::kMillisecond);

/** For information: the singer-table rebuild that ends the singer step, over the same floor. */
void BM_singer_table_rebuild_vs_floor(benchmark::State &state)
{
    using clock = std::chrono::steady_clock;
    Venue &v = venue();
    v.collect();
    std::vector<double> ratios, times, floors;
    for (auto _ : state) {
        auto t0 = clock::now();
        floor_run(v);
        const double f = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        t0 = clock::now();
        ktv::library::rebuild_singer_table(v.room + QStringLiteral("/star_pynew.mdb"), v.room + QStringLiteral("/out"),
                                           QStringLiteral("star*.txt"), v.room + QStringLiteral("/sys/allstar.txt"));
        const double r = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        times.push_back(r);
        floors.push_back(f);
        ratios.push_back(f > 0 ? r / f : 0);
    }
    g_rebuild_ratio = median(ratios);
    g_rebuild_ms = median(times);
    ktv::bench::figures()["singer_table_rebuild_vs_floor"] = {g_rebuild_ratio, median(floors), g_rebuild_ms, 0};
    state.counters["rebuild_ms"] = g_rebuild_ms;
    state.counters["ratio"] = g_rebuild_ratio;
}
BENCHMARK(BM_singer_table_rebuild_vs_floor)->Iterations(5)->Unit(benchmark::kMillisecond);

/** Puts a copy of \a library in place as the room's song library. */
void install_library(Venue &v, const QString &library)
{
    const QString target = v.room + QStringLiteral("/song_qv.mdb");
    QFile::remove(target);
    QFile::copy(library, target);
}

/** Deletes every file of the room's out folder. */
void empty_out_folder(Venue &v)
{
    QDir out(v.room + QStringLiteral("/out"));
    for (const QString &name : out.entryList(QDir::Files))
        out.remove(name);
}

/** The admin command to time: KTV_BENCH_KTVTOOL (another build) or this build's own. */
QByteArray ktvtool_path()
{
    const QByteArray env = qgetenv("KTV_BENCH_KTVTOOL");
    return env.isEmpty() ? QByteArrayLiteral(KTV_BIN_DIR "/ktvtool") : env;
}

/** Runs `ktvtool gen-lists` on the room as a user does: a process of its own, its output thrown away. */
bool run_command(Venue &v)
{
    const QByteArray tool = ktvtool_path();
    const QByteArray dir = "KTV_PROGRAM_DIR=" + QFile::encodeName(v.room);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::putenv(const_cast<char *>(dir.constData()));
        ::execl(tool.constData(), tool.constData(), "gen-lists", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    g_command_cpu_ms += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    ++g_command_runs;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/** The generation in this process, its processor time counted beside the command's. */
bool generate_counted(Venue &v)
{
    const double c0 = cpu_ms();
    const bool ok = generate(v);
    g_in_process_cpu_ms += cpu_ms() - c0;
    ++g_in_process_runs;
    return ok;
}

/**
 * `ktvtool gen-lists` as a user runs it (a process started, the lists made,
 * the process gone) against the same generation run inside this process,
 * on the same room, both over the lists of the run before.
 */
void BM_command_vs_in_process(benchmark::State &state)
{
    Venue &v = venue();
    if (!QFileInfo(QFile::decodeName(ktvtool_path())).isExecutable()) {
        state.SkipWithError("ktvtool is not built");
        return;
    }
    const double counted_ms = g_command_cpu_ms;
    const int counted_runs = g_command_runs;
    if (!generate(v) || !run_command(v)) {
        state.SkipWithError("generation failed");
        return;
    }
    g_command_cpu_ms = counted_ms;  // the first run only sets the lists up
    g_command_runs = counted_runs;
    bool ok = true;
    ktv::bench::compare(
        state, "gen_lists_command_vs_in_process", command_target, [&] { ok = generate_counted(v) && ok; },
        [&] { ok = run_command(v) && ok; });
    if (!ok)
        state.SkipWithError("a generation failed");
}
BENCHMARK(BM_command_vs_in_process)->Iterations(7)->Unit(benchmark::kMillisecond);

/**
 * The same after a download: a library whose "num_word" is not yet written
 * and an empty out folder, set up again (untimed) before each of the two runs.
 */
void BM_first_command_vs_in_process(benchmark::State &state)
{
    using clock = std::chrono::steady_clock;
    Venue &v = venue();
    const QString fresh = v.root.path() + QStringLiteral("/library-downloaded.mdb");
    if (!QFileInfo::exists(fresh)) {
        QFile::copy(v.room + QStringLiteral("/song_qv.mdb"), fresh);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(fresh).constData(), &db);
        const int rc = sqlite3_exec(db, "UPDATE song_lib SET num_word = NULL;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (rc != SQLITE_OK) {
            state.SkipWithError("cannot make the downloaded library");
            return;
        }
    }
    std::vector<double> ratios, base_ms, subject_ms;
    bool subject_first = false;
    bool ok = true;
    for (auto _ : state) {
        double b = 0, s = 0;
        for (int step = 0; step < 2; ++step) {
            const bool run_subject = (step == 0) == subject_first;
            install_library(v, fresh);
            empty_out_folder(v);
            ::sync();
            const auto t0 = clock::now();
            ok = (run_subject ? run_command(v) : generate_counted(v)) && ok;
            (run_subject ? s : b) = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        }
        subject_first = !subject_first;
        base_ms.push_back(b);
        subject_ms.push_back(s);
        ratios.push_back(b > 0 ? s / b : 0);
    }
    if (!ok) {
        state.SkipWithError("a generation failed");
        return;
    }
    const ktv::bench::Figure f{ktv::bench::median(ratios), ktv::bench::median(base_ms), ktv::bench::median(subject_ms),
                               command_target};
    ktv::bench::figures()["gen_lists_first_command_vs_in_process"] = f;
    state.counters["baseline_ms"] = f.baseline_ms;
    state.counters["subject_ms"] = f.subject_ms;
    state.counters["ratio"] = f.ratio;
    state.counters["target"] = command_target;
}
BENCHMARK(BM_first_command_vs_in_process)->Iterations(5)->Unit(benchmark::kMillisecond);

/**
 * Making the lists again over the out folder of the previous library (the
 * usual case after a library update: 1 % of the songs moved to another
 * singer, 0.5 % removed) against a first generation into an empty folder.
 */
void BM_regeneration_vs_first_generation(benchmark::State &state)
{
    using clock = std::chrono::steady_clock;
    Venue &v = venue();
    const QString updated = v.root.path() + QStringLiteral("/library-updated.mdb");
    const QString previous = v.root.path() + QStringLiteral("/library-previous.mdb");
    if (!QFileInfo::exists(updated)) {
        QFile::copy(v.room + QStringLiteral("/song_qv.mdb"), updated);
        QFile::copy(v.room + QStringLiteral("/song_qv.mdb"), previous);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(previous).constData(), &db);
        const int rc = sqlite3_exec(db,
                                    "UPDATE song_lib SET s_star = (SELECT s_star FROM song_lib s2 WHERE s2.rowid = "
                                    "song_lib.rowid + 7) WHERE rowid % 100 = 3;"
                                    "DELETE FROM song_lib WHERE rowid % 211 = 5;",
                                    nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (rc != SQLITE_OK) {
            state.SkipWithError("cannot make the previous library");
            return;
        }
    }
    std::vector<double> ratios, firsts, agains;
    for (auto _ : state) {
        install_library(v, updated);
        empty_out_folder(v);
        ::sync();
        auto t0 = clock::now();
        const bool first_ok = generate(v);
        const double first = std::chrono::duration<double, std::milli>(clock::now() - t0).count();

        install_library(v, previous);
        generate(v);
        install_library(v, updated);
        ::sync();
        t0 = clock::now();
        const bool again_ok = generate(v);
        const double again = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        if (!first_ok || !again_ok) {
            state.SkipWithError("generation failed");
            return;
        }
        firsts.push_back(first);
        agains.push_back(again);
        ratios.push_back(first > 0 ? again / first : 0);
    }
    const double ratio = median(ratios);
    ktv::bench::figures()["regeneration_vs_first_generation"] = {ratio, median(firsts), median(agains),
                                                                 regeneration_target};
    state.counters["first_ms"] = median(firsts);
    state.counters["again_ms"] = median(agains);
    state.counters["ratio"] = ratio;
    state.counters["target"] = regeneration_target;
}
BENCHMARK(BM_regeneration_vs_first_generation)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int missed = ktv::bench::print_summary();
    if (g_floor_ms > 0)
        std::printf("generator_vs_floor (CPU time): ratio=%.2f (for information; floor %.1f ms, generator %.1f ms)\n",
                    g_cpu_ratio, g_floor_cpu_ms, g_generator_cpu_ms);
    if (g_command_runs > 0 && g_in_process_runs > 0 && g_in_process_cpu_ms > 0)
        std::printf("gen_lists command vs in process (CPU time, every run of both cases): ratio=%.2f (for information; "
                    "in process %.1f ms, command %.1f ms a run)\n",
                    (g_command_cpu_ms / g_command_runs) / (g_in_process_cpu_ms / g_in_process_runs),
                    g_in_process_cpu_ms / g_in_process_runs, g_command_cpu_ms / g_command_runs);
    if (g_peak_mb > 0) {
        const bool ok = g_peak_mb <= memory_target_mb;
        missed += ok ? 0 : 1;
        std::printf("generator_peak_memory: %.0f MB (target <= %.0f MB, %s)\n", g_peak_mb, memory_target_mb,
                    ok ? "met" : "MISSED");
    }
    return missed > 0 ? 1 : 0;
}
