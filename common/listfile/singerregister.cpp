/*
 * Reads the singer register, three fields a record, through FieldReader, and answers
 * number-to-name questions two ways. SingerNames builds a map from one read, while singer_name_in
 * and star_name_of rescan the file on every call. Both read the number by decimal_prefix, and the
 * first record of a number wins.
 */
#include "listfile/singerregister.h"

#include "listfile/listrecord.h"
#include "platform/paths.h"

namespace ktv::listfile {

std::vector<SingerEntry> read_singer_register(const QString &native_file)
{
    std::vector<SingerEntry> entries;
    const ListData data(native_file);
    FieldReader reader = data.reader();
    QByteArrayView f[register_fields];
    while (reader.next_record(f, register_fields))
        entries.push_back(SingerEntry{decimal_prefix(f[0]), f[1].toByteArray(), f[2].toByteArray()});
    return entries;
}

SingerNames::SingerNames(const std::vector<SingerEntry> &entries)
{
    m_names.reserve(qsizetype(entries.size()));
    for (const SingerEntry &e : entries)
        if (!m_names.contains(e.number))
            m_names.insert(e.number, e.name);
}

SingerNames SingerNames::load(const QString &native_file)
{
    return SingerNames(read_singer_register(native_file));
}

QByteArray singer_name_in(const QString &native_file, std::int64_t number)
{
    const ListData data(native_file);
    FieldReader reader = data.reader();
    QByteArrayView f[register_fields];
    while (reader.next_record(f, register_fields)) {
        if (decimal_prefix(f[0]) == number)
            return f[2].toByteArray();
    }
    return QByteArray();
}

QByteArray star_name_of(std::int64_t n)
{
    return singer_name_in(platform::program_path(u"\\sys\\allstar.txt"), n);
}

}  // namespace ktv::listfile
