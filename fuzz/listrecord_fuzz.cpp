// The list-record reader shared by the song lists, the singer register and the queue file.

#include "common.h"

#include "listfile/listrecord.h"

#include <cstddef>
#include <cstdint>

using namespace ktv::listfile;

namespace {

QByteArray representable(QByteArrayView field)
{
    QByteArray out;
    for (const char c : field) {
        if (c != '"' && c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // Field by field: every field lies inside the data, and the reader always moves on
    // (only the empty field after a comma at the very end is read at the end itself).
    qint64 fields = 0;
    FieldReader reader(bytes);
    QByteArrayView field;
    qsizetype last = -1;
    while (reader.next(field)) {
        FUZZ_CHECK(reader.position() > last || reader.position() == bytes.size());
        last = reader.position();
        FUZZ_CHECK(field.isEmpty() || (field.data() >= bytes.data() && field.data() + field.size() <= bytes.data() + bytes.size()));
        FUZZ_CHECK(fields++ <= bytes.size());
        const std::optional<std::int64_t> number = parse_number(field);
        if (number)
            FUZZ_CHECK(decimal_prefix(field) == *number);
    }
    // The quick count of the generator's own form agrees with the reader.
    if (const std::optional<qint64> strict = strict_form_fields(bytes))
        FUZZ_CHECK(*strict == fields);

    // Records: the count agrees with the reader, and every record written back reads back.
    for (const int n : {register_fields, list_fields}) {
        FieldReader records(bytes);
        QByteArrayView views[list_fields];
        qint64 count = 0;
        QByteArray written;
        QList<QList<QByteArray>> expected;
        while (records.next_record(views, n)) {
            ++count;
            QList<QByteArray> record;
            for (int k = 0; k < n; ++k)
                record.append(representable(views[k]));
            append_record(written, record);
            expected.append(record);
        }
        FUZZ_CHECK(count == count_records(bytes, n));
        FieldReader again(written);
        for (const QList<QByteArray> &record : expected) {
            FUZZ_CHECK(again.next_record(views, n));
            for (int k = 0; k < n; ++k)
                FUZZ_CHECK(views[k] == record[k]);
        }
        FUZZ_CHECK(!again.next_record(views, n));
    }
    return 0;
}
