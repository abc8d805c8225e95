/*
 * Holds the console's small file routines: folder listing with Windows-style wildcards, list
 * captions, the page jump by title initial and the end-time check. list_files lists the folder
 * with opendir, filters entries by type and pattern, stats each one through the folder's
 * descriptor, and sorts the results by case-folded name; count_files builds on it. page_of_initial
 * and end_time_reached read their fields with FieldReader, and time_is_up hands end_time_reached
 * the file's content at clock_now's reading.
 */
#include "listfile/listroutines.h"

#include "listfile/listrecord.h"
#include "listfile/singerregister.h"
#include "platform/paths.h"
#include "text/gbk.h"
#include "text/initials.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace ktv::listfile {
namespace {

// Trailing separators are chopped, but one character always remains, so a root such as "/"
// survives.
QString folder_native(const QString &folder)
{
    QString f = folder;
    while (f.size() > 1 && (f.endsWith(u'\\') || f.endsWith(u'/')))
        f.chop(1);
    return platform::native_path(f);
}

char16_t fold(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c; }

// Greedy match with one backtrack point: after a mismatch past a '*', the star swallows one more
// name character and matching resumes after it. For name "AB.TXT" and pattern "*.txt", the star
// takes nothing, then "A", then "AB", until '.' and "txt" match case-folded.
bool wildcard(const char16_t *n, const char16_t *ne, const char16_t *p, const char16_t *pe)
{
    // Iterative match with one backtrack point for the last '*'.
    const char16_t *star = nullptr, *star_n = nullptr;
    while (n < ne) {
        if (p < pe && (*p == u'?' || fold(*p) == fold(*n))) {
            ++n;
            ++p;
        } else if (p < pe && *p == u'*') {
            star = p++;
            star_n = n;
        } else if (star) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    // Stars left once the name is used up match an empty run, so "A*" matches "A".
    while (p < pe && *p == u'*')
        ++p;
    return p == pe;
}

/** Whether the permission bits let this process read a file (as access(R_OK) decides, without ACLs). */
class ReadPermission
{
public:
    // The effective group goes first. getgroups(0, nullptr) asks only for the count, and the
    // supplementary list is added only when the second call returns that same count.
    ReadPermission() : m_euid(::geteuid())
    {
        m_groups.push_back(::getegid());
        const int n = ::getgroups(0, nullptr);
        if (n > 0) {
            std::vector<gid_t> more(static_cast<size_t>(n));
            if (::getgroups(n, more.data()) == n)
                m_groups.insert(m_groups.end(), more.begin(), more.end());
        }
    }

    bool allows(const struct stat &st) const
    {
        if (m_euid == 0)
            return true;
        // Only one class of bits decides: the owner's when the uid matches, even if group or other
        // bits would allow more; likewise the group bits come before the other bits.
        if (st.st_uid == m_euid)
            return st.st_mode & S_IRUSR;
        if (std::find(m_groups.begin(), m_groups.end(), st.st_gid) != m_groups.end())
            return st.st_mode & S_IRGRP;
        return st.st_mode & S_IROTH;
    }

private:
    uid_t m_euid;
    std::vector<gid_t> m_groups;
};

}  // namespace

bool matches_pattern(QStringView name, QStringView pattern)
{
    const auto *n = reinterpret_cast<const char16_t *>(name.utf16());
    const auto *p = reinterpret_cast<const char16_t *>(pattern.utf16());
    return wildcard(n, n + name.size(), p, p + pattern.size());
}

std::vector<DirEntry> list_files(const QString &folder, const QString &pattern)
{
    std::vector<DirEntry> out;
    const QByteArray dir_name = QFile::encodeName(folder_native(folder));
    DIR *dir = ::opendir(dir_name.constData());
    if (!dir)
        return out;
    const int dfd = ::dirfd(dir);
    const ReadPermission permission;
    while (const dirent *e = ::readdir(dir)) {
        // d_type filters cheaply; DT_UNKNOWN (not reported) and DT_LNK go on to fstatat, which
        // follows links with flag 0 and keeps only regular files.
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
            continue;
        const QString name = QFile::decodeName(e->d_name);
        if (!matches_pattern(name, pattern))
            continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        out.push_back(DirEntry{name, qint64(st.st_size), permission.allows(st)});
    }
    ::closedir(dir);

    // Sort by name without regard to case, on keys made once per name.
    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        keys.emplace_back(out[i].name.toCaseFolded(), i);
    // Names that fold equal are ordered by their raw UTF-16 units, so "A.txt" comes before "a.txt"
    // in a fixed order.
    std::sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : out[a.second].name < out[b.second].name;
    });
    std::vector<DirEntry> sorted;
    sorted.reserve(out.size());
    for (const auto &k : keys)
        sorted.push_back(std::move(out[k.second]));
    return sorted;
}

