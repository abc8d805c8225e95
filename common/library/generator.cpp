#include "library/generator.h"

#include "platform/paths.h"
#include "platform/safecopy.h"
#include "profile/profile.h"
#include "store/database.h"
#include "text/gbk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <mutex>
#include <string_view>
#include <unistd.h>
#include <unordered_map>

namespace ktv::library {
namespace {

constexpr int max_word_count = 16;
constexpr int disk_count = 20;

/**
 * UTF-8 (as SQLite hands text out) to GBK through a table of every BMP code
 * point built once with iconv "CP936", so the conversion agrees with
 * gbk::from_unicode (an unmappable character becomes '?') at a fraction of its
 * cost per field.
 */
class Utf8ToGbk
{
public:
    static const Utf8ToGbk &instance()
    {
        static const Utf8ToGbk table;
        return table;
    }

    void append(const unsigned char *s, int n, std::string &out) const
    {
        int i = 0;
        while (i < n) {
            const unsigned char c = s[i];
            if (c < 0x80) {
                out.push_back(char(c));
                ++i;
                continue;
            }
            char32_t cp = 0;
            int len = 0;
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
            for (int k = 1; valid && k < len; ++k) {
                if ((s[i + k] & 0xC0) != 0x80)
                    valid = false;
                else
                    cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            if (!valid) {
                out.push_back('?');
                ++i;
                continue;
            }
            i += len;
            const quint16 g = cp < 0x10000 ? m_table[cp] : 0;
            if (g == 0)
                out.push_back('?');
            else if (g < 0x100)
                out.push_back(char(g));
            else {
                out.push_back(char(g >> 8));
                out.push_back(char(g & 0xFF));
            }
        }
    }

private:
    Utf8ToGbk() : m_table(0x10000, 0)
    {
        iconv_t cd = iconv_open("CP936", "UTF-32LE");
        if (cd == iconv_t(-1))
            return;
        for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp < 0xE000)
                continue;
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
            if (produced == 1)
                m_table[cp] = uchar(outb[0]);
            else if (produced == 2)
                m_table[cp] = quint16((uchar(outb[0]) << 8) | uchar(outb[1]));
        }
        iconv_close(cd);
    }

    std::vector<quint16> m_table;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

/** Blanks trimmed, as a view. */
std::string_view trim_view(std::string_view v)
{
    while (!v.empty() && is_blank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && is_blank(v.back()))
        v.remove_suffix(1);
    return v;
}

/** Appends \a value made fit for a quoted field (see list_field()). */
void append_field(std::string &out, std::string_view value)
{
    const size_t start = out.size();
    for (char c : value) {
        if (c == '"')
            c = '\'';
        else if (c == '\r' || c == '\n')
            c = ' ';
        out.push_back(c);
    }
    // Trim the blanks the replacement may have made at either end.
    size_t b = start, e = out.size();
    while (b < e && is_blank(out[b]))
        ++b;
    while (e > b && is_blank(out[e - 1]))
        --e;
    if (b != start || e != out.size()) {
        out.erase(e);
        out.erase(start, b - start);
    }
}

/** Leading decimal number after blanks, with optional sign, as a text-to-number read does. */
qint64 leading_number(std::string_view v)
{
    size_t i = 0;
    while (i < v.size() && is_blank(v[i]))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) {
        negative = v[i] == '-';
        ++i;
    }
    qint64 n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        if (n < (qint64(1) << 58))
            n = n * 10 + (v[i] - '0');
    }
    return negative ? -n : n;
}

int gbk_char_count(std::string_view v)
{
    int count = 0;
    for (size_t i = 0; i < v.size(); ++count)
        i += (gbk::is_lead_byte(uchar(v[i])) && i + 1 < v.size()) ? 2 : 1;
    return count;
}

enum Lang : quint8 { NoLang, Guo, Yue, Min, Tai, Eng, Jpn, Film, OtherLang };

