// The console's reading of its request queue file, and its rewrite.

#include "common.h"

#include "corelistaccess.h"

#include <cstddef>
#include <cstdint>

using ktv::desk::CoreListAccess;
using ktv::desk::ListRecordFields;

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
    return 0;
}
