#include "listfile/listrecord.h"

#include "platform/regularfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace ktv::listfile {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_line_end(char c) { return c == '\r' || c == '\n'; }

/** First byte in [p, end) equal to \a a, CR or LF; \a end when none. */
inline const char *find_stop(const char *p, const char *end, char a)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vcr = _mm_set1_epi8('\r');
    const __m128i vlf = _mm_set1_epi8('\n');
    // 32 bytes a step: most fields end within the first step, so the loop
    // branch is well predicted.
    while (end - p >= 32) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        const __m128i h0 = _mm_or_si128(_mm_cmpeq_epi8(v0, va),
                                        _mm_or_si128(_mm_cmpeq_epi8(v0, vcr), _mm_cmpeq_epi8(v0, vlf)));
        const __m128i h1 = _mm_or_si128(_mm_cmpeq_epi8(v1, va),
                                        _mm_or_si128(_mm_cmpeq_epi8(v1, vcr), _mm_cmpeq_epi8(v1, vlf)));
        const unsigned mask = unsigned(_mm_movemask_epi8(h0)) | (unsigned(_mm_movemask_epi8(h1)) << 16);
        if (mask != 0)
            return p + __builtin_ctz(mask);
        p += 32;
    }
#endif
    while (p < end && *p != a && !is_line_end(*p))
        ++p;
    return p;
}

}  // namespace

FieldReader::FieldReader(QByteArrayView data, qsizetype pos, bool at_line_start)
    : m_begin(data.data()),
      m_p(data.data() + std::clamp<qsizetype>(pos, 0, data.size())),
      m_end(data.data() + data.size()),
      m_line_start(at_line_start)
{
}

void FieldReader::skip_to_field()
{
    for (;;) {
        while (m_p < m_end && is_blank(*m_p))
            ++m_p;
        // Only a line end right after another line end is a blank line; after a
        // comma it ends an empty field, which next() must see.
        if (m_p < m_end && is_line_end(*m_p) && m_line_start) {
            if (*m_p == '\r' && m_p + 1 < m_end && m_p[1] == '\n')
                ++m_p;
            ++m_p;
            continue;
        }
        return;
    }
}

bool FieldReader::at_end()
{
    skip_to_field();
    return m_p >= m_end && m_line_start;
}

bool FieldReader::next(QByteArrayView &field)
{
    // Fast path for the form the generator writes: "field" then a comma or CR LF.
    if (m_p < m_end && *m_p == '"') {
        const char *start = m_p + 1;
        const char *close = find_stop(start, m_end, '"');
        if (close + 1 < m_end && *close == '"') {
            const char *after = close + 1;
            if (*after == ',') {
                field = QByteArrayView(start, close - start);
                m_p = after + 1;
                m_line_start = false;
                return true;
            }
            if (*after == '\r' && after + 1 < m_end && after[1] == '\n') {
                field = QByteArrayView(start, close - start);
                m_p = after + 2;
                m_line_start = true;
                return true;
            }
        }
    }
    skip_to_field();
    if (m_p >= m_end) {
        if (m_line_start)
            return false;
        // "a," at the very end: one last empty field.
        field = QByteArrayView();
        m_line_start = true;
        return true;
    }

    const char *stop;
    if (*m_p == '"') {
        const char *start = m_p + 1;
        const char *close = find_stop(start, m_end, '"');
        field = QByteArrayView(start, close - start);
        stop = close;
        if (close < m_end && *close == '"')
            stop = find_stop(close + 1, m_end, ',');  // bytes after the closing quote are ignored
    } else {
        const char *start = m_p;
        stop = find_stop(start, m_end, ',');
        const char *e = stop;
        while (e > start && is_blank(e[-1]))
            --e;
        field = QByteArrayView(start, e - start);
    }

    if (stop >= m_end) {
        m_p = m_end;
        m_line_start = true;
    } else if (*stop == ',') {
        m_p = stop + 1;
        m_line_start = false;
    } else {
        m_p = stop + 1;
        if (*stop == '\r' && m_p < m_end && *m_p == '\n')
            ++m_p;
        m_line_start = true;
    }
    return true;
}

