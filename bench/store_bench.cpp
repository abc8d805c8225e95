// A full walk of the song library through the table store against its floor:
// one SQLite SELECT over every row, each field read into a QString.
//
// The library (300,000 rows unless KTV_BENCH_SONGS says otherwise) is built in
// KTV_BENCH_DIR, else /dev/shm when it exists, else TMPDIR.
#include "store/database.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The eight columns store_walk reads, in the same order as columns 1 to 8 of the floor's SELECT.
const char *const fields[] = {"song_n", "s_name", "s_star", "s_lang", "dest_d", "d_path", "play_channel", "num_word"};

QString bench_base()
{
    const QByteArray env = qgetenv("KTV_BENCH_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return QStringLiteral("/dev/shm");
    return QDir::tempPath();
}

struct Library
{
    // The directory and the database in it are removed when the static Library is destroyed at
    // exit.
    QTemporaryDir root{bench_base() + QStringLiteral("/ktv-store-bench-XXXXXX")};
    QString path = root.filePath(QStringLiteral("song_qv.mdb"));

    Library()
    {
        const char *env = std::getenv("KTV_BENCH_SONGS");
        // An unset or empty KTV_BENCH_SONGS gives 300,000 rows.
        const int songs = env && *env ? std::atoi(env) : 300000;
        QString error;
        auto db = ktv::store::Database::create(path, ktv::store::Schema::SongLibrary, QString(), &error);
        if (!db) {
            std::fprintf(stderr, "store_bench: %s\n", qPrintable(error));
            std::exit(1);
        }
        const QString titles[] = {QStringLiteral("月亮代表我的心"), QStringLiteral("一路上有你"),
                                  QStringLiteral("啊朋友再见"), QStringLiteral("Yesterday once more")};
        auto t = db->open_table(QStringLiteral("song_lib"));
        // Every row is added inside one transaction, committed after the last.
        db->begin();
        for (int i = 0; i < songs; ++i) {
            t->add_new();
            // Song numbers are left-padded with zeros to five digits: i = 0 gives 1, stored as
            // "00001". Longer numbers are kept whole.
            t->set_field(QStringLiteral("song_n"), QString::number(qint64(i) * 7919 % songs + 1).rightJustified(5, u'0'));
            // Titles cycle through four bases, each followed by i % 997. Singers cycle through
            // 3,000 names, and num_word runs from 1 to 16.
            t->set_field(QStringLiteral("s_name"), titles[i % 4] + QString::number(i % 997));
            t->set_field(QStringLiteral("s_star"), QStringLiteral("歌手%1").arg(i % 3000));
            t->set_field(QStringLiteral("s_lang"), QStringLiteral("国语"));
            t->set_field(QStringLiteral("dest_d"), QStringLiteral("E:"));
            t->set_field(QStringLiteral("d_path"), QStringLiteral("\\song\\%1.mpg").arg(i));
            t->set_field(QStringLiteral("play_channel"), QStringLiteral("1"));
            t->set_field(QStringLiteral("num_word"), i % 16 + 1);
            t->update();
        }
        db->commit();
    }
};

Library &library()
{
    // The library is built once, on the first benchmark that asks for it.
    static Library l;
    return l;
}

void floor_run(const QString &path)
{
    sqlite3 *db = nullptr;
    // Opened read-only, with a single prepared statement stepped over every row.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, song_n, s_name, s_star, s_lang, dest_d, d_path, play_channel, num_word FROM song_lib",
                       -1, &stmt, nullptr);
    qsizetype chars = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Column 0 is rowid and is skipped. Each of the eight fields is decoded from UTF-8 into a
        // QString, and the total length is kept alive through DoNotOptimize.
        for (int c = 1; c < 9; ++c) {
            const QString s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                                sqlite3_column_bytes(stmt, c));
            chars += s.size();
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    benchmark::DoNotOptimize(chars);
}

void store_walk(const QString &path, const QString &index)
{
    ktv::store::OpenOptions options;
    // The quick check is turned off so the walk's time excludes it. BM_QuickCheckAtOpen measures
    // that check separately.
    options.quick_check = false;
    auto db = ktv::store::Database::open(path, options);
    auto t = db->open_table(QStringLiteral("song_lib"));
    // The index chosen decides the order of the walk: song_num or s_name.
    t->set_index(index);
    QStringList names;
    for (const char *f : fields)
        names << QLatin1String(f);
    qsizetype chars = 0;
    // Reads each row's eight fields by name through the table cursor until eof.
    for (t->move_first(); !t->eof(); t->move_next()) {
        for (const QString &f : std::as_const(names))
            chars += t->field(f).toString().size();
    }
    benchmark::DoNotOptimize(chars);
}

void BM_WalkBySongNumber(benchmark::State &state)
{
    const QString path = library().path;
    ktv::bench::compare(state, "store walk song_num / SELECT", 4.5, [&] { floor_run(path); },
                        [&] { store_walk(path, QStringLiteral("song_num")); });
}

void BM_WalkByTitle(benchmark::State &state)
{
    const QString path = library().path;
    ktv::bench::compare(state, "store walk s_name (GBK order) / SELECT", 5.5, [&] { floor_run(path); },
                        [&] { store_walk(path, QStringLiteral("s_name")); });
}

void BM_QuickCheckAtOpen(benchmark::State &state)
{
    const QString path = library().path;
    // Opens with default OpenOptions, unlike store_walk, and passes 0 where the walks pass a
    // figure.
    ktv::bench::compare(state, "open with quick check / SELECT", 0, [&] { floor_run(path); }, [&] {
        auto db = ktv::store::Database::open(path, ktv::store::OpenOptions());
        benchmark::DoNotOptimize(db.get());
    });
}

}  // namespace

// Five fixed iterations per benchmark, reported in milliseconds.
BENCHMARK(BM_WalkBySongNumber)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WalkByTitle)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QuickCheckAtOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

KTV_BENCH_MAIN()
