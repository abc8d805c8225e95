#pragma once

// What the generator's files share: the rows of the song library in memory
// (read by generatorrows.cpp, written out by generatorfiles.cpp, used by the
// steps in generator.cpp).

#include "library/generator.h"
#include "listfile/listrecord.h"
#include "store/database.h"
#include "store/schema.h"
#include "text/gbk.h"

#include <QString>

#include <sys/mman.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ktv::library {

constexpr int max_word_count = 16;
constexpr int disk_count = 20;

/**
 * Allocator for the large in-memory tables of a run (rows, text arena):
 * big blocks come straight from mmap with transparent huge pages requested,
 * which saves most of the page faults of filling some 50 MB once.
 */
template <class T>
struct HugePageAllocator
{
    using value_type = T;
    static constexpr size_t threshold = size_t(4) << 20;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U> &) noexcept
    {
    }

    T *allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < threshold)
            return std::allocator<T>().allocate(n);
        void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE);  // a hint: ignored where huge pages are off
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < threshold)
            std::allocator<T>().deallocate(p, n);
        else
            ::munmap(p, bytes);
    }
    template <class U>
    bool operator==(const HugePageAllocator<U> &) const noexcept
    {
        return true;
    }
};

using Arena = std::basic_string<char, std::char_traits<char>, HugePageAllocator<char>>;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

/** Appends \a value made fit for a quoted field (see list_field()): trimmed, then mended. */
template <class String>
void append_field(String &out, std::string_view value)
{
    while (!value.empty() && (is_blank(value.front()) || value.front() == '\r' || value.front() == '\n'))
        value.remove_prefix(1);
    while (!value.empty() && (is_blank(value.back()) || value.back() == '\r' || value.back() == '\n'))
        value.remove_suffix(1);
    listfile::append_field_bytes(out, value, listfile::UnfitBytes::Mend);
}

/**
 * Sort key of the "song_num" order: the value the table store orders that
 * index by, mapped onto unsigned integers that compare like the doubles.
 */
inline quint64 code_order_key(std::string_view v)
{
    double value = store::leading_number(v);
    if (value == 0)
        value = 0;  // "-0" orders as 0
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
}

enum Lang : quint8 { NoLang, Guo, Yue, Min, Tai, Eng, Jpn, Film, OtherLang };

/** The language of a trimmed "s_lang" value (UTF-8, as the database holds it). */
inline Lang lang_of(std::string_view trimmed_utf8)
{
    if (trimmed_utf8.empty())
        return NoLang;
    static const std::pair<std::string_view, Lang> names[] = {
        {"\xE5\x9B\xBD", Guo}, {"\xE7\xB2\xA4", Yue}, {"\xE9\x97\xBD", Min}, {"\xE5\x8F\xB0", Tai},
        {"\xE8\x8B\xB1", Eng}, {"\xE6\x97\xA5", Jpn}, {"\xE5\xBD\xB1", Film},
    };  // 国 粤 闽 台 英 日 影
    for (const auto &[name, lang] : names) {
        if (trimmed_utf8 == name)
            return lang;
    }
    return OtherLang;
}

/**
 * Whether the GBK form \a gbk of the text \a utf8 lost characters: it holds
 * a '?' that the text does not (no GBK character has '?' as a byte).
 */
inline bool lost_characters(std::string_view utf8, std::string_view gbk)
{
    if (std::memchr(gbk.data(), '?', gbk.size()) == nullptr)
        return false;
    return std::count(gbk.begin(), gbk.end(), '?') != std::count(utf8.begin(), utf8.end(), '?');
}

inline QString gbk_text(std::string_view v) { return gbk::to_unicode(QByteArrayView(v.data(), qsizetype(v.size()))); }

/** The rows of song_lib in memory: GBK bytes in one arena, one compact entry per row. */
struct Generator::Library
{
    struct Row
    {
        quint64 name_key = 0;   ///< first 8 bytes of the untrimmed title, big-endian, for the "s_name" order
        quint64 code_key = 0;   ///< numeric value of song_n, for the "song_num" order
        qint64 rowid = 0;
        quint32 record = 0;     ///< offset of the finished list record (CR LF included)
        quint32 record_len = 0;
        quint32 code = 0;       ///< offset of the field text of the code (for progress texts)
        quint32 code_len = 0;
        quint32 name = 0;       ///< offset of the untrimmed title
        quint32 name_len = 0;
        quint32 star = 0;       ///< offset of the trimmed singer name
        quint32 star_len = 0;
        qint32 old_num_word = -1;  ///< -1: NULL; -2: not a plain integer
        qint32 new_num_word = -1;  ///< -1: no value
        Lang lang = NoLang;
        quint8 words = 0;       ///< characters of the trimmed title, capped at 255
    };

    QString path;
    /** Songs of each disk number 1..20, counted as the rows are read. */
    std::array<int, disk_count> songs_on_disk{};
    /** Warnings for the songs left out of every list (title or path without a GBK form). */
    QStringList skipped;
    int skipped_count = 0;
    Arena arena;
    std::vector<Row, HugePageAllocator<Row>> rows;
    std::vector<quint32> by_code;
    std::vector<quint32> by_name;

    std::string_view bytes(quint32 off, quint32 len) const { return std::string_view(arena).substr(off, len); }
    std::string_view record(const Row &r) const { return bytes(r.record, r.record_len); }
    static bool passes_film_test(const Row &r) { return r.lang != NoLang && r.lang != Film; }

    /**
     * Writes the records of \a list (row indexes, in that order) as the whole
     * file \a path. The records go straight from the arena to the file in
     * gathered writes, without being copied into a buffer first.
     *
     * A file that already holds exactly these bytes is left untouched (the
     * usual case when lists are made again after a small library update).
     * A file whose bytes change is written over from its start and cut to its
     * new length, never truncated to nothing first: ext4 flushes a file cut to
     * nothing when it is closed, and deleting a file costs a disk wait too.
     */
    bool write_list(const QString &path, const quint32 *list, size_t n, QString *error) const;

    /** Whether the file open as \a fd holds exactly the records of \a list, in order. */
    bool holds_records(int fd, const quint32 *list, size_t n) const;

    /** writev() until all \a bytes of \a iov are written. */
    static bool write_gathered(int fd, iovec *iov, size_t count, size_t bytes);
};

}  // namespace ktv::library