#if defined(__SSE2__)
namespace {

inline quint64 mask16(__m128i v, __m128i a)
{
    return quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, a))));
}

/**
 * A whole record of the form the generator writes ("a","b",...,"z" CR LF)
 * found within the next 64 bytes, from masks of its quotes, commas and line
 * ends. False (and nothing consumed) for anything else.
 */
inline bool simple_record(const char *p, QByteArrayView *fields, int n, const char **next)
{
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    quint64 q = 0, c = 0, l = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
        q |= mask16(v, quote) << (16 * k);
        c |= mask16(v, comma) << (16 * k);
        l |= (mask16(v, cr) | mask16(v, lf)) << (16 * k);
    }
    const quint64 stops = q | l;
    int open = 0;  // bit of the opening quote; p[0] is known to be one
    for (int i = 0; i < n; ++i) {
        if (open >= 63)
            return false;  // the field would start past the window
        const quint64 later = stops & (~quint64(0) << (open + 1));
        if (later == 0)
            return false;
        const int close = __builtin_ctzll(later);
        if (close >= 62 || !((q >> close) & 1))
            return false;
        fields[i] = QByteArrayView(p + open + 1, close - open - 1);
        if (i + 1 < n) {
            if (!((c >> (close + 1)) & 1) || !((q >> (close + 2)) & 1))
                return false;
            open = close + 2;
        } else {
            if (p[close + 1] != '\r' || p[close + 2] != '\n')
                return false;
            *next = p + close + 3;
        }
    }
    return true;
}

}  // namespace
#endif

bool FieldReader::next_record(QByteArrayView *fields, int n)
{
#if defined(__SSE2__)
    if (m_end - m_p >= 64 && *m_p == '"' && simple_record(m_p, fields, n, &m_p)) {
        m_line_start = true;
        return true;
    }
#endif
    for (int i = 0; i < n; ++i) {
        if (!next(fields[i]))
            return false;
    }
    return true;
}

std::optional<QByteArray> read_whole_file(const QString &native_file, platform::FileStamp *stamp)
{
    return platform::read_regular_file(native_file, stamp);
}

ListData::ListData(const QString &native_file)
{
    if (std::optional<QByteArray> bytes = read_whole_file(native_file)) {
        m_bytes = std::move(*bytes);
        m_ok = true;
    }
}

std::vector<QList<QByteArray>> read_records(const QString &native_file, int fields_per_record)
{
    std::vector<QList<QByteArray>> out;
    if (fields_per_record <= 0)
        return out;
    const ListData data(native_file);
    FieldReader reader = data.reader();
    auto fields = std::vector<QByteArrayView>(size_t(fields_per_record));
    while (reader.next_record(fields.data(), fields_per_record)) {
        QList<QByteArray> record;
        record.reserve(fields_per_record);
        for (QByteArrayView f : fields)
            record.append(f.toByteArray());
        out.push_back(std::move(record));
    }
    return out;
}

#if defined(__SSE2__)
namespace {

/** Bit masks of the quotes, commas, CRs and LFs among 64 bytes (bit i is byte i). */
struct Masks
{
    quint64 q = 0, c = 0, r = 0, l = 0;
};

/** 16 bytes a step; quotes counted per byte lane, summed now and then. */
struct Sse2Blocks
{
    __m128i counts = _mm_setzero_si128();
    int in_counts = 0;  ///< blocks added to counts since it was emptied
    quint64 total = 0;

