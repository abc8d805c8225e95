#include "profile/profile.h"

#include "platform/filestamp.h"
#include "platform/regularfile.h"
#include "platform/safewrite.h"
#include "text/gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QDebug>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace ktv {
namespace {

struct Line
{
    qsizetype begin;  ///< first byte of the line
    qsizetype end;    ///< end of its text (before CR LF / LF)
    qsizetype next;   ///< first byte of the following line
};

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

bool same_name(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

/** The section name of a "[name]" line, or nothing. */
std::optional<QByteArrayView> section_of(QByteArrayView line)
{
    const QByteArrayView t = gbk::trimmed_view(line);
    if (t.isEmpty() || t[0] != '[')
        return std::nullopt;
    qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return gbk::trimmed_view(t.sliced(1, close - 1));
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
            in_section = same_name(*name, gbk::trimmed_view(section));
            if (in_section) {
                found.section = true;
                found.section_end = line.next;
            }
        } else if (in_section) {
            if (!gbk::trimmed_view(view).isEmpty())
                found.section_end = line.next;
            const QByteArrayView t = gbk::trimmed_view(view);
            if (!t.isEmpty() && t[0] != ';') {
                const qsizetype eq = view.indexOf('=');
                if (eq >= 0 && same_name(gbk::trimmed_view(view.first(eq)), gbk::trimmed_view(key))) {
                    found.key = true;
                    found.key_line = line;
                    found.value = gbk::trimmed_view(view.sliced(eq + 1));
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

/** Empty when the key can be written without breaking the file's lines, else why not. */
QString refusal(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    if (has_line_break(value) || value.contains('\0'))
        return QStringLiteral("a value may not hold a line break or a NUL");
    if (gbk::trimmed_view(section).isEmpty() || has_line_break(section) || section.contains(']')
        || section.contains('\0'))
        return QStringLiteral("a section name may not be empty nor hold a line break or ']'");
    if (gbk::trimmed_view(key).isEmpty() || has_line_break(key) || key.contains('=') || key.contains('\0'))
        return QStringLiteral("a key may not be empty nor hold a line break or '='");
    return QString();
}

/** Sets the key in \a text, as read from a file that \a exists or not. */
void put(QByteArray &text, bool exists, QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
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
}

/** The keys of a file, in file order: per section line, the keys that follow it. */
struct Parsed
{
    struct Entry
    {
        QByteArray key;    ///< trimmed name before the '='
        QByteArray value;  ///< trimmed text after it, up to a NUL; never null
    };
    struct Section
    {
        QByteArray name;
        std::vector<Entry> entries;
    };
    std::vector<Section> sections;

    /** The value of the key in the first section of that name; null when missing. */
    QByteArray value(QByteArrayView section, QByteArrayView key) const
    {
        const QByteArrayView s = gbk::trimmed_view(section);
        const QByteArrayView k = gbk::trimmed_view(key);
        for (const Section &sec : sections) {
            if (!same_name(sec.name, s))
                continue;
            for (const Entry &e : sec.entries) {
                if (same_name(e.key, k))
                    return e.value;
            }
            return QByteArray();  // only the first section of that name counts
        }
        return QByteArray();
    }
};

/** Reads the file's lines the way find() walks them. */
std::shared_ptr<const Parsed> parse(const QByteArray &text)
{
    auto parsed = std::make_shared<Parsed>();
    Parsed::Section *current = nullptr;
    for (qsizetype pos = 0; pos < text.size();) {
        const Line line = line_at(text, pos);
        const QByteArrayView view(text.constData() + line.begin, line.end - line.begin);
        if (auto name = section_of(view)) {
            parsed->sections.push_back({name->toByteArray(), {}});
            current = &parsed->sections.back();
        } else if (current) {
            const QByteArrayView t = gbk::trimmed_view(view);
            const qsizetype eq = view.indexOf('=');
            if (!t.isEmpty() && t[0] != ';' && eq >= 0) {
                QByteArray value = up_to_nul(gbk::trimmed_view(view.sliced(eq + 1)));
                if (value.isNull())
                    value = QByteArray("");
                current->entries.push_back({gbk::trimmed_view(view.first(eq)).toByteArray(), value});
            }
        }
        pos = line.next;
    }
    return parsed;
}

/**
 * A file changed this close to the moment it was read may change again within
 * the file system's time resolution without getting another stamp.
 */
constexpr qint64 settle_ns = qint64(2) * 1000000000;

/**
 * The parsed content of the last files read in this process. Callers read many
 * keys in a row; each read still checks the file's stamp, so a change made by
 * another program is seen on the next read.
 */
class ReadCache
{
public:
    static ReadCache &instance()
    {
        static ReadCache cache;
        return cache;
    }

    static void warn_too_large(const QString &path)
    {
        qWarning().noquote() << platform::too_large_text(path, Profile::max_file_bytes)
                             << "- read as an empty settings file";
    }

    std::shared_ptr<const Parsed> load(const QString &path)
    {
        platform::FileStamp now;
        if (platform::stamp_file(path, &now)) {
            for (auto it = m_files.begin(); it != m_files.end(); ++it) {
                if (it->path == path && it->stamp == now) {
                    std::rotate(m_files.begin(), it, it + 1);
                    return m_files.front().parsed;
                }
            }
        }

        // The stamp is taken from the open file before reading it, so what
        // is kept is never older than the stamp it is kept under.
        QFile f(path);
        if (!platform::open_regular_file(f))
            return parse(QByteArray());
        platform::FileStamp opened;
        const bool stamped = platform::stamp_open_file(f.handle(), &opened);
        // No more than the bound is read, even from a file growing meanwhile.
        if (stamped && opened.size > Profile::max_file_bytes) {
            warn_too_large(path);
            return parse(QByteArray());
        }
        const QByteArray text = f.read(Profile::max_file_bytes + 1);
        if (text.size() > Profile::max_file_bytes) {
            warn_too_large(path);
            return parse(QByteArray());
        }
        std::shared_ptr<const Parsed> parsed = parse(text);
        if (stamped && text.size() <= max_kept_bytes && opened.size == text.size()
            && platform::settled(opened, platform::now_ns(), settle_ns))
            keep(path, opened, parsed);
        return parsed;
    }

    void forget(const QString &path)
    {
        std::erase_if(m_files, [&](const File &file) { return file.path == path; });
    }

private:
    static constexpr qsizetype max_kept_bytes = 1 << 20;
    static constexpr size_t max_files = 8;

    struct File
    {
        QString path;
        platform::FileStamp stamp;
        std::shared_ptr<const Parsed> parsed;
    };

    void keep(const QString &path, const platform::FileStamp &stamp, std::shared_ptr<const Parsed> parsed)
    {
        std::erase_if(m_files, [&](const File &file) { return file.path == path; });
        m_files.insert(m_files.begin(), File{path, stamp, std::move(parsed)});
        if (m_files.size() > max_files)
            m_files.pop_back();
    }

    std::vector<File> m_files;  ///< most recently used first
};

}  // namespace

Profile::Profile(QString path) : m_path(std::move(path)) {}

QByteArray Profile::read_raw(QByteArrayView section, QByteArrayView key) const
{
    return ReadCache::instance().load(m_path)->value(section, key);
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

QString Profile::read_text(const settings::Setting &setting) const
{
    return gbk::to_unicode(read_str(setting));
}

int Profile::read_int(const settings::Setting &setting) const
{
    return read_int(setting.section, setting.key, leading_int(setting.fallback));
}

bool Profile::contains(QByteArrayView section, QByteArrayView key) const
{
    return !read_raw(section, key).isNull();
}

bool Profile::write_str(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    return write_all({{section.toByteArray(), key.toByteArray(), value.toByteArray()}});
}

bool Profile::write_all(const QList<Entry> &entries)
{
    m_error.clear();
    if (entries.isEmpty())
        return true;
    for (const Entry &e : entries) {
        const QString why = refusal(e.section, e.key, e.value);
        if (!why.isEmpty())
            return fail(QStringLiteral("cannot write %1: %2").arg(m_path, why));
    }

    // The other lines of the file are kept, so a file that cannot be read
    // whole is never written: the rewrite would lose them.
    platform::ReadFailure failure = platform::ReadFailure::None;
    QString why;
    std::optional<QByteArray> read = platform::read_regular_file(m_path, nullptr, &failure, &why, max_file_bytes);
    if (!read && failure != platform::ReadFailure::Missing)
        return fail(QStringLiteral("%1; nothing written").arg(why));
    bool exists = read.has_value();
    QByteArray text = read.value_or(QByteArray());
    for (const Entry &e : entries) {
        put(text, exists, e.section, e.key, e.value);
        exists = true;
    }

    ReadCache::instance().forget(m_path);
    QString write_error;
    if (!platform::write_whole_file(m_path, text, &write_error,
                                    owner_only(m_path) ? platform::FileAccess::OwnerOnly : platform::FileAccess::Keep))
        return fail(write_error + QStringLiteral("; the file is kept as it was"));
    return true;
}

QString Profile::unreadable_reason(const QString &native_file)
{
    QString why;
    const platform::ReadFailure failure = platform::check_regular_file(native_file, &why, max_file_bytes);
    return failure == platform::ReadFailure::None || failure == platform::ReadFailure::Missing ? QString() : why;
}

bool Profile::owner_only(const QString &native_file)
{
    return QFileInfo(native_file).fileName().compare(QLatin1String("roomdesk.ini"), Qt::CaseInsensitive) == 0;
}

bool Profile::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool Profile::write_text(QByteArrayView section, QByteArrayView key, const QString &value)
{
    QString unmappable;
    const QByteArray bytes = gbk::from_unicode_exact(value, &unmappable);
    if (bytes.isNull())
        return fail(QStringLiteral("cannot write %1: %2 has no GBK form").arg(m_path, unmappable));
    return write_str(section, key, bytes);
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