int count_files(const QString &folder, const QString &pattern)
{
    int count = 0;
    for (const DirEntry &e : list_files(folder, pattern)) {
        if (e.size != 0)
            ++count;
    }
    return count;
}

QByteArray list_caption(int n, int kind, int sub)
{
    // Captions are GBK bytes; kind 2 takes the singer's register name, which is empty when none is
    // found, leaving only the suffix.
    switch (kind) {
    case 1:
        return QByteArray::number(n) + gbk::from_unicode(u"字部");
    case 2:
        return star_name_of(n) + gbk::from_unicode(u"的歌");
    case 3:
        switch (sub) {
        case 0: return gbk::from_unicode(u"粤语歌");
        case 1: return gbk::from_unicode(u"闽南歌、台语歌");
        case 2: return gbk::from_unicode(u"英文歌曲");
        case 3: return gbk::from_unicode(u"日文歌曲");
        default: return QByteArray();
        }
    case 4:
        return gbk::from_unicode(u"请您欣赏影视巨片!");
    default:
        return QByteArray();
    }
}

int page_of_initial(const QString &path, int threshold)
{
    const ListData data(platform::native_path(path));
    FieldReader reader = data.reader();
    QByteArrayView f[list_fields];
    qint64 k = 0;
    while (reader.next_record(f, list_fields)) {
        // k counts records from 1, so records 1 to 10 are page 1; for k = 11, (11 - 1) / 10 + 1
        // gives page 2.
        ++k;
        if (initials::reaches(gbk::first_char_code(f[2]), threshold))
            return int((k - 1) / songs_per_page + 1);
    }
    return no_page;
}

ClockReading clock_now()
{
    const QDateTime now = QDateTime::currentDateTime();
    return ClockReading{now.date().day(), now.time()};
}

namespace {

/** "H:MM:SS" or "H:MM", 24-hour, one or two digits a part; invalid QTime otherwise. */
QTime parse_time_of_day(QByteArrayView text)
{
    // Two or three parts split on ':', each one or two ASCII digits; missing seconds stay 0. "
    // 9:05 " gives 9, 5, 0, while "24:00" yields an invalid QTime.
    const QList<QByteArray> parts = gbk::trimmed(text).split(':');
    if (parts.size() < 2 || parts.size() > 3)
        return QTime();
    int v[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray &part = parts[i];
        if (part.isEmpty() || part.size() > 2)
            return QTime();
        for (char c : part) {
            if (c < '0' || c > '9')
                return QTime();
        }
        v[i] = part.toInt();
    }
    return QTime(v[0], v[1], v[2]);  // invalid beyond 23:59:59
}

int seconds_of(const QTime &t) { return t.hour() * 3600 + t.minute() * 60 + t.second(); }

}  // namespace

bool end_time_reached(QByteArrayView content, const ClockReading &now)
{
    FieldReader reader(content);
    QByteArrayView day_field, time_field;
    if (!reader.next(day_field) || !reader.next(time_field))
        return false;
    const QByteArray day_text = gbk::trimmed(day_field);
    // The day must start with a digit, so d is never negative, and the 64-bit subtraction below
    // cannot overflow even when decimal_prefix saturates.
    if (day_text.isEmpty() || day_text[0] < '0' || day_text[0] > '9')
        return false;
    const std::int64_t d = decimal_prefix(day_text);
    const QTime end = parse_time_of_day(time_field);
    if (!end.isValid() || !now.time_of_day.isValid())
        return false;

    // Example: with end day 30 and today 2, diff is -28, which counts as the previous month. With
    // end day 5 and today 5, it is over once past the end time. With end day 6 and today 5, it is
    // not over.
    const std::int64_t diff = std::int64_t(now.day_of_month) - d;
    const int now_s = seconds_of(now.time_of_day);
    const int end_s = seconds_of(end);
    if (diff >= 1 || diff <= -20)
        return now_s < end_s;
    if (diff == 0)
        return now_s > end_s;
    return false;
}

bool time_is_up(const ClockReading &now)
{
    const QString path = platform::native_path(u"D:\\endtime.log");
    if (!QFileInfo::exists(path))
        return false;
    const std::optional<QByteArray> content = read_whole_file(path);
    if (!content)
        return false;
    return end_time_reached(*content, now);
}

bool time_is_up()
{
    return time_is_up(clock_now());
}

}  // namespace ktv::listfile
