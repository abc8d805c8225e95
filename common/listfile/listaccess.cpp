#include "listfile/listaccess.h"

#include "listfile/listrecord.h"

#include <vector>

namespace ktv::listfile {

QList<ListRecordFields> parse_record_fields(QByteArrayView all, int fields)
{
    QList<ListRecordFields> records;
    if (fields <= 0)
        return records;
    FieldReader reader(all);
    std::vector<QByteArrayView> views(static_cast<size_t>(fields));
    while (reader.next_record(views.data(), fields)) {
        ListRecordFields record;
        record.reserve(fields);
        for (const QByteArrayView &v : views) {
            // A field that stood in quotes starts right after its quote; a bare field
            // that is wholly a number is written back bare, anything else quoted.
            const bool stood_quoted = v.data() && v.data() > all.data() && v.data()[-1] == '"';
            const bool bare_number = !stood_quoted && parse_number(v).has_value();
            record.append(ListField{v.toByteArray(), !bare_number});
        }
        records.append(record);
    }
    return records;
}

}  // namespace ktv::listfile
