// The player's removal of the song it played from the queue file: from a queue of
// 100,000 requests against a queue of 100, each time the top record (the song just
// played) with a request appended afterwards, so both queues keep their length.
#include "ratio.h"

#include "listfile/listrecord.h"
#include "listfile/songqueue.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray file_of(qint64 i)
{
    return "G:\\songs\\" + QByteArray::number(i) + ".dat";
}

QByteArray record(qint64 i)
{
    return ktv::listfile::format_record({QByteArrayView(file_of(i)), QByteArrayView("5"),
                                         QByteArrayView("Title " + QByteArray::number(i))});
}

/** A queue file of \a length requests; each step removes the top one and appends the next. */
struct Queue
{
    QTemporaryDir dir;
    ktv::listfile::SongQueue queue{dir.filePath(QStringLiteral("qv_array.qv"))};
    qint64 top = 0;
    qint64 next = 0;

    explicit Queue(qint64 length)
    {
        QByteArray all;
        for (next = 0; next < length; ++next)
            all += record(next);
        QFile f(queue.path());
        if (!f.open(QIODevice::WriteOnly) || f.write(all) != all.size())
            std::abort();
    }

    void step()
    {
        if (queue.remove(file_of(top++)).result != ktv::listfile::QueueResult::Done
            || queue.append(record(next++)).result != ktv::listfile::QueueResult::Done)
            std::abort();
    }
};

void QueueRemoval(benchmark::State &state)
{
    Queue short_queue(100);
    Queue long_queue(100000);
    ktv::bench::compare(state, "queue removal: one of 100,000 vs one of 100", 2.0, [&] { short_queue.step(); },
                        [&] { long_queue.step(); });
}
BENCHMARK(QueueRemoval)->Iterations(400)->Unit(benchmark::kMillisecond);

void QueueTopAfterRemovals(benchmark::State &state)
{
    // What the player reads next: the top record of the long queue after its removals.
    Queue short_queue(100);
    Queue long_queue(100000);
    for (int i = 0; i < 2000; ++i)
        long_queue.step();
    ktv::bench::compare(state, "queue top: of 100,000 after 2,000 removals vs of 100", 2.0,
                        [&] {
                            std::optional<ktv::listfile::QueueRecord> r;
                            short_queue.queue.record_at(0, &r);
                        },
                        [&] {
                            std::optional<ktv::listfile::QueueRecord> r;
                            long_queue.queue.record_at(0, &r);
                        });
}
BENCHMARK(QueueTopAfterRemovals)->Iterations(400)->Unit(benchmark::kMillisecond);

}  // namespace

KTV_BENCH_MAIN()
