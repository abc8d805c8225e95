/*
 * Converts text between Unicode, UTF-8 and GBK, and measures GBK bytes by characters. from_unicode
 * and to_unicode go through a CP936 iconv descriptor kept per thread; when iconv stops at a bad
 * byte, they append a replacement, skip that character and start iconv again, so the rest still
 * converts. from_utf8 and append_from_utf8 decode UTF-8 by hand and look each code point up in a
 * table built once from iconv's own CP936 mapping. The measuring helpers treat a byte in
 * 0x81..0xFE plus the byte after it as one character, and a lead byte with nothing after it as one
 * character.
 */
#include "text/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ktv::gbk {
namespace {

/** One iconv descriptor per direction, opened on first use (one UI thread per program). */
class Converter
{
public:
    // iconv_open gives iconv_t(-1) on failure; that value is kept, ok() reports it, and the
    // destructor closes only a descriptor that opened.
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    /** Converts as much as possible; returns bytes consumed from \a in. */
    size_t run(const char *in, size_t in_len, QByteArray &out, bool &failed)
    {
        failed = false;
        // Resets the descriptor's conversion state, so each call starts fresh whatever an earlier
        // failed call left behind.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        const size_t start = size_t(out.size());
        // Leaves in_len*4+16 bytes free past the current end, more than either direction writes
        // per input byte; the unused tail is trimmed after the call.
        out.resize(qsizetype(start + in_len * 4 + 16));
        char *src = const_cast<char *>(in);
        size_t src_left = in_len;
        char *dst = out.data() + start;
        size_t dst_left = size_t(out.size()) - start;
        // On failure iconv stops at the offending byte, so src_left still counts it; everything
        // converted before it stays in out.
        const size_t rc = iconv(m_cd, &src, &src_left, &dst, &dst_left);
        if (rc == size_t(-1))
            failed = true;
        out.resize(qsizetype(dst - out.data()));
        // Callers add this to their position, which then points at the byte that stopped iconv.
        return in_len - src_left;
    }

    bool ok() const { return m_cd != iconv_t(-1); }

private:
    iconv_t m_cd;
};

Converter &to_gbk()
{
    // Each thread gets its own descriptor, opened on its first call and closed when the thread
    // ends, so threads never share iconv state.
    thread_local Converter c("CP936", "UTF-8");
    return c;
}

Converter &to_utf8()
{
    thread_local Converter c("UTF-8", "CP936");
    return c;
}

/**
 * The GBK code of every BMP code point from U+0080 up, built once with iconv
 * "CP936" so the table agrees with from_unicode(); 0 where GBK has none.
 */
const std::vector<quint16> &gbk_table()
{
    // Built once, thread-safely, and indexed by code point. If iconv cannot open, the table stays
    // all zero and every non-ASCII character becomes '?'.
    static const std::vector<quint16> table = [] {
        std::vector<quint16> t(0x10000, 0);
        iconv_t cd = iconv_open("CP936", "UTF-32LE");
        if (cd == iconv_t(-1))
            return t;
        for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
            // Surrogate values are not code points, so they get no entry.
            if (cp >= 0xD800 && cp < 0xE000)
                continue;
            // UTF-32LE puts the low byte first, so U+4E2D goes in as 2D 4E 00 00.
            unsigned char in[4] = {uchar(cp), uchar(cp >> 8), 0, 0};
            char outb[8];
            char *src = reinterpret_cast<char *>(in);
            size_t src_left = 4;
            char *dst = outb;
            size_t dst_left = sizeof outb;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &src, &src_left, &dst, &dst_left) == size_t(-1))
                continue;
            const size_t produced = sizeof outb - dst_left;
            // A one-byte result is stored as its value below 0x100 and a two-byte result as a
            // big-endian code; convert_utf8 tells them apart by that bound.
            if (produced == 1)
                t[cp] = uchar(outb[0]);
            else if (produced == 2)
                t[cp] = quint16((uchar(outb[0]) << 8) | uchar(outb[1]));
        }
        iconv_close(cd);
        return t;
    }();
    return table;
}

