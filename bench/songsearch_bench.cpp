// The phone page's song search on a 300,000-song library (KTV_BENCH_SONGS,
// KTV_BENCH_SINGERS change the size): the 99th percentile of 1,000 queries as
// a guest types them (a title, its initials, a singer or a code, cut after
// 1..n characters) against one plain scan of the 300,000 titles for a
// substring, measured in the same run. The venue and its lists are made by
// the sample venue builder and the real generator, in /dev/shm when it exists.
#include "ratio.h"

#include "listfile/listrecord.h"
#include "listfile/songsearch.h"
#include "samplenames.h"
#include "samplevenue.h"
#include "text/gbk.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double p99_target = 0.5;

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

/** Resident memory of this process in MB. */
double resident_mb()
{
    long kb = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                kb = std::atol(line + 6);
        }
        std::fclose(f);
    }
    return double(kb) / 1024.0;
}

struct Venue
{
    QTemporaryDir root{bench_base() + QStringLiteral("/ktv-songsearch-bench-XXXXXX")};
    QString room;

    Venue()
    {
        const QString dir = root.path() + QStringLiteral("/venue");
        ktv::library::SampleVenueOptions options;
        options.songs = env_int("KTV_BENCH_SONGS", 300000);
        options.singers = env_int("KTV_BENCH_SINGERS", 30000);
        options.rooms = 1;
        const pid_t pid = fork();
        if (pid == 0) {
            QString error;
            _exit(ktv::library::build_sample_venue(dir, options, &error) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "songsearch_bench: cannot build the sample venue in %s\n", qPrintable(dir));
            std::exit(1);
        }
        room = dir + QStringLiteral("/rooms/room01");
    }
};

Venue &venue()
{
    static Venue v;
    return v;
}

double ms_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

/**
 * CPU time of this thread in ms. The machines the figures come from are
 * shared: a query of a few microseconds that the scheduler holds back for
 * milliseconds would make the wall-clock 99th percentile a measure of the
 * neighbours. The percentile is therefore taken of CPU time (subject and
 * baseline alike); the wall-clock figure is printed for information.
 */
double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

/** The titles of the code list, as a plain scan would hold them. */
std::vector<std::string> read_titles(const QString &room)
{
    std::vector<std::string> titles;
    for (const QList<QByteArray> &r : ktv::listfile::read_records(room + QStringLiteral("/out/num_of_song.txt")))
        titles.push_back(r[2].toStdString());
    return titles;
}

/** One plain scan: how many titles hold \a needle. */
size_t scan(const std::vector<std::string> &titles, std::string_view needle)
{
    size_t n = 0;
    for (const std::string &t : titles)
        n += std::string_view(t).find(needle) != std::string_view::npos;
    return n;
}

/** 1,000 queries as typed: a title, its initials, a singer's name or a code, cut after 1..n characters. */
std::vector<QString> typed_queries(const ktv::listfile::SongSearch &search)
{
    std::vector<QString> queries;
    ktv::library::sample::Random rng(7);
    const auto cut = [&](const QString &text) { return text.left(1 + rng.below(int(text.size()))); };
    // The songs in title order of every length, so a pick covers the library.
    std::vector<ktv::listfile::SongEntry> songs;
    for (int n = 1; n <= ktv::listfile::SongSearch::max_title_length; ++n) {
        const ktv::listfile::SongPage page = search.by_title_length(n, 0, 1 << 30);
        for (const ktv::listfile::SongEntry &s : page.songs)
            songs.push_back(s);
    }
    while (queries.size() < 1000 && !songs.empty()) {
        const ktv::listfile::SongEntry &s = songs[size_t(rng.below(int(songs.size())))];
        switch (queries.size() % 4) {
        case 0: queries.push_back(cut(ktv::gbk::to_unicode(s.title).trimmed())); break;
        case 1: queries.push_back(cut(QString::fromLatin1(ktv::listfile::song_initials(s.title)))); break;
        case 2: queries.push_back(cut(ktv::gbk::to_unicode(s.singer.isEmpty() ? s.title : s.singer))); break;
        default: queries.push_back(cut(QString::fromLatin1(s.code))); break;
        }
    }
    return queries;
}

