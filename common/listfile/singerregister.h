#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

/**
 * The singer register "\sys\allstar.txt": one record per singer with the
 * singer number, the base name of the singer's list file and the name, in
 * list-record form. The number is read the way a decimal-prefix parse reads
 * it (leading blanks skipped, trailing non-digits ignored).
 */
namespace ktv::listfile {

struct SingerEntry
{
    std::int64_t number = 0;
    QByteArray base_name;  ///< "star" + number, the list file without ".txt"
    QByteArray name;       ///< GBK bytes
};

/** Every complete record of a register file, in file order; empty when it cannot be read. */
std::vector<SingerEntry> read_singer_register(const QString &native_file);

/**
 * Number-to-name map built from one read of the register; the first record
 * of a number wins, as it does for the lookup that reads from the top.
 */
class SingerNames
{
public:
    SingerNames() = default;
    explicit SingerNames(const std::vector<SingerEntry> &entries);
    /** Reads the register file once. */
    static SingerNames load(const QString &native_file);

    /** The name of singer \a number, or "" when the register has none. */
    QByteArray name_of(std::int64_t number) const { return m_names.value(number); }
    bool contains(std::int64_t number) const { return m_names.contains(number); }
    qsizetype size() const { return m_names.size(); }

private:
    QHash<std::int64_t, QByteArray> m_names;
};

/** Name of the first record of the register file \a native_file whose number is \a number; "" when none. */
QByteArray singer_name_in(const QString &native_file, std::int64_t number);

/**
 * The singer-name lookup: reads program folder + "\sys\allstar.txt" from the
 * top and returns the name of the first record whose number is \a n; "" when
 * none matches or the file cannot be read.
 */
QByteArray star_name_of(std::int64_t n);

}  // namespace ktv::listfile
