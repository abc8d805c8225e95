// The call-entry decoder of the bar's detail panel, on any entry text.

#include "common.h"

#include "text/gbk.h"
#include "wire/message.h"

#include <cstddef>
#include <cstdint>

using namespace ktv::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Each input is decoded twice, as UTF-8 (bad bytes become replacement characters) and as GBK,
    // so the decoder sees both kinds of text.
    for (const QString &entry : {QString::fromUtf8(bytes), ktv::gbk::to_unicode(bytes)}) {
        const CallEntry e = decode_entry(entry);
        // Every field is a piece of the entry.
        for (const QString *field : {&e.slot, &e.room, &e.item, &e.quantity})
            FUZZ_CHECK(field->isEmpty() || entry.contains(*field));
        // The category must come out already trimmed and upper-cased.
        FUZZ_CHECK(e.category == e.category.trimmed().toUpper());
        for (const QString *field : {&e.slot, &e.room, &e.item, &e.quantity}) {
            // Every field, even an empty or non-numeric one, must give a value from 0 to
            // 999999999.
            const qint64 value = numeric_value(*field);
            FUZZ_CHECK(value >= 0 && value <= 999999999);
        }
        const QString table = catalogue_table(e.category);
        // Any category, even an unknown one, must map to one of these four tables.
        FUZZ_CHECK(table == u"wine" || table == u"disc" || table == u"coco" || table == u"cafe");
    }
    return 0;
}
