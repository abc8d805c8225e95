// The phone page's search through HTTP on loopback, on a 300,000-song library
// (KTV_BENCH_SONGS, KTV_BENCH_SINGERS change the size): the 99th percentile of
// 1,000 queries as a guest types them (a title, its initials, a singer or a
// code, cut after 1..n characters), each a GET of the real web front on a
// kept-alive connection, answer read whole, against one plain in-memory scan
// of the 300,000 titles for a substring, timed by the same client thread in
// the same run. The machines the figures come from are shared, and a request
// crosses two threads that the scheduler may each hold back for milliseconds:
// the percentile is therefore taken of CPU time (the client thread's plus the
// server thread's, kernel time on their behalf included), the scan's likewise;
// the wall-clock figures are printed for information.
#include "../ratio.h"

#include "room/room.h"
#include "web/webfront.h"

#include "library/corelistaccess.h"
#include "listfile/listrecord.h"
#include "listfile/songsearch.h"
#include "samplenames.h"
#include "samplevenue.h"
#include "text/gbk.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Stored as the target next to the CPU-time ratio in the figures and counters. The wall-clock
// figure is stored with a target of 0.
constexpr double p99_target = 0.5;

// An unset or empty variable gives the fallback. Any other text goes through atoi, so a value that
// is not a number yields 0.
int env_int(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

QString bench_base()
{
    // The venue is built under /dev/shm when it is writable, otherwise under Qt's temporary
    // directory.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return QStringLiteral("/dev/shm");
    return QDir::tempPath();
}

double cpu_ms(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    // Turns a clock reading into milliseconds: 2 s plus 500,000,000 ns reads as 2500.0. It is
    // called with the calling thread's CPU clock and with the server thread's clock id, so the
    // difference of two readings is the CPU time spent between them.
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double ms_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

/** The sample venue's room 01, built by the sample venue builder and the real generator. */
QString build_room(const QString &root)
{
    const QString dir = root + QStringLiteral("/venue");
    ktv::library::SampleVenueOptions options;
    options.songs = env_int("KTV_BENCH_SONGS", 300000);
    options.singers = env_int("KTV_BENCH_SINGERS", 30000);
    options.rooms = 1;
    // The builder runs in a child process. The parent learns only the exit status, and it ends the
    // whole benchmark if the child failed or did not exit normally.
    const pid_t pid = fork();
    if (pid == 0) {
        QString error;
        _exit(ktv::library::build_sample_venue(dir, options, &error) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "phonesearch_bench: cannot build the sample venue in %s\n", qPrintable(dir));
        std::exit(1);
    }
    return dir + QStringLiteral("/rooms/room01");
}

std::vector<std::string> read_titles(const QString &room)
{
    std::vector<std::string> titles;
    // The baseline searches the third field of each record of the room's code list, kept as raw
    // bytes.
    for (const QList<QByteArray> &r : ktv::listfile::read_records(room + QStringLiteral("/out/num_of_song.txt")))
        titles.push_back(r[2].toStdString());
    return titles;
}

size_t scan(const std::vector<std::string> &titles, std::string_view needle)
{
    size_t n = 0;
    // Each title holding the needle as a byte substring adds 1. The caller passes the count to
    // DoNotOptimize so the scan is not dropped.
    for (const std::string &t : titles)
        n += std::string_view(t).find(needle) != std::string_view::npos;
    return n;
}

std::vector<QString> typed_queries(const ktv::listfile::SongSearch &search)
{
    std::vector<QString> queries;
    // A fixed seed of 7 makes every run ask the same queries.
    ktv::library::sample::Random rng(7);
    // Keeps the first 1 + rng.below(size) characters, so a query cut from non-empty text is never
    // empty.
    const auto cut = [&](const QString &text) { return text.left(1 + rng.below(int(text.size()))); };
    std::vector<ktv::listfile::SongEntry> songs;
    // Collects the songs of every title length from 1 to max_title_length, asking each page for up
    // to 1 << 30 entries, so the picks range over the whole library.
    for (int n = 1; n <= ktv::listfile::SongSearch::max_title_length; ++n) {
        for (const ktv::listfile::SongEntry &s : search.by_title_length(n, 0, 1 << 30).songs)
            songs.push_back(s);
    }
    // Stops at 1,000 queries, and asks none if the search yielded no songs.
    while (queries.size() < 1000 && !songs.empty()) {
        const ktv::listfile::SongEntry &s = songs[size_t(rng.below(int(songs.size())))];
        // The kind of query rotates with its index. Query 5 gives 5 % 4 = 1, the initials of its
        // song's title. Case 2 falls back to the title when the singer is empty.
        switch (queries.size() % 4) {
        case 0: queries.push_back(cut(ktv::gbk::to_unicode(s.title).trimmed())); break;
        case 1: queries.push_back(cut(QString::fromLatin1(ktv::listfile::song_initials(s.title)))); break;
        case 2: queries.push_back(cut(ktv::gbk::to_unicode(s.singer.isEmpty() ? s.title : s.singer))); break;
        default: queries.push_back(cut(QString::fromLatin1(s.code))); break;
        }
    }
    return queries;
}

/** A blocking HTTP/1.1 client on one kept-alive connection. */
struct Client
{
    int fd = -1;
    // Holds bytes received but not yet consumed, which may already start the next answer.
    std::string buffer;

    explicit Client(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            std::perror("phonesearch_bench: connect");
            std::exit(1);
        }
        // Disables Nagle's algorithm, so each small request goes out at once instead of waiting to
        // be coalesced.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Client() { ::close(fd); }

    /** Sends one GET and reads its whole answer; the status code. */
    int get(const std::string &target)
    {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: bench\r\n\r\n";
        // A short send returns 0, which the caller counts as a failed request.
        if (::send(fd, request.data(), request.size(), 0) != ssize_t(request.size()))
            return 0;
        size_t header_end;
        // Reads until the blank line that ends the headers is in the buffer.
        while ((header_end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!fill())
                return 0;
        }
        const std::string head = buffer.substr(0, header_end);
        size_t length = 0;
        // Both capitalisations are tried. With neither present, the body is taken as empty.
        for (const char *name : {"Content-Length: ", "content-length: "}) {
            if (const size_t at = head.find(name); at != std::string::npos)
                length = std::strtoul(head.c_str() + at + std::strlen(name), nullptr, 10);
        }
        while (buffer.size() < header_end + 4 + length) {
            if (!fill())
                return 0;
        }
        // Consumes exactly this answer (headers, the four-byte separator, then the body) and keeps
        // any bytes that follow for the next call.
        buffer.erase(0, header_end + 4 + length);
        // The status code starts after the nine characters of "HTTP/1.1 ".
        return std::atoi(head.c_str() + 9);
    }

    bool fill()
    {
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // recv gives 0 on an orderly close and a negative value on error. Both end the answer as a
        // failure.
        if (n <= 0)
            return false;
        buffer.append(chunk, size_t(n));
        return true;
    }
};

void BM_http_search_p99_vs_title_scan(benchmark::State &state)
{
    // The temporary directory lives until the function returns, so the venue is removed
    // afterwards.
    QTemporaryDir root(bench_base() + QStringLiteral("/ktv-phonesearch-bench-XXXXXX"));
    const QString room_dir = build_room(root.path());
    auto songs = std::make_shared<const ktv::listfile::SongSearch>(ktv::listfile::SongSearch::load(room_dir));
    const std::vector<std::string> titles = read_titles(room_dir);
    const std::vector<QString> queries = typed_queries(*songs);
    // The first four bytes of the middle title, or empty when there are no titles.
    const std::string needle = titles.empty() ? std::string() : titles[titles.size() / 2].substr(0, 4);

    ktv::library::CoreListAccess lists;
    ktv::desk::Room room(lists);
    ktv::desk::WebFront web(room);
    web.set_songs(songs);
    ktv::desk::WebOptions options{QHostAddress::LocalHost, 0, QStringLiteral("127.0.0.1")};
    options.burst = 1 << 30;  // one client asks all the queries
    options.rate_per_second = 1 << 30;
    if (!web.start(options)) {
        std::fprintf(stderr, "phonesearch_bench: the web front cannot listen\n");
        std::exit(1);
    }
    std::vector<std::string> targets;
    // Each target puts the front's token as the first path segment and the percent-encoded query
    // in q. The targets are built once, outside the timed loop.
    for (const QString &q : queries)
        targets.push_back("/" + web.token().toStdString() + "/api/search?q=" + QUrl::toPercentEncoding(q).toStdString());

    clockid_t server_clock;
    // CPU clock of this thread, whose event loop answers the requests. The client thread reads it
    // to charge the server's share of each query.
    pthread_getcpuclockid(pthread_self(), &server_clock);
    std::vector<double> ratios, scans, p99s, medians, wall_ratios, wall_scans, wall_p99s;
    int failures = 0;
    for (auto _ : state) {
        std::vector<double> query_ms, scan_ms, wall_query_ms, wall_scan_ms;
        std::atomic<bool> done = false;
        // The client in its own thread; the web front answers in this one's event loop.
        std::thread client([&] {
            Client c(web.port());
            for (size_t k = 0; k < targets.size(); ++k) {
                // Before every 50th query one baseline scan runs, giving 20 scan samples per 1,000
                // queries, spread over the run.
                if (k % 50 == 0) {
                    const auto s0 = std::chrono::steady_clock::now();
                    const double sc = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
                    benchmark::DoNotOptimize(scan(titles, needle));
                    scan_ms.push_back(cpu_ms(CLOCK_THREAD_CPUTIME_ID) - sc);
                    wall_scan_ms.push_back(ms_since(s0));
                }
                const auto q0 = std::chrono::steady_clock::now();
                // Client and server CPU times are summed before and after the request, and their
                // difference is the query's cost.
                const double qc = cpu_ms(CLOCK_THREAD_CPUTIME_ID) + cpu_ms(server_clock);
                // Written only by the client thread and read after join.
                failures += c.get(targets[k]) != 200;
                query_ms.push_back(cpu_ms(CLOCK_THREAD_CPUTIME_ID) + cpu_ms(server_clock) - qc);
                wall_query_ms.push_back(ms_since(q0));
            }
            done = true;
        });
        // Serves the web front until the client is done. The 50 ms cap on each wait makes the flag
        // be rechecked at least that often even when no events arrive.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        client.join();
        std::sort(query_ms.begin(), query_ms.end());
        // With 1,000 queries the index is 1000 * 99 / 100 = 990, the 991st smallest time.
        const double p99 = query_ms[query_ms.size() * 99 / 100];
        medians.push_back(query_ms[query_ms.size() / 2]);
        const double base = ktv::bench::median(scan_ms);
        p99s.push_back(p99);
        scans.push_back(base);
        // A median scan time of zero records a ratio of 0 rather than dividing by zero.
        ratios.push_back(base > 0 ? p99 / base : 0);
        std::sort(wall_query_ms.begin(), wall_query_ms.end());
        const double wall_p99 = wall_query_ms[wall_query_ms.size() * 99 / 100];
        const double wall_base = ktv::bench::median(wall_scan_ms);
        wall_p99s.push_back(wall_p99);
        wall_scans.push_back(wall_base);
        wall_ratios.push_back(wall_base > 0 ? wall_p99 / wall_base : 0);
    }
    // The median over the iterations of each per-iteration figure is what gets reported.
    ktv::bench::figures()["http_search_p99_vs_title_scan (wall clock)"] = {
        ktv::bench::median(wall_ratios), ktv::bench::median(wall_scans), ktv::bench::median(wall_p99s), 0};
    const double ratio = ktv::bench::median(ratios);
    ktv::bench::figures()["http_search_p99_vs_title_scan"] = {ratio, ktv::bench::median(scans),
                                                              ktv::bench::median(p99s), p99_target};
    state.counters["songs"] = double(songs->song_count());
    state.counters["scan_ms"] = ktv::bench::median(scans);
    state.counters["p99_ms"] = ktv::bench::median(p99s);
    state.counters["ratio"] = ratio;
    state.counters["target"] = p99_target;
    state.counters["failed_requests"] = failures;
    state.counters["median_ms"] = ktv::bench::median(medians);
}
// Five fixed iterations, each asking every query once.
BENCHMARK(BM_http_search_p99_vs_title_scan)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The exit status comes from the summary of the recorded figures.
    return ktv::bench::print_summary();
}
