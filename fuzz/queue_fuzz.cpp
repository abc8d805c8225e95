// The request queue file: the console's reading and rewrite, and the player's reading
// of its top and removal of what it played.

#include "common.h"

#include "library/corelistaccess.h"
#include "queuefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using ktv::library::CoreListAccess;
using ktv::listfile::ListRecordFields;

namespace {

QString queue_file()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ktv-fuzz-queue-XXXXXX"));
    return dir.filePath(QStringLiteral("qv_array.qv"));
}

/** The player's removal of the top record leaves the next one on top. */
void player_side(const QByteArray &bytes)
{
    const QString path = queue_file();
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(bytes) == bytes.size());
    }
    const std::optional<ktv::player::QueueRecord> top = ktv::player::read_queue_record(path, 0);
    if (!top)
        return;
    const std::optional<ktv::player::QueueRecord> second = ktv::player::read_queue_record(path, 1);
    QString error;
    FUZZ_CHECK(ktv::player::remove_queue_record(path, top->file, &error));
    const std::optional<ktv::player::QueueRecord> now = ktv::player::read_queue_record(path, 0);
    FUZZ_CHECK(now.has_value() == second.has_value());
    if (now) {
        FUZZ_CHECK(now->file == second->file);
        FUZZ_CHECK(now->channel == second->channel);
        FUZZ_CHECK(now->title == second->title);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CoreListAccess access;
    QList<ListRecordFields> records;
    access.parse_records(bytes, 3, &records);
    for (const ListRecordFields &r : records)
        FUZZ_CHECK(r.size() == 3);

    // A queue rewritten from what was read reads back as the same queue, and a
    // second rewrite gives the same bytes.
    QByteArray once;
    for (const ListRecordFields &r : records)
        once += access.format_record(r);
    QList<ListRecordFields> again;
    access.parse_records(once, 3, &again);
    FUZZ_CHECK(again.size() == records.size());
    QByteArray twice;
    for (const ListRecordFields &r : again)
        twice += access.format_record(r);
    FUZZ_CHECK(twice == once);

    player_side(bytes.toByteArray());
    return 0;
}
