/*
 * Builds an in-memory song catalogue from the list files under the program's out folder and
 * answers searches and paged listings over it. load reads the code list and the film list into one
 * byte store of fields and hashes each record, so that the language, title-length and singer list
 * files can be matched back to song numbers. finish then folds titles and singer names into
 * TextIndex tables, sorted for prefix search and, for titles and names, with gram postings for
 * substring search. search_gbk folds the query, and Data::search fills the results tier by tier,
 * each tier taking the smallest song numbers not already chosen. Listings page through vectors of
 * song numbers built once at load.
 */
#include "listfile/songsearch.h"

#include "listfile/listrecord.h"
#include "listfile/listroutines.h"
#include "listfile/singerregister.h"
#include "platform/paths.h"
#include "text/gbk.h"
#include "text/initials.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_set>

namespace ktv::listfile {

namespace {

// A query longer than this many GBK bytes gives no result in search_gbk.
constexpr qsizetype max_query_bytes = 64;
// Field lengths are kept in std::uint16_t, so a record with a longer field is counted as oversized
// and left out by add_song.
constexpr qsizetype max_field_bytes = 0xFFFF;
// Marks a song that no singer list holds; no_song marks an empty hash slot and a record that
// find_song did not find.
constexpr std::uint32_t no_singer = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t no_song = std::numeric_limits<std::uint32_t>::max();

bool is_lead(unsigned char c) { return gbk::is_lead_byte(c); }

/** Byte length of the character at \a i of \a s (2 for a lead byte with a byte after it). */
size_t char_len(std::string_view s, size_t i)
{
    // A lead byte in the last place counts as one byte, so no caller reads past the end.
    return is_lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

/** The code of the character at \a i: a single byte its value, a double-byte character its two bytes. */
std::uint16_t char_code(std::string_view s, size_t i, size_t len)
{
    const auto b = [&](size_t k) { return std::uint16_t(static_cast<unsigned char>(s[k])); };
    // Example: the bytes 0xB0 0xA1 give 0xB0A1; the single byte 'a' gives 0x61.
    return len == 2 ? std::uint16_t(b(i) << 8 | b(i + 1)) : b(i);
}

/** True when \a bytes is whole GBK characters: every lead byte has a trail byte of 0x40..0xFE but 0x7F. */
bool is_valid_gbk(QByteArrayView bytes)
{
    // ASCII bytes pass; a byte of 0x80 or above must be a lead byte with a trail byte after it,
    // and the ++i in the trail read skips that trail. Example: "\xB0" alone fails, "\xB0\xA1"
    // passes.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80)
            continue;
        if (!is_lead(c) || i + 1 >= bytes.size())
            return false;
        const auto t = static_cast<unsigned char>(bytes[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
    }
    return true;
}

/**
 * The form texts are compared in: Latin letters in lower case, full-width
 * letters and digits as ASCII, tabs and full-width blanks as blanks, a run of
 * blanks as one, none at either end.
 */
std::string fold(QByteArrayView text)
{
    const std::string_view s(text.data(), size_t(text.size()));
    std::string out;
    out.reserve(s.size());
    bool blank = false;
    for (size_t i = 0; i < s.size();) {
        const size_t len = char_len(s, i);
        char c = s[i];
        if (len == 2) {
            const auto lead = static_cast<unsigned char>(s[i]);
            const auto trail = static_cast<unsigned char>(s[i + 1]);
            // Full-width digits and letters map to ASCII by dropping 0x80 from the trail: 0xA3
            // 0xC1 gives 0xC1 - 0x80 = 0x41, 'A', which the lower-casing below turns into 'a'.
            // 0xA1 0xA1 is the full-width blank.
            const bool full_width_alnum = lead == 0xA3
                                          && ((trail >= 0xB0 && trail <= 0xB9) || (trail >= 0xC1 && trail <= 0xDA)
                                              || (trail >= 0xE1 && trail <= 0xFA));
            if (full_width_alnum)
                c = char(trail - 0x80);
            else if (lead == 0xA1 && trail == 0xA1)
                c = ' ';
        }
        // c still equals the lead byte only when the double-byte character was not mapped, since
        // every mapped value is ASCII and the lead is 0x80 or above; such a character is copied
        // whole.
        if (len == 2 && c == s[i]) {
            // A pending blank is written only before a following character and only after some
            // output, so leading and trailing blanks vanish and a run collapses: "  A\t B " folds
            // to "a b".
            if (blank && !out.empty())
                out.push_back(' ');
            blank = false;
            out.append(s.substr(i, 2));
        } else if (c == ' ' || c == '\t') {
            blank = true;
        } else {
            if (blank && !out.empty())
                out.push_back(' ');
            blank = false;
            // Only ASCII upper case is lowered; other single bytes are copied as they are.
            out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        }
        i += len;
    }
    return out;
}

// Tests lower case only, since it is applied to folded text, where upper-case letters no longer
// occur.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

/** The initials of a folded text (see song_initials()). */
std::string initials_of_folded(std::string_view s)
{
    // A run of ASCII letters and digits gives its first character; blanks and other ASCII end the
    // run and give nothing. A double-byte character gives its initials::letter_of letter, shifted
    // to lower case as an upper-case letter, or '.' when it has none and lies outside
    // 0xA1A1..0xA9FE; inside that range it gives nothing. Example: "love story" gives "ls".
    std::string out;
    bool in_word = false;
    for (size_t i = 0; i < s.size();) {
        const size_t len = char_len(s, i);
        if (len == 1) {
            const bool alnum = is_ascii_alnum(s[i]);
            if (alnum && !in_word)
                out.push_back(s[i]);
            in_word = alnum;
        } else {
            in_word = false;
            const std::uint16_t code = char_code(s, i, 2);
            if (const char letter = initials::letter_of(std::int16_t(code)))
                out.push_back(char(letter - 'A' + 'a'));
            else if (code < 0xA1A1 || code > 0xA9FE)  // not punctuation or a symbol: a character without a letter
                out.push_back('.');
        }
        i += len;
    }
    return out;
}

/** True when \a needle stands in \a hay at the start of one of its characters. */
bool contains_at_char(std::string_view hay, std::string_view needle)
{
    // An empty needle stands everywhere.
    if (needle.empty())
        return true;
    // Stepping by whole characters keeps a match from starting on a trail byte inside a
    // double-byte character.
    for (size_t i = 0; i + needle.size() <= hay.size(); i += char_len(hay, i)) {
        // The first byte is compared before memcmp to skip most places cheaply.
        if (hay[i] == needle[0] && std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0)
            return true;
    }
    return false;
}

/** Keys of the character grams of a text: one per character (code << 16) and one per neighbour pair. */
template <class F>
void each_gram(std::string_view s, F f)
{
    // A single character's key has its code in the high 16 bits and zero below; a pair's key has
    // the first code above and the second below. previous starts at 0, so the first character has
    // no pair. Example: "ab" gives 0x610000, 0x620000, 0x610062.
    std::uint32_t previous = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t len = char_len(s, i);
        const std::uint32_t code = char_code(s, i, len);
        f(code << 16);
        if (previous)
            f(previous << 16 | code);
        previous = code;
        i += len;
    }
}

/**
 * Texts (titles, names, initials) numbered from 0, with their sort order for
 * prefix searches and, when asked for, the documents of every character and
 * character pair for substring searches.
 */
class TextIndex
{
public:
    // The texts are stored end to end in m_text, and m_start holds each text's end after the
    // leading 0, so text i spans m_start[i] to m_start[i+1].
    void add(std::string_view text)
    {
        m_text.append(text);
        m_start.push_back(std::uint32_t(m_text.size()));
    }

    std::string_view doc(std::uint32_t i) const
    {
        return std::string_view(m_text).substr(m_start[i], m_start[i + 1] - m_start[i]);
    }
    // m_start always has one entry more than there are texts.
    std::uint32_t size() const { return std::uint32_t(m_start.size() - 1); }

    // Must run after the last add and before prefix or candidates. Sorting by byte order with the
    // text number as the tie-break gives the same order on every load.
    void finish(bool with_grams)
    {
        m_text.shrink_to_fit();
        m_sorted.resize(size());
        for (std::uint32_t i = 0; i < size(); ++i)
            m_sorted[i] = i;
        std::sort(m_sorted.begin(), m_sorted.end(), [this](std::uint32_t a, std::uint32_t b) {
            const int c = doc(a).compare(doc(b));
            return c != 0 ? c < 0 : a < b;
        });
        if (!with_grams)
            return;
        // The grams are counted first, so pairs is reserved only once.
        size_t grams = 0;
        for (std::uint32_t i = 0; i < size(); ++i)
            each_gram(doc(i), [&](std::uint32_t) { ++grams; });
        std::vector<std::uint64_t> pairs;
        pairs.reserve(grams);
        for (std::uint32_t i = 0; i < size(); ++i)
            each_gram(doc(i), [&](std::uint32_t key) { pairs.push_back(std::uint64_t(key) << 32 | i); });
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        // m_keys gets each distinct key once, ascending; the texts of key k are m_docs from
        // m_key_start[k] up to m_key_start[k+1].
        m_docs.resize(pairs.size());
        for (size_t k = 0; k < pairs.size(); ++k) {
            const auto key = std::uint32_t(pairs[k] >> 32);
            if (m_keys.empty() || m_keys.back() != key) {
                m_keys.push_back(key);
                m_key_start.push_back(std::uint32_t(k));
            }
            m_docs[k] = std::uint32_t(pairs[k]);
        }
        // The closing entry lets the last key's slice end be read like any other.
        m_key_start.push_back(std::uint32_t(pairs.size()));
    }

    /** Where the texts starting with \a q stand in sort order; those equal to it come first. */
    struct Range
    {
        size_t lo = 0, exact_end = 0, hi = 0;
    };
    // Texts equal to q sort right after lo, and those longer but starting with q follow them.
    // Example: over the sorted texts "a", "ab", "ab", "abc", "b" with q "ab", lo is 1, exact_end
    // is 3 and hi is 4.
    Range prefix(std::string_view q) const
    {
        Range r;
        const auto below = [this](std::uint32_t d, std::string_view v) { return doc(d) < v; };
        auto lo = std::lower_bound(m_sorted.begin(), m_sorted.end(), q, below);
        auto exact = std::partition_point(lo, m_sorted.end(), [&](std::uint32_t d) { return doc(d) == q; });
        auto hi = std::partition_point(exact, m_sorted.end(),
                                       [&](std::uint32_t d) { return doc(d).substr(0, q.size()) == q; });
        r.lo = size_t(lo - m_sorted.begin());
        r.exact_end = size_t(exact - m_sorted.begin());
        r.hi = size_t(hi - m_sorted.begin());
        return r;
    }
    std::uint32_t sorted_at(size_t k) const { return m_sorted[k]; }

    /** Documents that may hold \a q (ascending): those holding its rarest gram. */
    std::span<const std::uint32_t> candidates(std::string_view q) const
    {
        // Takes the shortest posting list among q's grams: its own key for a one-character q, and
        // otherwise only pair keys, picked by a nonzero low half. A key no text has gives an empty
        // span, which wins as the smallest, since no text can then hold q. An empty q, or an index
        // finished without grams, gives an empty span.
        std::span<const std::uint32_t> best;
        bool any = false;
        const auto consider = [&](std::uint32_t key) {
            const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
            std::span<const std::uint32_t> docs;
            if (it != m_keys.end() && *it == key) {
                const size_t k = size_t(it - m_keys.begin());
                docs = std::span<const std::uint32_t>(m_docs).subspan(m_key_start[k], m_key_start[k + 1] - m_key_start[k]);
            }
            if (!any || docs.size() < best.size())
                best = docs;
            any = true;
        };
        const size_t first_len = q.empty() ? 0 : char_len(q, 0);
        if (first_len == q.size()) {  // one character: its own documents
            if (!q.empty())
                consider(std::uint32_t(char_code(q, 0, first_len)) << 16);
            return best;
        }
        each_gram(q, [&](std::uint32_t key) {
            if (key & 0xFFFF)
                consider(key);
        });
        return best;
    }

    // Counts reserved capacity, not only the bytes in use.
    size_t bytes() const
    {
        return m_text.capacity() + (m_start.capacity() + m_sorted.capacity() + m_keys.capacity()
                                    + m_key_start.capacity() + m_docs.capacity()) * sizeof(std::uint32_t);
    }

private:
    std::string m_text;
    std::vector<std::uint32_t> m_start{0};
    std::vector<std::uint32_t> m_sorted;
    std::vector<std::uint32_t> m_keys, m_key_start, m_docs;
};

/** The smallest song numbers offered, at most \a need, leaving out those already \a chosen. */
class Picker
{
public:
    // m_chosen refers to the caller's results vector, which must outlive the Picker and not change
    // while it offers.
    Picker(size_t need, const std::vector<std::uint32_t> &chosen) : m_need(need), m_chosen(chosen) {}

    // The heap is a max-heap of at most need songs, so its front is the largest song kept; once
    // full, a song no smaller than the front cannot get in.
    bool full() const { return m_heap.size() >= m_need; }
    /** True when no song from \a id on can still be taken. */
    bool done_from(std::uint32_t id) const { return full() && (m_need == 0 || id >= m_heap.front()); }

    void offer(std::uint32_t id)
    {
        // Songs already in the results or already kept are skipped, so a song offered through
        // several routes counts once.
        if (done_from(id) || std::find(m_chosen.begin(), m_chosen.end(), id) != m_chosen.end()
            || std::find(m_heap.begin(), m_heap.end(), id) != m_heap.end())
            return;
        m_heap.push_back(id);
        std::push_heap(m_heap.begin(), m_heap.end());
        // Pushing and then dropping the largest keeps the smallest songs. Example: with need 2 and
        // offers 9, 4, 7, the heap holds {9, 4}; 7 is below 9, so it enters and 9 is dropped,
        // leaving {7, 4}.
        if (m_heap.size() > m_need) {
            std::pop_heap(m_heap.begin(), m_heap.end());
            m_heap.pop_back();
        }
    }
    /** Offers the ascending \a ids, stopping where none can be taken any more. */
    void offer_ascending(std::span<const std::uint32_t> ids)
    {
        // The ids ascend, so once one cannot be taken none after it can, and the loop stops.
        for (const std::uint32_t id : ids) {
            if (done_from(id))
                return;
            offer(id);
        }
    }
    /** The songs taken, ascending, appended to \a out. */
    void take(std::vector<std::uint32_t> &out)
    {
        // Sorting leaves the heap's order behind, so the songs are appended ascending; the clear
        // empties the Picker.
        std::sort(m_heap.begin(), m_heap.end());
        out.insert(out.end(), m_heap.begin(), m_heap.end());
        m_heap.clear();
    }

private:
    size_t m_need;
    const std::vector<std::uint32_t> &m_chosen;
    std::vector<std::uint32_t> m_heap;  ///< max-heap
};

}  // namespace

struct SongSearch::Data
{
    struct Song
    {
        std::uint32_t at = 0;                 ///< where its fields start in `fields`
        std::array<std::uint16_t, 4> len{};  ///< code, path, title, channel
        std::int64_t number = -1;            ///< the code as a number; -1 when it is none
        std::uint32_t singer = no_singer;    ///< index into singers
        SongLanguage language = SongLanguage::Mandarin;