/** Allowed range of the byte after a lead byte, for the strict UTF-8 form. */
bool second_byte_fits(unsigned char lead, unsigned char next)
{
    switch (lead) {
    case 0xE0: return next >= 0xA0 && next <= 0xBF;  // no overlong form
    case 0xED: return next >= 0x80 && next <= 0x9F;  // no surrogate
    case 0xF0: return next >= 0x90 && next <= 0xBF;  // no overlong form
    case 0xF4: return next >= 0x80 && next <= 0x8F;  // nothing past U+10FFFF
    default: return (next & 0xC0) == 0x80;
    }
}

/** Writes the GBK form of \a n UTF-8 bytes at \a o; returns the end. */
char *convert_utf8(const unsigned char *s, size_t n, char *o, OddSequence odd)
{
    const std::vector<quint16> &table = gbk_table();
    size_t i = 0;
    if (odd == OddSequence::PerByte && n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        i = 3;  // the byte order mark a UTF-8 decoder drops
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            *o++ = char(c);
            ++i;
            continue;
        }
        char32_t cp = 0;
        size_t len = 0;
        // Lead bytes C0, C1 and F5..FF, and stray continuation bytes, leave len at 0, so they fall
        // to the invalid branch.
        if (c >= 0xC2 && c < 0xE0) {
            cp = c & 0x1F;
            len = 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xF0 && c < 0xF5) {
            cp = c & 0x07;
            len = 4;
        }
        bool valid = len > 0 && i + len <= n;
        // Only PerByte narrows the second byte. In Whole mode an overlong form, a surrogate or a
        // value past U+10FFFF decodes to a code point with no table entry and becomes a single
        // '?'.
        if (valid && odd == OddSequence::PerByte)
            valid = second_byte_fits(c, s[i + 1]);
        // Adds six bits per continuation byte: E4 B8 AD gives 0x04, then 0x138, then 0x4E2D.
        for (size_t k = 1; valid && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Writes one '?' and moves on one byte, so the next byte is tried as a new lead; a broken
        // sequence gives one '?' per byte.
        if (!valid) {
            *o++ = '?';
            ++i;
            continue;
        }
        i += len;
        // Code points above the BMP have no table entry and become '?'.
        const quint16 g = cp < 0x10000 ? table[cp] : 0;
        if (g == 0) {
            *o++ = '?';
        } else if (g < 0x100) {
            *o++ = char(g);
        } else {
            *o++ = char(g >> 8);
            *o++ = char(g & 0xFF);
        }
    }
    // Output never outruns input: ASCII is one byte for one, '?' uses at least one input byte, and
    // any GBK character comes from a UTF-8 sequence of two or more bytes.
    return o;
}

}  // namespace

QByteArray from_unicode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    bool ascii = true;
    for (QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // ASCII text has the same bytes in GBK, so iconv is skipped.
    if (ascii)
        return text.toLatin1();

    // Convert character by character only where iconv stops, so an unmappable
    // character becomes '?' and the rest converts normally.
    const QByteArray utf8 = text.toUtf8();
    Converter &c = to_gbk();
    size_t pos = 0;
    while (pos < size_t(utf8.size())) {
        bool failed = false;
        pos += c.run(utf8.constData() + pos, size_t(utf8.size()) - pos, out, failed);
        if (!failed)
            break;
        // Skip one UTF-8 sequence.
        unsigned char lead = uchar(utf8[qsizetype(pos)]);
        // Length of the rejected sequence, read from its lead byte, so the skip lands on the next
        // character.
        size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        pos += len;
        out.append('?');
    }
    return out;
}

