// The list-file layer against plain file reads of the same files.
#include "ratio.h"

#include "listfile/listrecord.h"
#include "listfile/songlookup.h"
#include "text/gbk.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Record count of the generated list; BM_ReadListFile checks its newlines and records against it,
// and it is the last code looked up.
constexpr int song_count = 300000;

/** A deterministic song list of \a count records in code order. */
QByteArray make_song_list(int count)
{
    // GBK-encoded once per call, so the record loop only appends bytes.
    static const char16_t *const words[] = {u"月亮", u"代表", u"我的", u"心", u"朋友", u"再见", u"你好", u"爱",
                                            u"海阔天空", u"光辉岁月", u"甜蜜蜜", u"小城故事", u"Love", u"Song"};
    constexpr int word_count = int(sizeof words / sizeof *words);
    QByteArray gbk_words[word_count];
    for (int i = 0; i < word_count; ++i)
        gbk_words[i] = ktv::gbk::from_unicode(QStringView(words[i]));
    QByteArray out;
    // At 64 bytes per record, 300000 records reserve 19,200,000 bytes up front.
    out.reserve(qsizetype(count) * 64);
    // Fixed seed: each run writes the same titles.
    quint32 x = 20240601;
    for (int i = 1; i <= count; ++i) {
        QByteArray title;
        // One to three words, from x before this title advances it: (x >> 8) % 3 == 2 gives three.
        const int parts = 1 + int((x >> 8) % 3);
        for (int p = 0; p < parts; ++p) {
            // Linear congruential step; the word index comes from bits 16 and up.
            x = x * 1664525u + 1013904223u;
            title += gbk_words[(x >> 16) % word_count];
        }
        // i = 42 gives "000042": codes rise with i, matching the file's code order, and 300000
        // still fits six digits.
        const QByteArray code = QByteArray::number(i).rightJustified(6, '0');
        // Folders cycle 1 to 20 (i = 42 gives "E:\song3\000042.mpg"); the last field is "1" for
        // each seventh record, "5" otherwise.
        ktv::listfile::append_record(out, {code, "E:\\song" + QByteArray::number(i % 20 + 1) + "\\" + code + ".mpg",
                                           title, (i % 7 == 0) ? "1" : "5"});
    }
    return out;
}

struct SongFiles
{
    QTemporaryDir dir;
    QString list;
    // The Young case rewrites this copy, so list keeps the change time it got here.
    QString young_list;
    std::chrono::steady_clock::time_point written;
    SongFiles()
    {
        const QByteArray content = make_song_list(song_count);
        list = dir.filePath(QStringLiteral("num_of_song.txt"));
        young_list = dir.filePath(QStringLiteral("young.txt"));
        for (const QString &path : {list, young_list}) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(content);
        }
        written = std::chrono::steady_clock::now();
        qputenv("KTV_PROGRAM_DIR", QFile::encodeName(dir.path()));
    }

    /** A venue's list file was generated long before the console looks songs up. */
    void let_settle()
    {
        // Blocks until 3.2 s after the writes; once that has passed, calls return at once.
        std::this_thread::sleep_until(written + std::chrono::milliseconds(3200));
    }
};

SongFiles &files()
{
    // Built on first use, so the list is generated once per process.
    static SongFiles f;
    return f;
}

/** Baseline: one sequential read of the whole file into memory. */
qint64 plain_read(const QString &path, bool count_lines)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    // One byte over fstat's size: once the file is in, the loop asks for that byte, read returns 0
    // and the loop ends.
    std::unique_ptr<char[]> buf(new char[size_t(st.st_size) + 1]);
    size_t used = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.get() + used, size_t(st.st_size) + 1 - used);
        if (n <= 0)
            break;
        used += size_t(n);
    }
    ::close(fd);
    qint64 result = qint64(used);
    // Returns the count of '\n' bytes instead of the byte count, so a last line without one is not
    // counted.
    if (count_lines) {
        result = 0;
        const char *p = buf.get();
        const char *const end = p + used;
        while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
            ++result;
            ++p;
        }
    }
    benchmark::DoNotOptimize(buf.get());
    return result;
}

void BM_ReadListFile(benchmark::State &state)
{
    const QString path = files().list;
    qint64 lines = 0, records = 0;
    // Every field of every record goes through the tolerant reader (not the
    // quick count, which only counts files of the generator's own form).
    ktv::bench::compare(state, "read 300000-record list file / count its newlines", 3.0,
                        [&] { lines = plain_read(path, true); },
                        [&] {
                            // Constructed inside the timed lambda, so loading the file is part of
                            // each subject time.
                            const ktv::listfile::ListData data(path);
                            ktv::listfile::FieldReader reader = data.reader();
                            QByteArrayView fields[ktv::listfile::list_fields];
                            records = 0;
                            while (reader.next_record(fields, ktv::listfile::list_fields))
                                ++records;
                            benchmark::DoNotOptimize(fields);
                        });
    if (lines != song_count || records != song_count)
        state.SkipWithError("record count differs");
}
BENCHMARK(BM_ReadListFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Settled: index written after the file aged; Young: index written right after the file changed;
// None: find_song with index_min_bytes -1.
enum class Index { Settled, Young, None };

void lookup(benchmark::State &state, int code, const char *name, double target, Index index)
{
    QString path = files().list;
    ktv::listfile::LookupOptions options;
    switch (index) {
    case Index::Settled:
        files().let_settle();
        ktv::listfile::write_index(path);  // the first lookup writes it; time the ones after
        break;
    case Index::Young: {
        // Indexed right after it was written: the index checks the whole content.
        path = files().young_list;
        // Same bytes written back: content unchanged, last change now.
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        const QByteArray content = f.readAll();
        f.seek(0);
        f.write(content);
        f.close();
        ktv::listfile::write_index(path);
        break;
    }
    case Index::None:
        options.index_min_bytes = -1;
        break;
    }
    // Starts at -1 so a lookup that never ran reads as not found.
    int rc = -1;
    ktv::bench::compare(state, name, target, [&] { plain_read(path, false); },
                        [&] {
                            // lookup_song_request gives 0 when found; find_song's result maps to
                            // the same 0 / 1, so one check covers all cases.
                            if (index == Index::Settled)
                                rc = ktv::listfile::lookup_song_request(path, code);
                            else
                                rc = ktv::listfile::find_song(path, code, options) ? 0 : 1;
                        });
    if (rc != 0)
        state.SkipWithError("song not found");
}

void BM_LookupFirst(benchmark::State &state)
{
    lookup(state, 1, "lookup first code of 300000 / one read of the file", 2.0, Index::Settled);
}
void BM_LookupLast(benchmark::State &state)
{
    lookup(state, song_count, "lookup last code of 300000 / one read of the file", 2.0, Index::Settled);
}
void BM_LookupLastYoungIndex(benchmark::State &state)
{
    // Target 0: printed for information, never counted as missed.
    lookup(state, song_count, "lookup last code, index younger than its file's last change / one read", 0,
           Index::Young);
}
void BM_LookupLastWithoutIndex(benchmark::State &state)
{
    lookup(state, song_count, "lookup last code by plain scan / one read of the file", 0, Index::None);
}
BENCHMARK(BM_LookupFirst)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LookupLast)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LookupLastYoungIndex)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LookupLastWithoutIndex)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

KTV_BENCH_MAIN()