    Masks masks(const char *p)
    {
        if (in_counts == 63) {  // a byte lane holds at most 255, and a block adds up to 4
            flush();
        }
        ++in_counts;
        const __m128i vq = _mm_set1_epi8('"');
        const __m128i vc = _mm_set1_epi8(',');
        const __m128i vr = _mm_set1_epi8('\r');
        const __m128i vl = _mm_set1_epi8('\n');
        Masks m;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
            const __m128i eq = _mm_cmpeq_epi8(v, vq);
            counts = _mm_sub_epi8(counts, eq);
            m.q |= quint64(unsigned(_mm_movemask_epi8(eq))) << (16 * k);
            m.c |= mask16(v, vc) << (16 * k);
            m.r |= mask16(v, vr) << (16 * k);
            m.l |= mask16(v, vl) << (16 * k);
        }
        return m;
    }
    void flush()
    {
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        total += quint64(_mm_cvtsi128_si64(sums)) + quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        counts = _mm_setzero_si128();
        in_counts = 0;
    }
    quint64 quotes()
    {
        flush();
        return total;
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
#define KTV_AVX2_TARGET __attribute__((target("avx2,popcnt")))
/** 32 bytes a step, on processors that have them. */
struct Avx2Blocks
{
    quint64 total = 0;

    KTV_AVX2_TARGET Masks masks(const char *p)
    {
        const __m256i vq = _mm256_set1_epi8('"');
        const __m256i vc = _mm256_set1_epi8(',');
        const __m256i vr = _mm256_set1_epi8('\r');
        const __m256i vl = _mm256_set1_epi8('\n');
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
        auto mask = [](__m256i lo, __m256i hi, __m256i x) KTV_AVX2_TARGET {
            return quint64(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, x))))
                   | (quint64(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, x)))) << 32);
        };
        Masks m;
        m.q = mask(a, b, vq);
        m.c = mask(a, b, vc);
        m.r = mask(a, b, vr);
        m.l = mask(a, b, vl);
        total += quint64(__builtin_popcountll(m.q));
        return m;
    }
    quint64 quotes() const { return total; }
};
#endif

/**
 * The check and count of strict_form_fields: every quote, CR and LF must
 * belong to exactly one separator, `","` between fields or `"` CR LF `"`
 * between lines; the data is read as if a line end came before it and one
 * more quote after it, so the first and last line are checked like the others.
 *
 * A CR stands for a whole line separator: its LF must follow it, the quote
 * before it closes a field and the quote two bytes after it opens the next.
 * A `","` closes at its first quote and opens at its last. Every quote must
 * then be exactly one of a closing and an opening quote.
 */
template <class Blocks>
std::optional<qint64> scan_strict_form(const char *base, qsizetype size)
{
    Blocks blocks;
    const qsizetype count = (size + 1 + 63) / 64;  // the last holds the added quote
    alignas(32) char tail[64];
    auto masks_of = [&](qsizetype k) -> Masks {
        const qsizetype at = k * 64;
        if (k >= count)
            return Masks{};
        if (at + 64 <= size)
            return blocks.masks(base + at);
        std::fill(tail, tail + 64, '\0');
        std::copy(base + at, base + size, tail);
        tail[size - at] = '"';
        return blocks.masks(tail);
    };

    quint64 prev_t = 0, prev_r = quint64(1) << 62;  // the CR of the line end before the data
    quint64 bad = 0;
    Masks cur = masks_of(0);
    for (qsizetype k = 0; k < count; ++k) {
        const Masks next = (k + 2) * 64 <= size ? blocks.masks(base + (k + 1) * 64) : masks_of(k + 1);
        // t: `","` starts here.
        const quint64 t = cur.q & ((cur.c >> 1) | (next.c << 63)) & ((cur.q >> 2) | (next.q << 62));
        const quint64 closes = t | (cur.r >> 1) | (next.r << 63);
        const quint64 opens = (t << 2) | (prev_t >> 62) | (cur.r << 2) | (prev_r >> 62);
        bad |= cur.l ^ ((cur.r << 1) | (prev_r >> 63));
        bad |= cur.q ^ (closes | opens);
        bad |= closes & opens;
        prev_t = t;
        prev_r = cur.r;
        cur = next;
    }
    if (bad)
        return std::nullopt;
    // With the quote added after the data, each field has two.
    return qint64(blocks.quotes() / 2);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Flattened, so every step is compiled for the processor's wider registers.
KTV_AVX2_TARGET __attribute__((flatten)) std::optional<qint64> scan_strict_form_avx2(const char *base, qsizetype size)
{
    return scan_strict_form<Avx2Blocks>(base, size);
}
#endif

__attribute__((flatten)) std::optional<qint64> scan_strict_form_sse2(const char *base, qsizetype size)
{
    return scan_strict_form<Sse2Blocks>(base, size);
}

}  // namespace
#endif

