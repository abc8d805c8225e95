// Inputs the fuzz targets (fuzz/) found faults with, kept so the faults stay mended.

#include "listfile/listrecord.h"

#include <gtest/gtest.h>

using namespace ktv::listfile;

namespace {

qint64 fields_read(QByteArrayView data)
{
    FieldReader reader(data);
    QByteArrayView field;
    qint64 n = 0;
    while (reader.next(field))
        ++n;
    return n;
}

qint64 records_read(QByteArrayView data, int per_record)
{
    FieldReader reader(data);
    std::vector<QByteArrayView> fields(static_cast<size_t>(per_record), QByteArrayView());
    qint64 n = 0;
    while (reader.next_record(fields.data(), per_record))
        ++n;
    return n;
}

}  // namespace

// The quick count of the generator's form took a last line cut short after a comma
// for whole: "1", counted one field where the reader reads two, and a list ending
// "1","2","3", counted no record where the reader reads one.
TEST(FuzzRegression, TheQuickCountAgreesWithTheReader)
{
    const QByteArray cases[] = {
        QByteArray("\"1\","),
        QByteArray("\"1\",\"2\",\"3\","),
        QByteArray("\"1\",\"G:\\\\a.mpg\",\"t\",\"1\"\r\n\"2\",\"G:\\\\b.mpg\",\"u\","),
        QByteArray("\"1\",\"2\"\r\n"),
        QByteArray("  ,,,\xff\xff  ,,,,,,,,,,,,,,\xff\xff\0,,,,", 30),
    };
    for (const QByteArray &data : cases) {
        SCOPED_TRACE(data.toStdString());
        const std::optional<qint64> strict = strict_form_fields(data);
        if (strict) {
            EXPECT_EQ(*strict, fields_read(data));
        }
        for (const int n : {1, register_fields, list_fields})
            EXPECT_EQ(count_records(data, n), records_read(data, n)) << n << " fields a record";
    }
    EXPECT_EQ(count_records(QByteArray("\"1\",\"2\",\"3\","), list_fields), 1);
}