        // The fields sit one after another from at, so a field starts after the lengths of those
        // before it.
        std::uint32_t field_at(int f) const
        {
            std::uint32_t at_f = at;
            for (int k = 0; k < f; ++k)
                at_f += len[size_t(k)];
            return at_f;
        }
    };
    struct Singer
    {
        std::int16_t number = 0;
        QByteArray name;
        std::vector<std::uint32_t> songs;   ///< in the order of its list
        std::vector<std::uint32_t> sorted;  ///< ascending, for searching
    };

    SongSearchStats stats;
    // The field bytes of all songs end to end, addressed by Song::at and Song::len.
    std::string fields;
    std::vector<Song> songs;
    std::vector<Singer> singers;  ///< by GBK bytes of the name
    // Indexed by the SongLanguage value.
    std::array<std::vector<std::uint32_t>, song_language_count> by_language;
    // Indexed by title length; entry 0 stays empty, since by_title_length refuses lengths below 1.
    std::array<std::vector<std::uint32_t>, max_title_length + 1> by_length;

    // titles and title_initials are numbered by song; singer_names and singer_initials by the
    // singer's place in singers, after the name sort in load.
    TextIndex titles, title_initials, singer_names, singer_initials;
    std::vector<std::uint32_t> code_number_order;  ///< songs with a numeric code, by (number, song)
    std::vector<std::uint32_t> code_text_order;    ///< songs with a code of digits, by (length, text, song)

