#include "profile/profile.h"

#include "text/gbk.h"

#include <QFile>
#include <QSaveFile>

#include <optional>

namespace ktv {
namespace {

struct Line
{
    qsizetype begin;  ///< first byte of the line
    qsizetype end;    ///< end of its text (before CR LF / LF)
    qsizetype next;   ///< first byte of the following line
};

QByteArray read_file(const QString &path, bool *exists = nullptr)
{
    QFile f(path);
    const bool ok = f.open(QIODevice::ReadOnly);
    if (exists)
        *exists = ok;
    return ok ? f.readAll() : QByteArray();
}

Line line_at(const QByteArray &text, qsizetype pos)
{
    qsizetype nl = text.indexOf('\n', pos);
    if (nl < 0)
        nl = text.size();
    qsizetype end = nl;
    if (end > pos && text[end - 1] == '\r')
        --end;
    return {pos, end, nl < text.size() ? nl + 1 : nl};
}

QByteArrayView trim_view(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && (v[b] == ' ' || v[b] == '\t'))
        ++b;
    while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t'))
        --e;
    return v.sliced(b, e - b);
}

bool same_name(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

/** The section name of a "[name]" line, or nothing. */
std::optional<QByteArrayView> section_of(QByteArrayView line)
{
    const QByteArrayView t = trim_view(line);
    if (t.isEmpty() || t[0] != '[')
        return std::nullopt;
    qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return trim_view(t.sliced(1, close - 1));
}

/** Where a key lives in the text: the line, and the value's span. */
struct Found
{
    bool section = false;
    qsizetype section_end = 0;  ///< just after the section's last non-blank line
    bool key = false;
    Line key_line{};
    QByteArrayView value;
};

Found find(const QByteArray &text, QByteArrayView section, QByteArrayView key)
{
    Found found;
    bool in_section = false;
    for (qsizetype pos = 0; pos < text.size();) {
        const Line line = line_at(text, pos);
        const QByteArrayView view(text.constData() + line.begin, line.end - line.begin);
        if (auto name = section_of(view)) {
            if (in_section)
                break;  // only the first section of that name counts
            in_section = same_name(*name, trim_view(section));
            if (in_section) {
                found.section = true;
                found.section_end = line.next;
            }
        } else if (in_section) {
            if (!trim_view(view).isEmpty())
                found.section_end = line.next;
            const QByteArrayView t = trim_view(view);
            if (!t.isEmpty() && t[0] != ';') {
                const qsizetype eq = view.indexOf('=');
                if (eq >= 0 && same_name(trim_view(view.first(eq)), trim_view(key))) {
                    found.key = true;
                    found.key_line = line;
                    found.value = trim_view(view.sliced(eq + 1));
                    return found;
                }
            }
        }
        pos = line.next;
    }
    return found;
}

QByteArray up_to_nul(QByteArrayView v)
{
    const qsizetype nul = v.indexOf('\0');
    return (nul >= 0 ? v.first(nul) : v).toByteArray();
}

bool has_line_break(QByteArrayView v)
{
    return v.contains('\r') || v.contains('\n');
}

}  // namespace

Profile::Profile(QString path) : m_path(std::move(path)) {}

QByteArray Profile::read_raw(QByteArrayView section, QByteArrayView key) const
{
    const QByteArray text = read_file(m_path);
    const Found f = find(text, section, key);
    if (!f.key)
        return QByteArray();
    QByteArray value = up_to_nul(f.value);
    if (value.isNull())
        value = QByteArray("");
    return value;
}

QByteArray Profile::read_str(QByteArrayView section, QByteArrayView key, QByteArrayView fallback) const
{
    const QByteArray raw = read_raw(section, key);
    const QByteArray value = raw.isNull() ? up_to_nul(fallback) : raw;
    QByteArray cut = gbk::cut(value, max_value_bytes);
    if (cut.isNull())
        cut = QByteArray("");
    return cut;
}

QString Profile::read_text(QByteArrayView section, QByteArrayView key, const QString &fallback) const
{
    return gbk::to_unicode(read_str(section, key, gbk::from_unicode(fallback)));
}

int Profile::read_int(QByteArrayView section, QByteArrayView key, int fallback) const
{
    const QByteArray raw = read_raw(section, key);
    if (raw.isNull())
        return fallback;
    return leading_int(raw);
}

bool Profile::contains(QByteArrayView section, QByteArrayView key) const
{
    return !read_raw(section, key).isNull();
}

bool Profile::write_str(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    if (has_line_break(value) || has_line_break(section) || has_line_break(key) || key.contains('=')
        || section.contains(']') || trim_view(key).isEmpty() || trim_view(section).isEmpty()
        || value.contains('\0') || key.contains('\0') || section.contains('\0'))
        return false;

    bool exists = false;
    QByteArray text = read_file(m_path, &exists);
    const bool crlf = !exists || text.indexOf('\n') < 0 || text.indexOf("\r\n") >= 0;
    const QByteArray eol = crlf ? QByteArray("\r\n") : QByteArray("\n");

    const Found f = find(text, section, key);
    if (f.key) {
        // Keep the key's own spelling and everything before the '='.
        const qsizetype eq = text.indexOf('=', f.key_line.begin);
        text.replace(eq + 1, f.key_line.end - eq - 1, value.toByteArray());
    } else {
        const QByteArray entry = key.toByteArray() + '=' + value.toByteArray() + eol;
        if (f.section) {
            qsizetype at = f.section_end;
            QByteArray insert = entry;
            if (at > 0 && text[at - 1] != '\n')
                insert.prepend(eol);
            text.insert(at, insert);
        } else {
            if (!text.isEmpty() && !text.endsWith('\n'))
                text.append(eol);
            text.append('[' + section.toByteArray() + ']' + eol + entry);
        }
    }

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(text) != text.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool Profile::write_text(QByteArrayView section, QByteArrayView key, const QString &value)
{
    return write_str(section, key, gbk::from_unicode(value));
}

int leading_int(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    qint64 n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        if (n > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
    }
    return int(n);
}

}  // namespace ktv
