#include "listfile/songlookup.h"

#include "listfile/listrecord.h"
#include "platform/paths.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace ktv::listfile {
namespace {

constexpr char index_magic[8] = {'K', 'T', 'V', 'L', 'I', 'D', 'X', '1'};

struct IndexHeader
{
    char magic[8];
    qint64 file_size;
    qint64 mtime_ns;
    quint64 inode;
    quint64 content_hash;
    quint64 entry_count;
    quint64 header_check;  ///< hash of the fields above
};
static_assert(sizeof(IndexHeader) == 56);

/** First record with a code: byte where field 1 starts, shifted left once, plus the line-start flag. */
struct IndexEntry
{
    qint64 code;
    quint64 where;
};
static_assert(sizeof(IndexEntry) == 16);

constexpr quint64 p1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 p2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 p3 = 0x165667B19E3779F9ULL;
constexpr quint64 p4 = 0x85EBCA77C2B2AE63ULL;
constexpr quint64 p5 = 0x27D4EB2F165667C5ULL;

inline quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
inline quint64 round_of(quint64 acc, quint64 input)
{
    acc += input * p2;
    acc = rotl(acc, 31);
    return acc * p1;
}
inline quint64 read64(const char *p)
{
    quint64 v;
    std::memcpy(&v, p, 8);
    return v;
}

quint64 header_check_of(const IndexHeader &h)
{
    return content_hash(QByteArrayView(reinterpret_cast<const char *>(&h), offsetof(IndexHeader, header_check)));
}

std::optional<std::int64_t> code_of(QByteArrayView field) { return parse_number(field); }

ListRecord to_record(const QByteArrayView *f)
{
    return ListRecord{f[0].toByteArray(), f[1].toByteArray(), f[2].toByteArray(), f[3].toByteArray()};
}

/** Reads exactly \a len bytes at \a offset. */
bool pread_all(int fd, void *buf, size_t len, off_t offset)
{
    char *p = static_cast<char *>(buf);
    while (len > 0) {
        const ssize_t n = ::pread(fd, p, len, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= size_t(n);
        offset += n;
    }
    return true;
}

enum class IndexAnswer { Unusable, Found, NotFound };

/**
 * Answers from the index when it belongs to exactly this content. A positive
 * answer is checked against the record itself; a negative one against the
 * order of its neighbours. Anything odd makes the index unusable.
 */
IndexAnswer ask_index(const QString &idx_path, const FileStamp &stamp, QByteArrayView data,
                      std::int64_t code, ListRecord *found)
{
    const QByteArray name = QFile::encodeName(idx_path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return IndexAnswer::Unusable;
    struct Closer { int fd; ~Closer() { ::close(fd); } } closer{fd};

    IndexHeader h {};
    if (!pread_all(fd, &h, sizeof h, 0))
        return IndexAnswer::Unusable;
    if (std::memcmp(h.magic, index_magic, sizeof index_magic) != 0 || h.header_check != header_check_of(h))
        return IndexAnswer::Unusable;
    if (h.file_size != stamp.size || h.mtime_ns != stamp.mtime_ns || h.inode != stamp.inode
        || h.file_size != data.size())
        return IndexAnswer::Unusable;
    const off_t idx_size = ::lseek(fd, 0, SEEK_END);
    if (idx_size < 0 || quint64(idx_size) != sizeof(IndexHeader) + h.entry_count * sizeof(IndexEntry))
        return IndexAnswer::Unusable;
    if (h.content_hash != content_hash(data))
        return IndexAnswer::Unusable;

    auto entry_at = [&](quint64 i, IndexEntry &e) {
        return pread_all(fd, &e, sizeof e, off_t(sizeof(IndexHeader) + i * sizeof(IndexEntry)));
    };
    // First entry whose code is not below the one asked for.
    quint64 lo = 0, hi = h.entry_count;
    IndexEntry e {};
    while (lo < hi) {
        const quint64 mid = lo + (hi - lo) / 2;
        if (!entry_at(mid, e))
            return IndexAnswer::Unusable;
        if (e.code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < h.entry_count) {
        if (!entry_at(lo, e))
            return IndexAnswer::Unusable;
        if (e.code == code) {
            const quint64 pos = e.where >> 1;
            if (pos >= quint64(data.size()))
                return IndexAnswer::Unusable;
            FieldReader reader(data, qsizetype(pos), (e.where & 1) != 0);
            QByteArrayView f[list_fields];
            if (!reader.next_record(f, list_fields) || code_of(f[0]) != code)
                return IndexAnswer::Unusable;
            *found = to_record(f);
            return IndexAnswer::Found;
        }
        if (e.code < code)
            return IndexAnswer::Unusable;
    }
    if (lo > 0) {
        if (!entry_at(lo - 1, e) || e.code >= code)
            return IndexAnswer::Unusable;
    }
    return IndexAnswer::NotFound;
}

/** Every numeric code's first record, sorted by code. */
std::vector<IndexEntry> collect_entries(QByteArrayView data)
{
    std::vector<IndexEntry> entries;
    FieldReader reader(data);
    QByteArrayView f[list_fields];
    for (;;) {
        reader.skip_to_field();
        const quint64 where = (quint64(reader.position()) << 1) | (reader.at_line_start() ? 1 : 0);
        if (!reader.next_record(f, list_fields))
            break;
        if (const std::optional<std::int64_t> c = code_of(f[0]))
            entries.push_back(IndexEntry{*c, where});
    }
    const auto by_code = [](const IndexEntry &a, const IndexEntry &b) { return a.code < b.code; };
    if (!std::is_sorted(entries.begin(), entries.end(), by_code))
        std::stable_sort(entries.begin(), entries.end(), by_code);
    const auto same = [](const IndexEntry &a, const IndexEntry &b) { return a.code == b.code; };
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
    return entries;
}

bool store_index(const QString &idx_path, const FileStamp &stamp, QByteArrayView data,
                 const std::vector<IndexEntry> &entries)
{
    IndexHeader h {};
    std::memcpy(h.magic, index_magic, sizeof index_magic);
    h.file_size = stamp.size;
    h.mtime_ns = stamp.mtime_ns;
    h.inode = stamp.inode;
    h.content_hash = content_hash(data);
    h.entry_count = entries.size();
    h.header_check = header_check_of(h);

    QSaveFile out(idx_path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(reinterpret_cast<const char *>(&h), sizeof h);
    out.write(reinterpret_cast<const char *>(entries.data()), qint64(entries.size() * sizeof(IndexEntry)));
    return out.commit();
}

}  // namespace

quint64 content_hash(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    quint64 h;
    if (bytes.size() >= 32) {
        quint64 v1 = p1 + p2, v2 = p2, v3 = 0, v4 = quint64(0) - p1;
        const char *const limit = end - 32;
        do {
            v1 = round_of(v1, read64(p));
            v2 = round_of(v2, read64(p + 8));
            v3 = round_of(v3, read64(p + 16));
            v4 = round_of(v4, read64(p + 24));
            p += 32;
        } while (p <= limit);
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        for (quint64 v : {v1, v2, v3, v4})
            h = (h ^ round_of(0, v)) * p1 + p4;
    } else {
        h = p5;
    }
    h += quint64(bytes.size());
    for (; p + 8 <= end; p += 8)
        h = rotl(h ^ round_of(0, read64(p)), 27) * p1 + p4;
    for (; p < end; ++p)
        h = rotl(h ^ (quint64(uchar(*p)) * p5), 11) * p1;
    h ^= h >> 33;
    h *= p2;
    h ^= h >> 29;
    h *= p3;
    h ^= h >> 32;
    return h;
}

QString index_path_for(const QString &native_list_file)
{
    return native_list_file + QStringLiteral(".idx");
}

std::optional<ListRecord> find_song(const QString &list_file, std::int64_t code,
                                    const LookupOptions &options, LookupTrace *trace)
{
    const QString path = platform::native_path(list_file);
    FileStamp stamp;
    const std::optional<QByteArray> data = read_whole_file(path, &stamp);
    if (!data)
        return std::nullopt;
    const bool indexed = options.index_min_bytes >= 0 && data->size() >= options.index_min_bytes;
    const QString idx_path = index_path_for(path);

    if (indexed) {
        ListRecord found;
        switch (ask_index(idx_path, stamp, *data, code, &found)) {
        case IndexAnswer::Found:
            if (trace)
                trace->index_answered = true;
            return found;
        case IndexAnswer::NotFound:
            if (trace)
                trace->index_answered = true;
            return std::nullopt;
        case IndexAnswer::Unusable:
            break;
        }
    }

    // Plain scan from the top; the first match wins.
    std::optional<ListRecord> result;
    FieldReader reader(*data);
    QByteArrayView f[list_fields];
    while (reader.next_record(f, list_fields)) {
        if (code_of(f[0]) == code) {
            result = to_record(f);
            break;
        }
    }

    if (indexed && options.write_index) {
        const bool written = store_index(idx_path, stamp, *data, collect_entries(*data));
        if (trace)
            trace->index_written = written;
    }
    return result;
}

bool write_index(const QString &list_file)
{
    const QString path = platform::native_path(list_file);
    FileStamp stamp;
    const std::optional<QByteArray> data = read_whole_file(path, &stamp);
    if (!data)
        return false;
    return store_index(index_path_for(path), stamp, *data, collect_entries(*data));
}

QByteArray request_record(const ListRecord &record)
{
    return format_record({record.path, record.channel, record.title});
}

std::int16_t P_iT(const QString &list_file, std::int32_t code)
{
    const std::optional<ListRecord> song = find_song(list_file, code);
    if (!song)
        return 1;
    QSaveFile out(platform::program_path(u"\\dat_file.txt"));
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.write(request_record(*song));
    return out.commit() ? 0 : 2;
}

}  // namespace ktv::listfile