    std::string_view field(std::uint32_t song, int f) const
    {
        const Song &s = songs[song];
        return std::string_view(fields).substr(s.field_at(f), s.len[size_t(f)]);
    }
    std::string_view code_text(std::uint32_t song) const { return field(song, 0); }

    // The entry is built from field 0, field 2, the singer's name (empty when the song has none),
    // the language, field 1 and field 3, in that order.
    SongEntry entry(std::uint32_t song) const
    {
        const auto bytes = [&](int f) {
            const std::string_view v = field(song, f);
            return QByteArray(v.data(), qsizetype(v.size()));
        };
        const Song &s = songs[song];
        return SongEntry{bytes(0), bytes(2),
                         s.singer == no_singer ? QByteArray() : singers[s.singer].name,
                         s.language, bytes(1), bytes(3)};
    }

    // total is the whole list's length even when no songs are returned. Capping count at total
    // keeps offset + count from overflowing. Example: total 10, offset 8, count 5 gives end 10, so
    // songs 8 and 9.
    SongPage page(const std::vector<std::uint32_t> &list, qsizetype offset, qsizetype count) const
    {
        SongPage p;
        p.total = qsizetype(list.size());
        if (offset < 0 || count <= 0 || offset >= p.total)
            return p;
        const qsizetype end = std::min(p.total, offset + std::min(count, p.total));
        p.songs.reserve(end - offset);
        for (qsizetype k = offset; k < end; ++k)
            p.songs.append(entry(list[size_t(k)]));
        return p;
    }