void BM_search_p99_vs_title_scan(benchmark::State &state)
{
    Venue &v = venue();
    const double before_mb = resident_mb();
    double c0 = cpu_ms();
    const ktv::listfile::SongSearch search = ktv::listfile::SongSearch::load(v.room);
    const double load_ms = cpu_ms() - c0;
    const double memory_mb = resident_mb() - before_mb;
    c0 = cpu_ms();
    const std::vector<std::string> titles = read_titles(v.room);
    const double read_ms = cpu_ms() - c0;
    const std::vector<QString> queries = typed_queries(search);
    const std::string needle = titles.empty() ? std::string() : titles[titles.size() / 2].substr(0, 4);

    std::vector<double> ratios, scans, p99s, wall_ratios, wall_scans, wall_p99s;
    for (auto _ : state) {
        std::vector<double> query_ms, scan_ms, wall_query_ms, wall_scan_ms;
        for (size_t k = 0; k < queries.size(); ++k) {
            if (k % 50 == 0) {  // the baseline, spread over the run
                const auto s0 = std::chrono::steady_clock::now();
                const double sc = cpu_ms();
                benchmark::DoNotOptimize(scan(titles, needle));
                scan_ms.push_back(cpu_ms() - sc);
                wall_scan_ms.push_back(ms_since(s0));
            }
            const auto q0 = std::chrono::steady_clock::now();
            const double qc = cpu_ms();
            benchmark::DoNotOptimize(search.search(queries[k]));
            query_ms.push_back(cpu_ms() - qc);
            wall_query_ms.push_back(ms_since(q0));
        }
        const auto p99_of = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() * 99 / 100];
        };
        const double p99 = p99_of(query_ms), wall_p99 = p99_of(wall_query_ms);
        const double base = ktv::bench::median(scan_ms), wall_base = ktv::bench::median(wall_scan_ms);
        p99s.push_back(p99);
        scans.push_back(base);
        ratios.push_back(base > 0 ? p99 / base : 0);
        wall_p99s.push_back(wall_p99);
        wall_scans.push_back(wall_base);
        wall_ratios.push_back(wall_base > 0 ? wall_p99 / wall_base : 0);
    }
    ktv::bench::figures()["search_p99_vs_title_scan (wall clock)"] = {
        ktv::bench::median(wall_ratios), ktv::bench::median(wall_scans), ktv::bench::median(wall_p99s), 0};
    const double ratio = ktv::bench::median(ratios);
    ktv::bench::figures()["search_p99_vs_title_scan"] = {ratio, ktv::bench::median(scans), ktv::bench::median(p99s),
                                                         p99_target};
    ktv::bench::figures()["search_load_vs_reading_code_list"] = {read_ms > 0 ? load_ms / read_ms : 0, read_ms,
                                                                  load_ms, 0};
    state.counters["songs"] = double(search.song_count());
    state.counters["singers"] = double(search.stats().singers);
    state.counters["scan_ms"] = ktv::bench::median(scans);
    state.counters["p99_ms"] = ktv::bench::median(p99s);
    state.counters["ratio"] = ratio;
    state.counters["target"] = p99_target;
    state.counters["load_ms"] = load_ms;
    state.counters["memory_MB"] = memory_mb;
    std::printf("song search: %lld songs, %lld singers, loaded in %.0f ms of CPU time, %.0f MB resident\n",
                static_cast<long long>(search.song_count()), static_cast<long long>(search.stats().singers), load_ms,
                memory_mb);
}
BENCHMARK(BM_search_p99_vs_title_scan)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

KTV_BENCH_MAIN()