Lang lang_of(std::string_view trimmed_gbk)
{
    if (trimmed_gbk.empty())
        return NoLang;
    static const std::pair<std::string_view, Lang> names[] = {
        {"\xB9\xFA", Guo}, {"\xD4\xC1", Yue}, {"\xC3\xF6", Min}, {"\xCC\xA8", Tai},
        {"\xD3\xA2", Eng}, {"\xC8\xD5", Jpn}, {"\xD3\xB0", Film},
    };
    for (const auto &[name, lang] : names) {
        if (trimmed_gbk == name)
            return lang;
    }
    return OtherLang;
}

/** Writes \a bytes as the whole content of \a path (created or emptied). */
bool write_whole_file(const QString &path, std::string_view bytes, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("写不进文件 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = QStringLiteral("写不进文件 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    if (::close(fd) != 0) {
        *error = QStringLiteral("写不进文件 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

QString gbk_text(std::string_view v) { return gbk::to_unicode(QByteArrayView(v.data(), qsizetype(v.size()))); }

}  // namespace

/** The rows of song_lib in memory: GBK bytes in one arena, one compact entry per row. */
struct Generator::Library
{
    struct Row
    {
        quint64 name_key = 0;   ///< first 8 bytes of the untrimmed title, big-endian, for the "s_name" order
        qint64 code_value = 0;  ///< numeric value of song_n, for the "song_num" order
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
    std::string arena;
    std::vector<Row> rows;
    std::vector<quint32> by_code;
    std::vector<quint32> by_name;

    std::string_view bytes(quint32 off, quint32 len) const { return std::string_view(arena).substr(off, len); }
    std::string_view record(const Row &r) const { return bytes(r.record, r.record_len); }
    static bool passes_film_test(const Row &r) { return r.lang != NoLang && r.lang != Film; }
};

bool read_singer_register(const QString &path, std::vector<RegisterEntry> *entries)
{
    entries->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    const char *p = data.constData();
    const char *end = p + data.size();

    auto next_field = [&](QByteArray *field) -> bool {
        while (p < end && (is_blank(*p) || *p == '\r' || *p == '\n'))
            ++p;
        if (p >= end)
            return false;
        if (*p == '"') {
            const char *start = ++p;
            while (p < end && *p != '"')
                ++p;
            *field = QByteArray(start, p - start);
            if (p < end)
                ++p;
            while (p < end && *p != ',' && *p != '\r' && *p != '\n')
                ++p;
        } else {
            const char *start = p;
            while (p < end && *p != ',' && *p != '\r' && *p != '\n')
                ++p;
            *field = QByteArray(start, p - start);
        }
        if (p < end && *p == ',')
            ++p;
        return true;
    };

    QByteArray f1, f2, f3;
    while (next_field(&f1)) {
        if (!next_field(&f2) || !next_field(&f3))
            break;
        RegisterEntry e;
        e.number = int(std::clamp<qint64>(leading_number(std::string_view(f1.constData(), size_t(f1.size()))),
                                          INT_MIN, INT_MAX));
        e.base_name = gbk::trimmed(f2);
        e.name = gbk::trimmed(f3);
        entries->push_back(std::move(e));
    }
    return true;
}

bool is_singer_base_name(const QByteArray &base_name)
{
    if (base_name.size() <= 4 || !base_name.startsWith("star"))
        return false;
    for (qsizetype i = 4; i < base_name.size(); ++i) {
        if (base_name[i] < '0' || base_name[i] > '9')
            return false;
    }
    return true;
}

QByteArray list_field(QByteArrayView gbk_value)
{
    std::string out;
    append_field(out, std::string_view(gbk_value.data(), size_t(gbk_value.size())));
    return QByteArray(out.data(), qsizetype(out.size()));
}

Generator::Generator(QString program_dir) : m_dir(std::move(program_dir))
{
    // Disk table: entry n is Disk_number/n + ":" when set; the prefix is its first two characters.
    const Profile ini(platform::path_under(m_dir, u"\\sys\\roomdesk.ini"));
    for (int n = 1; n <= disk_count; ++n) {
        const QByteArray value = ini.read_str("Disk_number", QByteArray::number(n), "");
        m_disks[size_t(n - 1)] = value.isEmpty() ? QByteArray() : gbk::left_chars(value + ':', 2);
    }
    m_register_loaded = read_singer_register(platform::path_under(m_dir, u"\\sys\\allstar.txt"), &m_register);
}

QByteArray Generator::drive_prefix(int dest_d) const
{
    if (dest_d < 1 || dest_d > disk_count)
        return {};
    return m_disks[size_t(dest_d - 1)];
}

QString Generator::end_text(Step step)
{
    switch (step) {
    case Step::Code:
        return QStringLiteral("代号列表生成完毕！");
    case Step::Words:
        return QStringLiteral("字数列表生成完毕！");
    case Step::Singers:
        return QStringLiteral("歌星列表生成完毕！");
    case Step::Langs:
        return QStringLiteral("语种列表生成完毕！");
    }
    return {};
}

void Generator::say(const QString &text)
{
    if (m_progress)
        m_progress(text);
}

GenerationResult Generator::run(Step step) { return run_steps({step}); }

GenerationResult Generator::run_all()
{
    return run_steps({Step::Code, Step::Words, Step::Singers, Step::Langs});
}

GenerationResult Generator::run_steps(const QList<Step> &steps)
{
    GenerationResult result;
    if (steps.isEmpty())
        return result;
    const QString out_dir = platform::path_under(m_dir, u"\\out");
    if (!QFileInfo(out_dir).isDir()) {
        result.ok = false;
        result.error = QStringLiteral("找不到列表文件夹 %1").arg(out_dir);
        return result;
    }

    Library lib;
    const bool code_first = steps.contains(Step::Code);
    if (!code_first) {
        if (steps.contains(Step::Words))
            say(QStringLiteral("正在生成1字部..."));
        else if (steps.contains(Step::Singers))
            say(QStringLiteral("正在生成歌星唱的歌..."));
        else
            say(QStringLiteral("正在生成各语种..."));
    }
    if (!load_library(lib, code_first, result))
        return result;

    if (steps.contains(Step::Code) && !write_code_list(lib, result))
        return result;
    if (steps.contains(Step::Words) && !write_word_lists(lib, result))
        return result;
    if (steps.contains(Step::Singers) && !write_singer_lists(lib, result))
        return result;
    if (steps.contains(Step::Langs) && !write_language_lists(lib, result))
        return result;
    return result;
}

bool Generator::load_library(Library &lib, bool announce_codes, GenerationResult &result)
{
    lib.path = platform::path_under(m_dir, u"\\song_qv.mdb");
    if (!QFileInfo(lib.path).isFile()) {
        result.ok = false;
        result.error = QStringLiteral("找不到歌库 %1").arg(lib.path);
        return false;
    }
    QString error;
    std::unique_ptr<store::Database> db = store::Database::open(lib.path, store::OpenOptions{}, &error);
    if (!db) {
        result.ok = false;
        result.error = QStringLiteral("打不开歌库 %1：%2").arg(lib.path, error);
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    const char *sql = "SELECT rowid, song_n, s_name, s_star, s_lang, dest_d, d_path, play_channel, num_word "
                      "FROM song_lib";
    if (sqlite3_prepare_v2(db->handle(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
        result.ok = false;
        result.error = QStringLiteral("歌库 %1 中没有可用的 song_lib 表：%2")
                           .arg(lib.path, QString::fromUtf8(sqlite3_errmsg(db->handle())));
        sqlite3_finalize(stmt);
        return false;
    }

    const Utf8ToGbk &conv = Utf8ToGbk::instance();
    std::string field;
    auto column = [&](int col, std::string &out) -> bool {
        out.clear();
        if (sqlite3_column_type(stmt, col) == SQLITE_NULL)
            return false;
        const unsigned char *text = sqlite3_column_text(stmt, col);
        conv.append(text, sqlite3_column_bytes(stmt, col), out);
        return true;
    };

    QElapsedTimer clock;
    clock.start();
    qint64 last_said = -1000;
    std::string code, name, star, lang, dest, path, channel;
    std::string &a = lib.arena;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Library::Row row;
        row.rowid = sqlite3_column_int64(stmt, 0);
        column(1, code);
        const bool has_name = column(2, name);
        column(3, star);
        column(4, lang);
        column(5, dest);
        column(6, path);
        column(7, channel);
        if (sqlite3_column_type(stmt, 8) == SQLITE_INTEGER)
            row.old_num_word = int(sqlite3_column_int64(stmt, 8));
        else
            row.old_num_word = sqlite3_column_type(stmt, 8) == SQLITE_NULL ? -1 : -2;

        row.code_value = leading_number(code);
        row.lang = lang_of(trim_view(lang));

        // The finished list record: "code","prefix+path","title","channel" CR LF.
        row.record = quint32(a.size());
        a.push_back('"');
        row.code = quint32(a.size());
        append_field(a, trim_view(code));
        row.code_len = quint32(a.size() - row.code);
        a.append("\",\"");
        const qint64 disk = leading_number(dest);
        if (disk >= 1 && disk <= disk_count)
            a.append(m_disks[size_t(disk - 1)].constData(), size_t(m_disks[size_t(disk - 1)].size()));
        append_field(a, trim_view(path));
        a.append("\",\"");
        const size_t title_at = a.size();
        append_field(a, trim_view(name));
        row.words = quint8(std::min(255, gbk_char_count(std::string_view(a).substr(title_at))));
        a.append("\",\"");
        const size_t channel_at = a.size();
        append_field(a, trim_view(channel));
        if (a.size() == channel_at)
            a.push_back('5');
        a.append("\"\r\n");
        row.record_len = quint32(a.size() - row.record);

        // Untrimmed title for the title order, trimmed singer name for matching.
        row.name = quint32(a.size());
        a.append(name);
        row.name_len = quint32(name.size());
        for (size_t k = 0; k < 8; ++k)
            row.name_key = (row.name_key << 8) | (k < name.size() ? uchar(name[k]) : 0);
        const std::string_view star_trimmed = trim_view(star);
        row.star = quint32(a.size());
        a.append(star_trimmed);
        row.star_len = quint32(star_trimmed.size());

        // num_word: characters of the untrimmed title; no value when the title has none.
        row.new_num_word = has_name && !trim_view(name).empty() ? gbk_char_count(name) : -1;

        if (a.size() > 0xF0000000u) {
            sqlite3_finalize(stmt);
            result.ok = false;
            result.error = QStringLiteral("歌库 %1 太大").arg(lib.path);
            return false;
        }
        lib.rows.push_back(row);

        if (announce_codes && m_progress && (lib.rows.size() & 255) == 1 && clock.elapsed() - last_said >= 100) {
            last_said = clock.elapsed();
            say(QStringLiteral("正在生成") + gbk_text(lib.bytes(row.code, row.code_len)));
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        result.ok = false;
        result.error = QStringLiteral("读歌库 %1 出错：%2").arg(lib.path, QString::fromUtf8(sqlite3_errmsg(db->handle())));
        return false;
    }
    result.songs = int(lib.rows.size());

    const size_t n = lib.rows.size();
    lib.by_code.resize(n);
    lib.by_name.resize(n);
    for (size_t i = 0; i < n; ++i)
        lib.by_code[i] = lib.by_name[i] = quint32(i);
    const auto &rows = lib.rows;
    // Rows come in row order, so a stable sort keeps ties in row order.
    std::stable_sort(lib.by_code.begin(), lib.by_code.end(),
                     [&](quint32 x, quint32 y) { return rows[x].code_value < rows[y].code_value; });
    std::stable_sort(lib.by_name.begin(), lib.by_name.end(), [&](quint32 x, quint32 y) {
        const Library::Row &rx = rows[x], &ry = rows[y];
        if (rx.name_key != ry.name_key)
            return rx.name_key < ry.name_key;
        const std::string_view nx = lib.bytes(rx.name, rx.name_len), ny = lib.bytes(ry.name, ry.name_len);
        return nx < ny;  // char_traits<char>::compare is unsigned (memcmp)
    });
    return true;
}

bool Generator::write_code_list(const Library &lib, GenerationResult &result)
{
    std::string out;
    out.reserve(lib.arena.size() / 2);
    for (quint32 i : lib.by_code) {
        const Library::Row &r = lib.rows[i];
        if (Library::passes_film_test(r))
            out.append(lib.record(r));
    }
    if (!lib.rows.empty()) {
        const Library::Row &last = lib.rows[lib.by_code.back()];
        say(QStringLiteral("正在生成") + gbk_text(lib.bytes(last.code, last.code_len)));
    }
    QString error;
    if (!write_whole_file(platform::path_under(m_dir, u"\\out\\num_of_song.txt"), out, &error)) {
        result.ok = false;
        result.error = error;
        return false;
    }
    say(end_text(Step::Code));
    return true;
}

bool Generator::write_word_lists(const Library &lib, GenerationResult &result)
{
    std::array<std::string, max_word_count + 1> files;
    for (quint32 i : lib.by_name) {
        const Library::Row &r = lib.rows[i];
        if (r.words >= 1 && r.words <= max_word_count && Library::passes_film_test(r))
            files[r.words].append(lib.record(r));
    }
    for (int n = 1; n <= max_word_count; ++n) {
        say(QStringLiteral("正在生成%1字部...").arg(n));
        QString error;
        const QString path = platform::path_under(m_dir, QStringLiteral("\\out\\w%1.txt").arg(n));
        if (!write_whole_file(path, files[size_t(n)], &error)) {
            result.ok = false;
            result.error = error;
            return false;
        }
    }
    say(end_text(Step::Words));
    return true;
}

bool Generator::write_singer_lists(const Library &lib, GenerationResult &result)
{
    if (!m_register_loaded) {
        result.ok = false;
        result.error = QStringLiteral("找不到歌星登记表 %1").arg(platform::path_under(m_dir, u"\\sys\\allstar.txt"));
        return false;
    }
    const QString out_dir = platform::path_under(m_dir, u"\\out");

    // Singer name -> register entries (register order); one output buffer per file name.
    std::unordered_map<std::string_view, std::vector<int>> by_name;
    std::unordered_map<std::string_view, int> file_of_base;
    std::vector<int> file_index(m_register.size(), -1);
    std::vector<std::string> files;
    std::vector<QByteArray> file_names;
    by_name.reserve(m_register.size());
    for (size_t i = 0; i < m_register.size(); ++i) {
        const RegisterEntry &e = m_register[i];
        if (!is_singer_base_name(e.base_name)) {
            result.warnings << QStringLiteral("歌星登记表第 %1 条的文件名 \"%2\" 不可用，已跳过")
                                   .arg(i + 1)
                                   .arg(gbk::to_unicode(e.base_name));
            continue;
        }
        const std::string_view base(e.base_name.constData(), size_t(e.base_name.size()));
        auto [it, added] = file_of_base.try_emplace(base, int(files.size()));
        if (added) {
            files.emplace_back();
            file_names.push_back(e.base_name + ".txt");
        }
        file_index[i] = it->second;
        by_name[std::string_view(e.name.constData(), size_t(e.name.size()))].push_back(int(i));
    }

    say(QStringLiteral("正在生成歌星唱的歌..."));
    for (quint32 i : lib.by_name) {
        const Library::Row &r = lib.rows[i];
        if (!Library::passes_film_test(r))
            continue;
        const auto found = by_name.find(lib.bytes(r.star, r.star_len));
        if (found == by_name.end())
            continue;
        for (int entry : found->second)
            files[size_t(file_index[size_t(entry)])].append(lib.record(r));
    }

    // Old singer files go first, so a singer who lost every song keeps no file.
    const QStringList old = QDir(out_dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : old) {
        if (name.startsWith(QLatin1String("star"), Qt::CaseInsensitive)
            && name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
            if (!QFile::remove(out_dir + QLatin1Char('/') + name)) {
                result.ok = false;
                result.error = QStringLiteral("删不掉旧的歌星列表 %1").arg(out_dir + QLatin1Char('/') + name);
                return false;
            }
        }
    }
    for (size_t f = 0; f < files.size(); ++f) {
        if (files[f].empty())
            continue;
        QString error;
        if (!write_whole_file(out_dir + QLatin1Char('/') + QString::fromLatin1(file_names[f]), files[f], &error)) {
            result.ok = false;
            result.error = error;
            return false;
        }
        ++result.singer_files;
    }
    say(end_text(Step::Singers));

    const QString templ = platform::path_under(m_dir, u"\\star_py.mdb");
    const QString table = platform::path_under(m_dir, u"\\star_pynew.mdb");
    if (QFileInfo(templ).isFile()) {
        QString error;
        if (!platform::safe_copy(templ, table, platform::CopyCheck::Database, &error))
            result.warnings << QStringLiteral("复制 %1 到 %2 失败：%3").arg(templ, table, error);
    }

    // SINGER-TABLE REBUILD: SET_STAR_ARRAY(out folder + "\", "star*.txt") of
    // library/singertable.h goes here; result.singer_rows takes its count.
    return true;
}

bool Generator::write_language_lists(Library &lib, GenerationResult &result)
{
    say(QStringLiteral("正在生成各语种..."));

    // First pass: num_word of every row, saved in one transaction. Rows that
    // already hold the right value are left alone (same result, far fewer writes).
    {
        QString error;
        std::unique_ptr<store::Database> db = store::Database::open(lib.path, store::OpenOptions{}, &error);
        if (!db) {
            result.ok = false;
            result.error = QStringLiteral("打不开歌库 %1：%2").arg(lib.path, error);
            return false;
        }
        sqlite3 *h = db->handle();
        sqlite3_stmt *update = nullptr;
        bool ok = db->begin()
                  && sqlite3_prepare_v2(h, "UPDATE song_lib SET num_word = ?1 WHERE rowid = ?2", -1, &update,
                                        nullptr) == SQLITE_OK;
        for (size_t i = 0; ok && i < lib.rows.size(); ++i) {
            const Library::Row &r = lib.rows[i];
            if (r.old_num_word == r.new_num_word)
                continue;
            if (r.new_num_word < 0)
                sqlite3_bind_null(update, 1);
            else
                sqlite3_bind_int(update, 1, r.new_num_word);
            sqlite3_bind_int64(update, 2, r.rowid);
            ok = sqlite3_step(update) == SQLITE_DONE;
            sqlite3_reset(update);
        }
        const QString why = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(update);
        if (ok)
            ok = db->commit();
        if (!ok) {
            db->rollback();
            result.ok = false;
            result.error = QStringLiteral("歌库 %1 的 num_word 写不进去：%2").arg(lib.path, db->error().isEmpty() ? why : db->error());
            return false;
        }
    }

    // Second pass: a missing language counts as "国", which has no file.
    std::array<std::string, 5> files;
    for (quint32 i : lib.by_name) {
        const Library::Row &r = lib.rows[i];
        int f = -1;
        switch (r.lang) {
        case Yue: f = 0; break;
        case Min:
        case Tai: f = 1; break;
        case Eng: f = 2; break;
        case Jpn: f = 3; break;
        case Film: f = 4; break;
        default: break;
        }
        if (f >= 0)
            files[size_t(f)].append(lib.record(r));
    }
    static const char16_t *const names[] = {u"\\out\\lang0.txt", u"\\out\\lang1.txt", u"\\out\\lang2.txt",
                                            u"\\out\\lang3.txt", u"\\out\\ying0.txt"};
    for (size_t f = 0; f < files.size(); ++f) {
        QString error;
        if (!write_whole_file(platform::path_under(m_dir, QStringView(names[f])), files[f], &error)) {
            result.ok = false;
            result.error = error;
            return false;
        }
    }
    say(end_text(Step::Langs));
    return true;
}

}  // namespace ktv::library
