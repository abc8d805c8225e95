// The song list generator against its floor: reading every song_lib row once
// through SQLite plus writing the same bytes into the same number of files.
//
// The venue (300,000 songs, 30,000 singers unless KTV_BENCH_SONGS /
// KTV_BENCH_SINGERS say otherwise) is built in KTV_BENCH_DIR, else in /dev/shm
// when it exists (a shared disk makes file timings noisy), else in TMPDIR.
#include "library/generator.h"
#include "library/samplevenue.h"

#include <benchmark/benchmark.h>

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
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double ratio_target = 2.5;
constexpr double memory_target_mb = 400;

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

double median(std::vector<double> x)
{
    std::sort(x.begin(), x.end());
    return x.empty() ? 0 : x[x.size() / 2];
}

double g_ratio = 0, g_floor_ms = 0, g_generator_ms = 0, g_peak_mb = 0;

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
    std::vector<double> ratios, floors, gens;
    bool generator_first = false;
    for (auto _ : state) {
        double f = 0, g = 0;
        for (int step = 0; step < 2; ++step) {
            const bool run_generator = (step == 0) == generator_first;
            const auto t0 = clock::now();
            if (run_generator)
                generate(v);
            else
                floor_run(v);
            const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
            (run_generator ? g : f) = ms;
        }
        generator_first = !generator_first;
        floors.push_back(f);
        gens.push_back(g);
        ratios.push_back(f > 0 ? g / f : 0);
    }
    g_ratio = median(ratios);
    g_floor_ms = median(floors);
    g_generator_ms = median(gens);
    state.counters["floor_ms"] = g_floor_ms;
    state.counters["generator_ms"] = g_generator_ms;
    state.counters["ratio"] = g_ratio;
    state.counters["target"] = ratio_target;
    state.counters["files"] = double(v.files.size());
}
BENCHMARK(BM_generator_vs_floor)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int missed = 0;
    if (g_floor_ms > 0) {
        const bool ok = g_ratio <= ratio_target;
        missed += ok ? 0 : 1;
        std::printf("generator_vs_floor: ratio=%.2f (target <= %.1f, %s; floor %.1f ms, generator %.1f ms)\n",
                    g_ratio, ratio_target, ok ? "met" : "MISSED", g_floor_ms, g_generator_ms);
    }
    if (g_peak_mb > 0) {
        const bool ok = g_peak_mb <= memory_target_mb;
        missed += ok ? 0 : 1;
        std::printf("generator_peak_memory: %.0f MB (target <= %.0f MB, %s)\n", g_peak_mb, memory_target_mb,
                    ok ? "met" : "MISSED");
    }
    return missed > 0 ? 1 : 0;
}