    // Making.
    std::vector<std::uint32_t> slots;  ///< hash table of songs by their record, while loading

    // Used alike by make_slots and find_song, so a record read from a later list file lands where
    // the same record from the code lists was put.
    static size_t record_hash(std::string_view code, std::string_view path, std::string_view title)
    {
        const std::hash<std::string_view> h;
        return h(path) ^ (h(code) * 31) ^ (h(title) * 1000003);
    }
    void add_song(const QByteArrayView *f, SongLanguage language);
    void make_slots();
    std::uint32_t find_song(const QByteArrayView *f) const;
    /** Songs of a list file, in its order; records no song matches are counted and left out. */
    std::vector<std::uint32_t> read_list(const QString &native_file);
    void finish();

    // Searching.
    void search(std::string_view q, size_t limit, std::vector<std::uint32_t> &out) const;
};

// A record with any field too long is counted and left out whole. The code becomes number only
// when parse_number reads it as zero or more; otherwise number stays -1.
void SongSearch::Data::add_song(const QByteArrayView *f, SongLanguage language)
{
    for (int k = 0; k < list_fields; ++k) {
        if (f[k].size() > max_field_bytes) {
            ++stats.oversized_records;
            return;
        }
    }
    Song s;
    s.at = std::uint32_t(fields.size());
    for (int k = 0; k < list_fields; ++k) {
        s.len[size_t(k)] = std::uint16_t(f[k].size());
        fields.append(f[k].data(), size_t(f[k].size()));
    }
    if (const std::optional<std::int64_t> n = parse_number(f[0]); n && *n >= 0)
        s.number = *n;
    s.language = language;
    songs.push_back(s);
}

// The table is the smallest power of two at least twice the song count, with 2 as the least, so at
// most half of it is full and masking replaces modulo. Example: 5 songs, and n runs 1, 2, 4, 8,
// 16.
void SongSearch::Data::make_slots()
{
    size_t n = 1;
    while (n < songs.size() * 2)
        n <<= 1;
    slots.assign(std::max<size_t>(n, 2), no_song);
    for (std::uint32_t i = 0; i < songs.size(); ++i) {
        size_t k = record_hash(field(i, 0), field(i, 1), field(i, 2)) & (slots.size() - 1);
        while (slots[k] != no_song)
            k = (k + 1) & (slots.size() - 1);
        slots[k] = i;
    }
}

// Only valid between make_slots and finish, which empties slots. Of two equal records, the one
// added first is found, since it took the earlier slot along the same probe path.
std::uint32_t SongSearch::Data::find_song(const QByteArrayView *f) const
{
    const std::string_view code(f[0].data(), size_t(f[0].size()));
    const std::string_view path(f[1].data(), size_t(f[1].size()));
    const std::string_view title(f[2].data(), size_t(f[2].size()));
    for (size_t k = record_hash(code, path, title) & (slots.size() - 1); slots[k] != no_song;
         k = (k + 1) & (slots.size() - 1)) {
        const std::uint32_t i = slots[k];
        // The path is compared first, as it is the field most likely to differ.
        if (field(i, 1) == path && field(i, 0) == code && field(i, 2) == title)
            return i;
    }
    return no_song;
}

std::vector<std::uint32_t> SongSearch::Data::read_list(const QString &native_file)
{
    std::vector<std::uint32_t> list;
    const ListData data(native_file);
    FieldReader reader = data.reader();
    QByteArrayView f[list_fields];
    // A list may name a song more than once; each time is kept.
    while (reader.next_record(f, list_fields)) {
        const std::uint32_t i = find_song(f);
        if (i == no_song)
            ++stats.unmatched_records;
        else
            list.push_back(i);
    }
    return list;
}

void SongSearch::Data::finish()
{
    // The hash table is needed only to read the list files, so its memory is given back here.
    slots = {};
    fields.shrink_to_fit();
    const auto n = std::uint32_t(songs.size());
    std::string folded;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string_view t = field(i, 2);
        folded = fold(QByteArrayView(t.data(), qsizetype(t.size())));
        titles.add(folded);
        title_initials.add(initials_of_folded(folded));
    }
    for (const Singer &s : singers) {
        folded = fold(s.name);
        singer_names.add(folded);
        singer_initials.add(initials_of_folded(folded));
    }
    // Only titles and singer names get grams, since candidates is called only on those two.
    titles.finish(true);
    title_initials.finish(false);
    singer_names.finish(true);
    singer_initials.finish(false);

