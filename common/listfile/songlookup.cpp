#include "listfile/songlookup.h"

#include "listfile/listrecord.h"
#include "platform/paths.h"
#include "platform/safewrite.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace ktv::listfile {

using platform::FileStamp;
using platform::stamp_file;
using platform::stamp_open_file;

namespace {

constexpr char index_magic[8] = {'K', 'T', 'V', 'L', 'I', 'D', 'X', '4'};

/** Index flag: the file had changed too shortly before the index was made to trust its stamp. */
constexpr quint64 flag_racy = 1;

struct IndexHeader
{
    char magic[8];
    qint64 file_size;
    qint64 mtime_ns;
    qint64 ctime_ns;
    quint64 inode;
    quint64 device;
    quint64 sample_hash;   ///< first and last 64 KiB
    quint64 content_hash;  ///< the whole content
    qint64 built_ns;       ///< when the index was made (wall clock)
    quint64 flags;
    quint64 entry_count;
    quint64 entries_check;  ///< hash of the block table (one hash per block of entries, which follows the header)
    quint64 header_check;   ///< hash of the fields above
};
static_assert(sizeof(IndexHeader) == index_header_bytes);

/** First record with a code: byte where field 1 starts, shifted left once, plus the line-start flag. */
struct IndexEntry
{
    qint64 code;
    quint64 where;
};
static_assert(sizeof(IndexEntry) == 16);

/**
 * A file changed less than this long before its index was made may change
 * again within the same timestamp tick (coarse clocks, file systems with
 * second-resolution times); such an index is trusted only after hashing the
 * whole content.
 */
constexpr qint64 racy_window_ns = 3'000'000'000;

/** Bytes at each end of the file that the cheap check hashes. */
constexpr qint64 sample_bytes = 64 * 1024;

/** Bytes kept from a found record's start. */
constexpr qint64 record_capture_bytes = 64 * 1024;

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

/**
 * Replaces a small result file whole: written beside it, then put in its
 * place, so a failed write leaves the old one. Not synced to disk: it is read
 * right away by the same program, and the next lookup writes it again.
 */
bool replace_file(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp" + QByteArray::number(qint64(::getpid()));
    // A link planted under the temporary name is not followed.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // The rename replaces the old file in one step: when it fails, the old file stays.
    const bool ok = ::close(fd) == 0 && done == bytes.size()
        && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

/**
 * A 64-bit hash of a byte stream, fed in pieces of any size (the result does
 * not depend on how the stream is cut). Built from xxHash64's rounds: it only
 * has to tell one content of a list file from another.
 */
class ContentHasher
{
public:
    void update(const char *p, size_t n)
    {
        m_total += n;
        if (m_tail_len > 0) {
            const size_t take = std::min(n, size_t(32) - m_tail_len);
            std::memcpy(m_tail + m_tail_len, p, take);
            m_tail_len += take;
            p += take;
            n -= take;
            if (m_tail_len < 32)
                return;
            stripe(m_tail);
            m_tail_len = 0;
        }
        // Locals, not members: the compiler must otherwise assume the char
        // data may alias them and reload them every stripe.
        quint64 v0 = m_v[0], v1 = m_v[1], v2 = m_v[2], v3 = m_v[3];
        while (n >= 32) {
            v0 = round_of(v0, read64(p));
            v1 = round_of(v1, read64(p + 8));
            v2 = round_of(v2, read64(p + 16));
            v3 = round_of(v3, read64(p + 24));
            p += 32;
            n -= 32;
        }
        m_v[0] = v0;
        m_v[1] = v1;
        m_v[2] = v2;
        m_v[3] = v3;
        std::memcpy(m_tail, p, n);
        m_tail_len = n;
    }

    quint64 finish() const
    {
        quint64 h;
        if (m_total >= 32) {
            h = rotl(m_v[0], 1) + rotl(m_v[1], 7) + rotl(m_v[2], 12) + rotl(m_v[3], 18);
            for (quint64 v : m_v)
                h = (h ^ round_of(0, v)) * p1 + p4;
        } else {
            h = p5;
        }
        h += m_total;
        const char *p = m_tail;
        const char *const end = m_tail + m_tail_len;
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

private:
    void stripe(const char *p)
    {
        m_v[0] = round_of(m_v[0], read64(p));
        m_v[1] = round_of(m_v[1], read64(p + 8));
        m_v[2] = round_of(m_v[2], read64(p + 16));
        m_v[3] = round_of(m_v[3], read64(p + 24));
    }

    quint64 m_v[4] = {p1 + p2, p2, 0, quint64(0) - p1};
    char m_tail[32] = {};
    size_t m_tail_len = 0;
    quint64 m_total = 0;
};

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

/** Entries per checked block of an index. */
constexpr quint64 index_block_entries = 4096;

quint64 block_count(quint64 entries)
{
    return (entries + index_block_entries - 1) / index_block_entries;
}

quint64 entries_check_of(const std::vector<IndexEntry> &entries)
{
    return content_hash(QByteArrayView(reinterpret_cast<const char *>(entries.data()),
                                       qsizetype(entries.size() * sizeof(IndexEntry))));
}

quint64 header_check_of(const IndexHeader &h)
{
    return content_hash(QByteArrayView(reinterpret_cast<const char *>(&h), offsetof(IndexHeader, header_check)));
}

std::optional<std::int64_t> code_of(QByteArrayView field) { return parse_number(field); }

/**
 * Tells whether a field is wholly a number equal to one code, as code_of()
 * would, but by comparing digits: blanks and leading zeros dropped, then the
 * code's own digits must follow exactly.
 */
class CodeMatcher
{
public:
    explicit CodeMatcher(std::int64_t code) : m_code(code), m_digits(QByteArray::number(code)) {}

    bool operator()(QByteArrayView field) const
    {
        if (m_code < 0)
            return code_of(field) == m_code;
        qsizetype b = 0, e = field.size();
        while (b < e && (field[b] == ' ' || field[b] == '\t'))
            ++b;
        while (e > b && (field[e - 1] == ' ' || field[e - 1] == '\t'))
            --e;
        if (b < e && field[b] == '-')
            return code_of(field) == m_code;  // "-0" is 0
        if (b < e && field[b] == '+')
            ++b;
        if (b >= e)
            return false;
        while (e - b > 1 && field[b] == '0')  // keep one digit for the code 0
            ++b;
        return e - b == m_digits.size() && std::memcmp(field.data() + b, m_digits.constData(), size_t(e - b)) == 0;
    }

private:
    std::int64_t m_code;
    QByteArray m_digits;
};

ListRecord to_record(const QByteArrayView *f)
{
    return ListRecord{f[0].toByteArray(), f[1].toByteArray(), f[2].toByteArray(), f[3].toByteArray()};
}

quint64 sample_hash_of(QByteArrayView data)
{
    ContentHasher hasher;
    const qint64 size = data.size();
    const qint64 head = std::min(size, sample_bytes);
    const qint64 tail_from = std::max(head, size - sample_bytes);
    hasher.update(data.data(), size_t(head));
    hasher.update(data.data() + tail_from, size_t(size - tail_from));
    return hasher.finish();
}

bool sample_hash_from(int fd, qint64 size, quint64 *hash)
{
    const qint64 head = std::min(size, sample_bytes);
    const qint64 tail_from = std::max(head, size - sample_bytes);
    QByteArray buf(qsizetype(head + size - tail_from), Qt::Uninitialized);
    if (!pread_all(fd, buf.data(), size_t(head), 0)
        || !pread_all(fd, buf.data() + head, size_t(size - tail_from), off_t(tail_from)))
        return false;
    ContentHasher hasher;
    hasher.update(buf.constData(), size_t(buf.size()));
    *hash = hasher.finish();
    return true;
}

struct Fd
{
    explicit Fd(const QString &path) : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int fd;
};

bool same_file(int fd, const FileStamp &stamp)
{
    FileStamp now;
    return stamp_open_file(fd, &now) && now == stamp;
}

/** What the index says, before its content check. */
struct IndexQuery
{
    enum Answer { Unusable, Found, NotFound } answer = Unusable;
    quint64 where = 0;  ///< Found: where field 1 starts, shifted left once, plus the line-start flag
    quint64 sample_hash = 0;
    quint64 content_hash = 0;
    bool racy = false;
};

/**
 * Asks the index of a file whose stamp is \a stamp. The index speaks only
 * for the exact stamp it recorded; the caller still checks the content. The
 * neighbours of a negative answer must be in order, else the index is unusable.
 */
IndexQuery ask_index(const QString &idx_path, const FileStamp &stamp, std::int64_t code)
{
    IndexQuery result;
    const Fd idx(idx_path);
    if (idx.fd < 0)
        return result;
    IndexHeader h {};
    if (!pread_all(idx.fd, &h, sizeof h, 0))
        return result;
    if (std::memcmp(h.magic, index_magic, sizeof index_magic) != 0 || h.header_check != header_check_of(h))
        return result;
    if (h.file_size != stamp.size || h.mtime_ns != stamp.mtime_ns || h.ctime_ns != stamp.ctime_ns
        || h.inode != stamp.inode || h.device != stamp.device)
        return result;
    const off_t idx_size = ::lseek(idx.fd, 0, SEEK_END);
    const quint64 blocks = block_count(h.entry_count);
    if (idx_size < 0 || h.entry_count > quint64(idx_size)
        || quint64(idx_size) != sizeof(IndexHeader) + blocks * sizeof(quint64) + h.entry_count * sizeof(IndexEntry))
        return result;

    // The entries are checked block by block before any answer, so a damaged
    // entry never answers "not found" for a song that is there: the block
    // table is checked against the header, and each block read against the
    // block table.
    std::vector<quint64> block_checks(static_cast<size_t>(blocks));
    if (blocks > 0 && !pread_all(idx.fd, block_checks.data(), block_checks.size() * sizeof(quint64), sizeof(IndexHeader)))
        return result;
    if (content_hash(QByteArrayView(reinterpret_cast<const char *>(block_checks.data()),
                                    qsizetype(block_checks.size() * sizeof(quint64))))
        != h.entries_check)
        return result;
    const off_t entries_at = off_t(sizeof(IndexHeader) + blocks * sizeof(quint64));
    const auto read_block = [&](quint64 b, std::vector<IndexEntry> &out) {
        const quint64 first = b * index_block_entries;
        out.resize(size_t(std::min<quint64>(index_block_entries, h.entry_count - first)));
        return pread_all(idx.fd, out.data(), out.size() * sizeof(IndexEntry), entries_at + off_t(first * sizeof(IndexEntry)))
            && entries_check_of(out) == block_checks[size_t(b)];
    };

    // The block that would hold the code, found by the first entry of each
    // block; the choice is then confirmed with checked entries only.
    quint64 lo = 0, hi = blocks;  // first block whose first code is above the one asked for
    while (lo < hi) {
        const quint64 mid = lo + (hi - lo) / 2;
        IndexEntry e {};
        if (!pread_all(idx.fd, &e, sizeof e, entries_at + off_t(mid * index_block_entries * sizeof(IndexEntry))))
            return result;
        if (e.code <= code)
            lo = mid + 1;
        else
            hi = mid;
    }
    const quint64 block = lo > 0 ? lo - 1 : 0;
    std::vector<IndexEntry> entries, next;
    if (blocks > 0 && !read_block(block, entries))
        return result;
    if (block + 1 < blocks && (!read_block(block + 1, next) || next.front().code <= code))
        return result;
    if (block > 0 && entries.front().code > code)
        return result;

    const auto first = std::lower_bound(entries.begin(), entries.end(), code,
                                        [](const IndexEntry &e, std::int64_t c) { return e.code < c; });
    result.sample_hash = h.sample_hash;
    result.content_hash = h.content_hash;
    result.racy = (h.flags & flag_racy) != 0;
    if (first != entries.end() && first->code == code) {
        if ((first->where >> 1) >= quint64(stamp.size))
            return result;
        result.answer = IndexQuery::Found;
        result.where = first->where;
        return result;
    }
    result.answer = IndexQuery::NotFound;
    return result;
}

/** The record the index points at, read from the file and checked to hold the code. */
bool read_indexed_record(const QByteArray &captured, qint64 record_pos, qint64 file_size, quint64 where,
                         std::int64_t code, ListRecord *found)
{
    FieldReader reader(captured, 0, (where & 1) != 0);
    QByteArrayView f[list_fields];
    const bool reaches_end = record_pos + captured.size() >= file_size;
    if (!reader.next_record(f, list_fields) || (reader.position() >= captured.size() && !reaches_end)
        || code_of(f[0]) != code)
        return false;
    *found = to_record(f);
    return true;
}

/**
 * The cheap check, for an index whose stamp is trustworthy: the file is still
 * the one stamped, both ends still hash the same, and the indexed record
 * still holds the code.
 */
IndexQuery::Answer answer_by_sample(const QString &path, const FileStamp &stamp, const IndexQuery &query,
                                    std::int64_t code, ListRecord *found)
{
    const Fd file(path);
    quint64 sample = 0;
    if (file.fd < 0 || !same_file(file.fd, stamp) || !sample_hash_from(file.fd, stamp.size, &sample)
        || sample != query.sample_hash)
        return IndexQuery::Unusable;
    if (query.answer == IndexQuery::NotFound)
        return IndexQuery::NotFound;

    const qint64 pos = qint64(query.where >> 1);
    QByteArray captured(qsizetype(std::min(record_capture_bytes, stamp.size - pos)), Qt::Uninitialized);
    if (!pread_all(file.fd, captured.data(), size_t(captured.size()), off_t(pos))
        || !read_indexed_record(captured, pos, stamp.size, query.where, code, found))
        return IndexQuery::Unusable;
    return IndexQuery::Found;
}

/**
 * The full check, for an index made right after the file changed: the whole
 * file is read once through a small buffer and must hash as it did.
 */
IndexQuery::Answer answer_by_content(const QString &path, const FileStamp &stamp, const IndexQuery &query,
                                     std::int64_t code, ListRecord *found)
{
    const Fd file(path);
    if (file.fd < 0 || !same_file(file.fd, stamp))
        return IndexQuery::Unusable;
    const qint64 record_pos = qint64(query.where >> 1);
    QByteArray captured;
    ContentHasher hasher;
    constexpr size_t chunk = 256 * 1024;
    std::unique_ptr<char[]> buf(new char[chunk]);
    qint64 offset = 0;
    for (;;) {
        const ssize_t n = ::read(file.fd, buf.get(), chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return IndexQuery::Unusable;
        if (n == 0)
            break;
        hasher.update(buf.get(), size_t(n));
        if (query.answer == IndexQuery::Found && captured.size() < record_capture_bytes && offset + n > record_pos) {
            const qint64 from = std::max<qint64>(record_pos, offset);
            const qint64 take = std::min<qint64>(offset + n - from, record_capture_bytes - captured.size());
            captured.append(buf.get() + (from - offset), qsizetype(take));
        }
        offset += n;
    }
    if (offset != stamp.size || hasher.finish() != query.content_hash)
        return IndexQuery::Unusable;
    if (query.answer == IndexQuery::NotFound)
        return IndexQuery::NotFound;
    return read_indexed_record(captured, record_pos, stamp.size, query.where, code, found)
        ? IndexQuery::Found
        : IndexQuery::Unusable;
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

/** Whether an index could be written beside \a path (else building one is wasted work). */
bool folder_writable(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::access(folder.constData(), W_OK) == 0;
}

/**
 * Writes the index of \a data, read from a file stamped \a stamp, unless the
 * file has changed since (then the next lookup tries again).
 */
bool store_index(const QString &path, const FileStamp &stamp, QByteArrayView data,
                 const std::vector<IndexEntry> &entries)
{
    FileStamp now_stamp;
    if (!stamp_file(path, &now_stamp) || !(now_stamp == stamp) || stamp.size != data.size())
        return false;

    IndexHeader h {};
    std::memcpy(h.magic, index_magic, sizeof index_magic);
    h.file_size = stamp.size;
    h.mtime_ns = stamp.mtime_ns;
    h.ctime_ns = stamp.ctime_ns;
    h.inode = stamp.inode;
    h.device = stamp.device;
    h.sample_hash = sample_hash_of(data);
    h.content_hash = content_hash(data);
    h.built_ns = QDateTime::currentMSecsSinceEpoch() * 1000000;
    if (!platform::settled(stamp, h.built_ns, racy_window_ns))
        h.flags |= flag_racy;
    h.entry_count = entries.size();
    std::vector<quint64> block_checks;
    for (size_t first = 0; first < entries.size(); first += index_block_entries) {
        const std::vector<IndexEntry> block(entries.begin() + qsizetype(first),
                                            entries.begin() + qsizetype(std::min<size_t>(entries.size(), first + index_block_entries)));
        block_checks.push_back(entries_check_of(block));
    }
    h.entries_check = content_hash(QByteArrayView(reinterpret_cast<const char *>(block_checks.data()),
                                                  qsizetype(block_checks.size() * sizeof(quint64))));
    h.header_check = header_check_of(h);

    // Every write is checked: an index cut short by a full disk never replaces a whole one.
    platform::SafeWrite out(index_path_for(path));
    return out.open() && out.write(QByteArrayView(reinterpret_cast<const char *>(&h), sizeof h))
        && out.write(QByteArrayView(reinterpret_cast<const char *>(block_checks.data()),
                                    qsizetype(block_checks.size() * sizeof(quint64))))
        && out.write(QByteArrayView(reinterpret_cast<const char *>(entries.data()),
                                    qsizetype(entries.size() * sizeof(IndexEntry))))
        && out.commit();
}

}  // namespace

quint64 content_hash(QByteArrayView bytes)
{
    ContentHasher hasher;
    hasher.update(bytes.data(), size_t(bytes.size()));
    return hasher.finish();
}

QString index_path_for(const QString &native_list_file)
{
    return native_list_file + QStringLiteral(".idx");
}

std::optional<ListRecord> find_song(const QString &list_file, std::int64_t code,
                                    const LookupOptions &options, LookupTrace *trace)
{
    const QString path = platform::native_path(list_file);
    const bool may_index = options.index_min_bytes >= 0;

    FileStamp stamp;
    if (may_index && stamp_file(path, &stamp) && stamp.size >= options.index_min_bytes) {
        const IndexQuery query = ask_index(index_path_for(path), stamp, code);
        if (query.answer != IndexQuery::Unusable) {
            ListRecord found;
            const IndexQuery::Answer answer = query.racy ? answer_by_content(path, stamp, query, code, &found)
                                                         : answer_by_sample(path, stamp, query, code, &found);
            if (answer != IndexQuery::Unusable) {
                if (trace) {
                    trace->index_answered = true;
                    trace->whole_content_checked = query.racy;
                }
                if (answer == IndexQuery::Found)
                    return found;
                return std::nullopt;
            }
        }
    }

    // Plain scan from the top; the first match wins.
    const std::optional<QByteArray> data = read_whole_file(path, &stamp);
    if (!data)
        return std::nullopt;
    std::optional<ListRecord> result;
    const CodeMatcher matches(code);
    FieldReader reader(*data);
    QByteArrayView f[list_fields];
    while (reader.next_record(f, list_fields)) {
        if (matches(f[0])) {
            result = to_record(f);
            break;
        }
    }

    if (may_index && options.write_index && data->size() >= options.index_min_bytes && folder_writable(path)) {
        const bool written = store_index(path, stamp, *data, collect_entries(*data));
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
    return store_index(path, stamp, *data, collect_entries(*data));
}

QByteArray request_record(const ListRecord &record)
{
    return format_record({record.path, record.channel, record.title});
}

std::int16_t lookup_song_request(const QString &list_file, std::int32_t code)
{
    const std::optional<ListRecord> song = find_song(list_file, code);
    if (!song)
        return 1;
    return replace_file(platform::program_path(u"\\dat_file.txt"), request_record(*song)) ? 0 : 2;
}

}  // namespace ktv::listfile