std::optional<qint64> strict_form_fields(QByteArrayView data)
{
    if (data.isEmpty())
        return 0;
    // Every line of the form ends with CR LF; without this a last line cut short
    // after a comma ("a",) would pass, the quote added behind the data opening a field.
    if (data.back() != '\n')
        return std::nullopt;
#if defined(__SSE2__)
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (avx2)
        return scan_strict_form_avx2(data.data(), data.size());
#endif
    return scan_strict_form_sse2(data.data(), data.size());
#else
    return std::nullopt;
#endif
}

qint64 count_records(QByteArrayView data, int fields_per_record)
{
    if (fields_per_record <= 0)
        return 0;
    if (const std::optional<qint64> fields = strict_form_fields(data))
        return *fields / fields_per_record;
    FieldReader reader(data);
    auto fields = std::vector<QByteArrayView>(size_t(fields_per_record));
    qint64 records = 0;
    while (reader.next_record(fields.data(), fields_per_record))
        ++records;
    return records;
}

qint64 count_file_records(const QString &native_file, int fields_per_record)
{
    const ListData data(native_file);
    return count_records(data.bytes(), fields_per_record);
}

bool is_representable(QByteArrayView field)
{
    for (char c : field) {
        if (c == '"' || is_line_end(c))
            return false;
    }
    return true;
}

namespace {

void append_field(QByteArray &out, QByteArrayView field, bool quoted, UnfitBytes rule)
{
    if (quoted)
        out.append('"');
    if (is_representable(field))
        out.append(field);
    else
        append_field_bytes(out, std::string_view(field.data(), size_t(field.size())), rule);
    if (quoted)
        out.append('"');
}

template <class Fields, class Field>
void append_fields(QByteArray &out, const Fields &fields, UnfitBytes rule, Field &&field_of)
{
    bool first = true;
    for (const auto &f : fields) {
        if (!first)
            out.append(',');
        first = false;
        const auto [text, quoted] = field_of(f);
        append_field(out, text, quoted, rule);
    }
    out.append("\r\n");
}

}  // namespace

void append_record(QByteArray &out, std::initializer_list<QByteArrayView> fields, UnfitBytes rule)
{
    append_fields(out, fields, rule, [](QByteArrayView f) { return std::pair(f, true); });
}

void append_record(QByteArray &out, const QList<QByteArray> &fields, UnfitBytes rule)
{
    append_fields(out, fields, rule, [](const QByteArray &f) { return std::pair(QByteArrayView(f), true); });
}

void append_record(QByteArray &out, const ListRecordFields &fields, UnfitBytes rule)
{
    append_fields(out, fields, rule, [](const ListField &f) { return std::pair(QByteArrayView(f.text), f.quoted); });
}

QByteArray format_record(std::initializer_list<QByteArrayView> fields, UnfitBytes rule)
{
    QByteArray out;
    append_record(out, fields, rule);
    return out;
}

QByteArray format_record(const ListRecordFields &fields, UnfitBytes rule)
{
    QByteArray out;
    append_record(out, fields, rule);
    return out;
}

std::int64_t decimal_prefix(QByteArrayView field)
{
    qsizetype i = 0;
    const qsizetype n = field.size();
    while (i < n && is_blank(field[i]))
        ++i;
    bool negative = false;
    if (i < n && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < n && field[i] >= '0' && field[i] <= '9'; ++i) {
        const int digit = field[i] - '0';
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> parse_number(QByteArrayView field)
{
    qsizetype i = 0, n = field.size();
    while (i < n && is_blank(field[i]))
        ++i;
    while (n > i && is_blank(field[n - 1]))
        --n;
    bool negative = false;
    if (i < n && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    if (i >= n)
        return std::nullopt;
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const char c = field[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace ktv::listfile