    for (std::uint32_t i = 0; i < n; ++i) {
        if (songs[i].number >= 0)
            code_number_order.push_back(i);
        const std::string_view code = code_text(i);
        if (!code.empty() && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
            code_text_order.push_back(i);
    }
    // Songs with the same number keep song order.
    std::sort(code_number_order.begin(), code_number_order.end(), [this](std::uint32_t a, std::uint32_t b) {
        return songs[a].number != songs[b].number ? songs[a].number < songs[b].number : a < b;
    });
    // Shorter codes sort first, so "12" comes before "100" even though "100" is less in byte
    // order.
    std::sort(code_text_order.begin(), code_text_order.end(), [this](std::uint32_t a, std::uint32_t b) {
        const std::string_view x = code_text(a), y = code_text(b);
        if (x.size() != y.size())
            return x.size() < y.size();
        const int c = x.compare(y);
        return c != 0 ? c < 0 : a < b;
    });
    stats.songs = qsizetype(songs.size());
    stats.singers = qsizetype(singers.size());
}

SongSearch SongSearch::load(const QString &program_dir)
{
    auto d = std::make_unique<Data>();
    const auto out_file = [&](const QString &name) {
        return platform::path_under(program_dir, QStringLiteral("\\out\\") + name);
    };
    // Songs are numbered in reading order: the code list first, then the film list.
    for (const auto &[name, language] : {std::pair{QStringLiteral("num_of_song.txt"), SongLanguage::Mandarin},
                                         std::pair{QStringLiteral("ying0.txt"), SongLanguage::Film}}) {
        const ListData data(out_file(name));
        FieldReader reader = data.reader();
        QByteArrayView f[list_fields];
        const size_t first = d->songs.size();
        while (reader.next_record(f, list_fields))
            d->add_song(f, language);
        // Film songs join the Film list in their file's order.
        if (language == SongLanguage::Film) {
            for (size_t i = first; i < d->songs.size(); ++i)
                d->by_language[size_t(SongLanguage::Film)].push_back(std::uint32_t(i));
        }
    }
    d->make_slots();

    // lang0.txt to lang3.txt give the four languages that follow Cantonese's value, starting with
    // Cantonese. Only a song still marked Mandarin takes the language, so a song keeps Film or its
    // first language list, but each list keeps every song it matched.
    for (int k = 0; k < 4; ++k) {
        const auto language = SongLanguage(int(SongLanguage::Cantonese) + k);
        std::vector<std::uint32_t> list = d->read_list(out_file(QStringLiteral("lang%1.txt").arg(k)));
        for (const std::uint32_t i : list) {
            if (d->songs[i].language == SongLanguage::Mandarin)
                d->songs[i].language = language;
        }
        d->by_language[size_t(language)] = std::move(list);
    }
    // w1.txt and up give the songs of each title length, in the file's order.
    for (int n = 1; n <= max_title_length; ++n)
        d->by_length[size_t(n)] = d->read_list(out_file(QStringLiteral("w%1.txt").arg(n)));

    // Singers as the singer table is rebuilt: the non-empty singer files, named by the register.
    const SingerNames names = SingerNames::load(platform::path_under(program_dir, u"\\sys\\allstar.txt"));
    // Names already used; a later file with the same name is skipped.
    std::unordered_set<std::string> taken;
    for (const DirEntry &file : list_files(platform::path_under(program_dir, u"\\out"), QStringLiteral("star*.txt"))) {
        if (file.size == 0)
            continue;
        // The number comes from decimal_prefix over the file name after its first four characters.
        const std::int64_t number = decimal_prefix(QFile::encodeName(file.name.mid(4)));
        const QByteArray name = names.name_of(number);
        // A singer needs a number that fits std::int16_t, a name in the register and a name not
        // used before.
        if (number < std::numeric_limits<std::int16_t>::min() || number > std::numeric_limits<std::int16_t>::max()
            || name.isEmpty() || !taken.insert(name.toStdString()).second)
            continue;
        Data::Singer singer;
        singer.number = std::int16_t(number);
        singer.name = name;
        // The file the singer screen opens for this singer.
        singer.songs = d->read_list(out_file(QStringLiteral("star%1.txt").arg(number)));
        // A file whose records match no song gives no singer.
        if (singer.songs.empty())
            continue;
        // A sorted copy without duplicates, which searching offers in ascending order.
        singer.sorted = singer.songs;
        std::sort(singer.sorted.begin(), singer.sorted.end());
        singer.sorted.erase(std::unique(singer.sorted.begin(), singer.sorted.end()), singer.sorted.end());
        d->singers.push_back(std::move(singer));
    }
    // Sorted before the song-to-singer links are made, so the singer indexes stored in songs point
    // into the final order.
    std::sort(d->singers.begin(), d->singers.end(),
              [](const Data::Singer &a, const Data::Singer &b) { return gbk::compare(a.name, b.name) < 0; });
    // A song's singer is the first, in name order, whose list holds it.
    for (std::uint32_t s = 0; s < d->singers.size(); ++s) {
        for (const std::uint32_t i : d->singers[s].sorted) {
            if (d->songs[i].singer == no_singer)
                d->songs[i].singer = s;
        }
    }

    // Mandarin has no list of its own: the songs of the code list in no language list, in title order.
    std::vector<std::uint32_t> &mandarin = d->by_language[size_t(SongLanguage::Mandarin)];
    for (std::uint32_t i = 0; i < d->songs.size(); ++i) {
        if (d->songs[i].language == SongLanguage::Mandarin)
            mandarin.push_back(i);
    }
    // The sort is stable, so songs with equal titles keep code-list order.
    std::stable_sort(mandarin.begin(), mandarin.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::string_view x = d->field(a, 2), y = d->field(b, 2);
        return gbk::compare(QByteArrayView(x.data(), qsizetype(x.size())), QByteArrayView(y.data(), qsizetype(y.size())))
               < 0;
    });