QByteArray from_unicode_exact(QStringView text, QString *unmappable)
{
    QByteArray out = from_unicode(text);
    // Any '?' beyond those in the input must stand for an unmappable character. Empty text can
    // give a null array, so it is replaced to keep null meaning failure.
    if (out.count('?') == text.count(u'?')) {
        if (out.isNull())
            out = QByteArray("");
        return out;
    }
    // Some character became '?': name the first one for the message.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        qsizetype len = 1;
        // A surrogate pair is checked as one character.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            len = 2;
        }
        // Converts each character alone; a literal '?' is passed over because it would look like a
        // failure.
        if (cp != U'?' && from_unicode(text.sliced(i, len)) == "?") {
            if (unmappable)
                *unmappable = QStringLiteral("U+") + QString::number(quint32(cp), 16).toUpper().rightJustified(4, u'0');
            break;
        }
        // Also skips the low half of a pair.
        i += len - 1;
    }
    return QByteArray();
}

QByteArray from_utf8(QByteArrayView utf8)
{
    // Input size is enough because convert_utf8 never writes more bytes than it reads.
    QByteArray out(utf8.size(), Qt::Uninitialized);
    char *end = convert_utf8(reinterpret_cast<const unsigned char *>(utf8.data()), size_t(utf8.size()), out.data(),
                             OddSequence::PerByte);
    out.truncate(qsizetype(end - out.constData()));
    return out;
}

void append_from_utf8(std::string &out, std::string_view utf8, OddSequence odd)
{
    const size_t start = out.size();
    out.resize(start + utf8.size());
    char *end = convert_utf8(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), out.data() + start, odd);
    out.resize(size_t(end - out.data()));
}

QString to_unicode(QByteArrayView bytes)
{
    bool ascii = true;
    for (char b : bytes) {
        if (uchar(b) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes.data(), bytes.size());

    QByteArray out;
    Converter &c = to_utf8();
    size_t pos = 0;
    const size_t n = size_t(bytes.size());
    while (pos < n) {
        bool failed = false;
        pos += c.run(bytes.data() + pos, n - pos, out, failed);
        if (!failed)
            break;
        // An invalid or half character: replace it and go on after it.
        pos += size_t(char_length_at(bytes, qsizetype(pos)));
        out.append("\xEF\xBF\xBD");
    }
    return QString::fromUtf8(out);
}

int char_length_at(QByteArrayView bytes, qsizetype pos)
{
    if (pos >= bytes.size())
        return 0;
    // A lead byte counts as two only when a second byte exists; a lone lead byte at the end counts
    // as one.
    if (is_lead_byte(uchar(bytes[pos])) && pos + 1 < bytes.size())
        return 2;
    return 1;
}

int char_count(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    int count = 0;
    for (qsizetype i = 0; i < n; ++count)
        i += (is_lead_byte(uchar(bytes[i])) && i + 1 < n) ? 2 : 1;
    return count;
}

std::int16_t first_char_code(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return 0;
    const unsigned char b0 = uchar(bytes[0]);
    if (is_lead_byte(b0) && bytes.size() > 1)
        return std::int16_t(int((b0 << 8) | uchar(bytes[1])) - 65536);
    return std::int16_t(b0);
}

QByteArray cut(QByteArrayView bytes, qsizetype max_bytes)
{
    if (bytes.size() <= max_bytes)
        return bytes.toByteArray();
    qsizetype end = 0;
    while (end < max_bytes) {
        const int len = char_length_at(bytes, end);
        // Stops before a double-byte character that would cross max_bytes: "a" followed by a
        // two-byte character, cut at 2, gives "a".
        if (end + len > max_bytes)
            break;
        end += len;
    }
    return bytes.first(end).toByteArray();
}

QByteArray left_chars(QByteArrayView bytes, int max_chars)
{
    qsizetype end = 0;
    for (int n = 0; n < max_chars && end < bytes.size(); ++n)
        end += char_length_at(bytes, end);
    return bytes.first(end).toByteArray();
}

int compare(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (n > 0) {
        // memcmp compares bytes as unsigned, so double-byte characters (lead byte 0x81 and up)
        // sort after ASCII.
        const int c = std::memcmp(a.data(), b.data(), size_t(n));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

QByteArray trimmed(QByteArrayView bytes)
{
    return trimmed_view(bytes).toByteArray();
}

}  // namespace ktv::gbk
