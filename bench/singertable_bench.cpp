// The singer-table rebuild against a plain listing of the singer files plus
// one read of the singer register.
#include "ratio.h"

#include "library/singertable.h"
#include "listfile/listrecord.h"
#include "store/database.h"
#include "text/gbk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Number of singers written to the register and of singer files, and the row count the rebuild
// must produce.
constexpr int singer_count = 30000;

struct Venue
{
    QTemporaryDir dir;
    QString out, register_path, database;

    Venue()
    {
        // Singer files go in out, the register in sys/allstar.txt, and the table in
        // star_pynew.mdb.
        out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        QDir().mkpath(dir.filePath(QStringLiteral("sys")));
        register_path = dir.filePath(QStringLiteral("sys/allstar.txt"));
        database = dir.filePath(QStringLiteral("star_pynew.mdb"));

        // Deterministic names: two-character surname plus a counter, all distinct.
        const QByteArray surnames[] = {ktv::gbk::from_unicode(u"刘"), ktv::gbk::from_unicode(u"张"),
                                       ktv::gbk::from_unicode(u"王"), ktv::gbk::from_unicode(u"陈")};
        QByteArray reg;
        const QByteArray song = ktv::listfile::format_record({"1", "E:\\song1\\000001.mpg", "t", "5"});
        for (int i = 1; i <= singer_count; ++i) {
            const QByteArray n = QByteArray::number(i);
            // Register record per singer: number, file stem and name. Singer 5 is "5", "star5" and
            // surname 5 % 4 = 1 followed by "5".
            ktv::listfile::append_record(reg, {n, "star" + n, surnames[i % 4] + n});
            QFile f(out + QStringLiteral("/star%1.txt").arg(i));
            f.open(QIODevice::WriteOnly);
            // Each singer file star<i>.txt holds the same one-song record.
            f.write(song);
        }
        QFile r(register_path);
        r.open(QIODevice::WriteOnly);
        r.write(reg);
        r.close();
        // An empty database with the singer-table schema, which the rebuild fills.
        ktv::store::Database::create(database, ktv::store::Schema::SingerTable, QString());
    }
};

Venue &venue()
{
    // Built on first use only, then shared by every run of the benchmark.
    static Venue v;
    return v;
}

/** Baseline: every entry of the folder with its length, and the register read whole. */
qint64 plain_listing_and_register(const Venue &v)
{
    qint64 total = 0;
    const QByteArray dir_name = QFile::encodeName(v.out);
    DIR *dir = ::opendir(dir_name.constData());
    const int dfd = ::dirfd(dir);
    // Counts every entry readdir returns, "." and ".." included, adding the size of each one
    // fstatat can stat.
    while (const dirent *e = ::readdir(dir)) {
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, 0) == 0)
            total += st.st_size;
    }
    ::closedir(dir);
    const std::optional<QByteArray> reg = ktv::listfile::read_whole_file(v.register_path);
    return total + (reg ? reg->size() : 0);
}

void BM_RebuildSingerTable(benchmark::State &state)
{
    Venue &v = venue();
    int rows = 0;
    ktv::bench::compare(state, "rebuild singer table, 30000 singer files / list folder + read register", 3.0,
                        [&] { benchmark::DoNotOptimize(plain_listing_and_register(v)); },
                        [&] {
                            rows = ktv::library::rebuild_singer_table(v.database, v.out, QStringLiteral("star*.txt"),
                                                                      v.register_path)
                                       .rows;
                        });
    // Any row count other than 30,000 marks the run as failed.
    if (rows != singer_count)
        state.SkipWithError("wrong number of rows");
}
BENCHMARK(BM_RebuildSingerTable)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

KTV_BENCH_MAIN()