    // Builds the search tables; it must come after the singers are sorted, because singer texts
    // are numbered by that order.
    d->finish();
    return SongSearch(std::move(d));
}

void SongSearch::Data::search(std::string_view q, size_t limit, std::vector<std::uint32_t> &out) const
{
    // q is folded and not empty, so letters means only lower-case ASCII letters and digits.
    const bool digits = std::all_of(q.begin(), q.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool letters = std::all_of(q.begin(), q.end(), is_ascii_alnum);
    // Each tier fills only the room left, and its Picker treats songs already in out as taken.
    // Example: limit 10 with 7 songs found gives a Picker for 3, whose songs are appended
    // ascending.
    const auto tier = [&](auto feed) {
        if (out.size() >= limit)
            return;
        Picker picker(limit - out.size(), out);
        feed(picker);
        picker.take(out);
    };
    const auto offer_range = [](Picker &p, const TextIndex &index, size_t lo, size_t hi) {
        for (size_t k = lo; k < hi; ++k)
            p.offer(index.sorted_at(k));
    };
    // Offers every song of each singer in the range, ascending within each singer.
    const auto offer_singers = [this](Picker &p, const TextIndex &index, size_t lo, size_t hi) {
        for (size_t k = lo; k < hi; ++k)
            p.offer_ascending(singers[index.sorted_at(k)].sorted);
    };

    // 1. The code is the query.
    if (digits && q.size() <= 18) {
        const std::int64_t number = std::stoll(std::string(q));
        tier([&](Picker &p) {
            // code_number_order is sorted by number, so this finds the first song whose number is
            // not below the query's; equal numbers follow. Example: "0012" finds the code "12".
            auto lo = std::partition_point(code_number_order.begin(), code_number_order.end(),
                                           [&](std::uint32_t i) { return songs[i].number < number; });
            for (; lo != code_number_order.end() && songs[*lo].number == number; ++lo)
                p.offer(*lo);
        });
    }
    // 2. The code starts with the query: shorter codes first, then in code text order.
    if (digits) {
        // This tier bypasses the Picker: songs go in by code length, then code text, skipping any
        // already found. The search starts at codes no shorter than q.
        auto it = std::partition_point(code_text_order.begin(), code_text_order.end(),
                                       [&](std::uint32_t i) { return code_text(i).size() < q.size(); });
        while (it != code_text_order.end() && out.size() < limit) {
            const size_t length = code_text(*it).size();
            const auto length_end = std::partition_point(it, code_text_order.end(),
                                                         [&](std::uint32_t i) { return code_text(i).size() == length; });
            // Within one length, codes are sorted by text, so their first q.size() bytes are
            // sorted too. Example: for "12", first "12", then "120" to "129".
            it = std::partition_point(it, length_end, [&](std::uint32_t i) { return code_text(i).substr(0, q.size()) < q; });
            for (; it != length_end && code_text(*it).substr(0, q.size()) == q && out.size() < limit; ++it) {
                if (std::find(out.begin(), out.end(), *it) == out.end())
                    out.push_back(*it);
            }
            it = length_end;
        }
    }
    // The ranges serve tiers 3 to 5; initials are searched only when q is ASCII letters and
    // digits.
    const TextIndex::Range title = titles.prefix(q);
    const TextIndex::Range singer = singer_names.prefix(q);
    const TextIndex::Range title_letters = letters ? title_initials.prefix(q) : TextIndex::Range{};
    const TextIndex::Range singer_letters = letters ? singer_initials.prefix(q) : TextIndex::Range{};
    // 3. A whole title, name or their initials is the query.
    tier([&](Picker &p) {
        offer_range(p, titles, title.lo, title.exact_end);
        offer_range(p, title_initials, title_letters.lo, title_letters.exact_end);
        offer_singers(p, singer_names, singer.lo, singer.exact_end);
        offer_singers(p, singer_initials, singer_letters.lo, singer_letters.exact_end);
    });
    // 4. The title or its initials start with the query.
    tier([&](Picker &p) {
        offer_range(p, titles, title.exact_end, title.hi);
        offer_range(p, title_initials, title_letters.exact_end, title_letters.hi);
    });
    // 5. The singer's name or its initials start with the query.
    tier([&](Picker &p) {
        offer_singers(p, singer_names, singer.exact_end, singer.hi);
        offer_singers(p, singer_initials, singer_letters.exact_end, singer_letters.hi);
    });
    // 6. The title holds the query.
    tier([&](Picker &p) {
        // Candidates ascend, so once the Picker is done no later song can enter; contains_at_char
        // confirms the match, since a candidate holds only q's rarest gram.
        for (const std::uint32_t i : titles.candidates(q)) {
            if (p.done_from(i))
                break;
            if (contains_at_char(titles.doc(i), q))
                p.offer(i);
        }
    });
    // 7. The singer's name holds the query.
    tier([&](Picker &p) {
        // No early stop: a singer's number says nothing of its songs' numbers.
        for (const std::uint32_t s : singer_names.candidates(q)) {
            if (contains_at_char(singer_names.doc(s), q))
                p.offer_ascending(singers[s].sorted);
        }
    });
}

// The GBK bytes of the language's Chinese name; a value outside the enum gives empty bytes.
QByteArray language_name(SongLanguage language)
{
    switch (language) {
    case SongLanguage::Mandarin: return gbk::from_unicode(u"国语");
    case SongLanguage::Cantonese: return gbk::from_unicode(u"粤语");
    case SongLanguage::Minnan: return gbk::from_unicode(u"闽南语");
    case SongLanguage::English: return gbk::from_unicode(u"英语");
    case SongLanguage::Japanese: return gbk::from_unicode(u"日语");
    case SongLanguage::Film: return gbk::from_unicode(u"影视");
    }
    return QByteArray();
}

std::string song_initials(QByteArrayView gbk_text)
{
    return initials_of_folded(fold(gbk_text));
}

// An empty catalogue; finish still runs, so every search and listing works on it and finds
// nothing.
SongSearch::SongSearch() : m_data(std::make_unique<Data>())
{
    m_data->finish();
}

SongSearch::SongSearch(std::unique_ptr<Data> data) : m_data(std::move(data)) {}
SongSearch::~SongSearch() = default;
SongSearch::SongSearch(SongSearch &&) noexcept = default;
SongSearch &SongSearch::operator=(SongSearch &&) noexcept = default;

const SongSearchStats &SongSearch::stats() const { return m_data->stats; }
qsizetype SongSearch::song_count() const { return qsizetype(m_data->songs.size()); }

QList<SongEntry> SongSearch::search(QStringView query, int limit) const
{
    // The query is trimmed before conversion, and a null conversion gives no songs.
    const QByteArray gbk_query = gbk::from_unicode_exact(query.trimmed());
    if (gbk_query.isNull())
        return {};
    return search_gbk(gbk_query, limit);
}

QList<SongEntry> SongSearch::search_gbk(QByteArrayView query, int limit) const
{
    // limit is capped at max_results.
    limit = std::min(limit, max_results);
    // A query that is not whole GBK characters, or too long, or a limit of zero or less, gives no
    // songs.
    if (limit <= 0 || query.size() > max_query_bytes || !is_valid_gbk(query))
        return {};
    const std::string q = fold(query);
    // A query of blanks alone folds to nothing and gives no songs.
    if (q.empty())
        return {};
    std::vector<std::uint32_t> found;
    found.reserve(size_t(limit));
    m_data->search(q, size_t(limit), found);
    QList<SongEntry> results;
    results.reserve(qsizetype(found.size()));
    for (const std::uint32_t i : found)
        results.append(m_data->entry(i));
    return results;
}

SongPage SongSearch::by_language(SongLanguage language, qsizetype offset, qsizetype count) const
{
    // A language value outside the table gives an empty page.
    const auto k = size_t(language);
    return k < m_data->by_language.size() ? m_data->page(m_data->by_language[k], offset, count) : SongPage{};
}

SongPage SongSearch::by_title_length(int length, qsizetype offset, qsizetype count) const
{
    if (length < 1 || length > max_title_length)
        return {};
    return m_data->page(m_data->by_length[size_t(length)], offset, count);
}

QList<SingerListing> SongSearch::singers() const
{
    QList<SingerListing> list;
    list.reserve(qsizetype(m_data->singers.size()));
    for (const Data::Singer &s : m_data->singers)
        list.append(SingerListing{s.number, s.name, qsizetype(s.songs.size())});
    return list;
}

SongPage SongSearch::by_singer(std::int16_t number, qsizetype offset, qsizetype count) const
{
    // Singers are kept in name order, so this searches linearly and uses the first singer with
    // that number.
    for (const Data::Singer &s : m_data->singers) {
        if (s.number == number)
            return m_data->page(s.songs, offset, count);
    }
    return {};
}

}  // namespace ktv::listfile
