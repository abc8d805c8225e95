#include "text/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace ktv::gbk {
namespace {

/** One iconv descriptor per direction, opened on first use (one UI thread per program). */
class Converter
{
public:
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
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        const size_t start = size_t(out.size());
        out.resize(qsizetype(start + in_len * 4 + 16));
        char *src = const_cast<char *>(in);
        size_t src_left = in_len;
        char *dst = out.data() + start;
        size_t dst_left = size_t(out.size()) - start;
        const size_t rc = iconv(m_cd, &src, &src_left, &dst, &dst_left);
        if (rc == size_t(-1))
            failed = true;
        out.resize(qsizetype(dst - out.data()));
        return in_len - src_left;
    }

    bool ok() const { return m_cd != iconv_t(-1); }

private:
    iconv_t m_cd;
};

Converter &to_gbk()
{
    thread_local Converter c("CP936", "UTF-8");
    return c;
}

Converter &to_utf8()
{
    thread_local Converter c("UTF-8", "CP936");
    return c;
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
        size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        pos += len;
        out.append('?');
    }
    return out;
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
    if (is_lead_byte(uchar(bytes[pos])) && pos + 1 < bytes.size())
        return 2;
    return 1;
}

int char_count(QByteArrayView bytes)
{
    int count = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        i += char_length_at(bytes, i);
        ++count;
    }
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
        const int c = std::memcmp(a.data(), b.data(), size_t(n));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

QByteArray trimmed(QByteArrayView bytes)
{
    qsizetype b = 0, e = bytes.size();
    while (b < e && (bytes[b] == ' ' || bytes[b] == '\t'))
        ++b;
    while (e > b && (bytes[e - 1] == ' ' || bytes[e - 1] == '\t'))
        --e;
    return bytes.sliced(b, e - b).toByteArray();
}

}  // namespace ktv::gbk
