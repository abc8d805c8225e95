#include "library/generator.h"

#include "library/singertable.h"
#include "listfile/listrecord.h"
#include "platform/paths.h"
#include "platform/safecopy.h"
#include "profile/profile.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"
#include "text/gbk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace ktv::library {
namespace {

constexpr int max_word_count = 16;
constexpr int disk_count = 20;

/**
 * Allocator for the large in-memory tables of a run (rows, text arena):
 * big blocks come straight from mmap with transparent huge pages requested,
 * which saves most of the page faults of filling some 50 MB once.
 */
template <class T>
struct HugePageAllocator
{
    using value_type = T;
    static constexpr size_t threshold = size_t(4) << 20;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U> &) noexcept
    {
    }

    T *allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < threshold)
            return std::allocator<T>().allocate(n);
        void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE);  // a hint: ignored where huge pages are off
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < threshold)
            std::allocator<T>().deallocate(p, n);
        else
            ::munmap(p, bytes);
    }
    template <class U>
    bool operator==(const HugePageAllocator<U> &) const noexcept
    {
        return true;
    }
};

using Arena = std::basic_string<char, std::char_traits<char>, HugePageAllocator<char>>;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

/** Appends \a value made fit for a quoted field (see list_field()): trimmed, then mended. */
template <class String>
void append_field(String &out, std::string_view value)
{
    while (!value.empty() && (is_blank(value.front()) || value.front() == '\r' || value.front() == '\n'))
        value.remove_prefix(1);
    while (!value.empty() && (is_blank(value.back()) || value.back() == '\r' || value.back() == '\n'))
        value.remove_suffix(1);
    listfile::append_field_bytes(out, value, listfile::UnfitBytes::Mend);
}

/**
 * Sort key of the "song_num" order: the value the table store orders that
 * index by, mapped onto unsigned integers that compare like the doubles.
 */
quint64 code_order_key(std::string_view v)
{
    double value = store::leading_number(v);
    if (value == 0)
        value = 0;  // "-0" orders as 0
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
}

enum Lang : quint8 { NoLang, Guo, Yue, Min, Tai, Eng, Jpn, Film, OtherLang };

/** The language of a trimmed "s_lang" value (UTF-8, as the database holds it). */
Lang lang_of(std::string_view trimmed_utf8)
{
    if (trimmed_utf8.empty())
        return NoLang;
    static const std::pair<std::string_view, Lang> names[] = {
        {"\xE5\x9B\xBD", Guo}, {"\xE7\xB2\xA4", Yue}, {"\xE9\x97\xBD", Min}, {"\xE5\x8F\xB0", Tai},
        {"\xE8\x8B\xB1", Eng}, {"\xE6\x97\xA5", Jpn}, {"\xE5\xBD\xB1", Film},
    };  // 国 粤 闽 台 英 日 影
    for (const auto &[name, lang] : names) {
        if (trimmed_utf8 == name)
            return lang;
    }
    return OtherLang;
}

QString gbk_text(std::string_view v) { return gbk::to_unicode(QByteArrayView(v.data(), qsizetype(v.size()))); }

}  // namespace

/** The rows of song_lib in memory: GBK bytes in one arena, one compact entry per row. */
struct Generator::Library
{
    struct Row
    {
        quint64 name_key = 0;   ///< first 8 bytes of the untrimmed title, big-endian, for the "s_name" order
        quint64 code_key = 0;   ///< numeric value of song_n, for the "song_num" order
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
    Arena arena;
    std::vector<Row, HugePageAllocator<Row>> rows;
    std::vector<quint32> by_code;
    std::vector<quint32> by_name;

    std::string_view bytes(quint32 off, quint32 len) const { return std::string_view(arena).substr(off, len); }
    std::string_view record(const Row &r) const { return bytes(r.record, r.record_len); }
    static bool passes_film_test(const Row &r) { return r.lang != NoLang && r.lang != Film; }

    /**
     * Writes the records of \a list (row indexes, in that order) as the whole
     * file \a path. The records go straight from the arena to the file in
     * gathered writes, without being copied into a buffer first.
     */
    bool write_list(const QString &path, const quint32 *list, size_t n, QString *error) const
    {
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            *error = QStringLiteral("写不进文件 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        constexpr size_t batch = 1024;  // IOV_MAX on Linux
        iovec iov[batch];
        size_t k = 0;
        bool ok = true;
        while (ok && k < n) {
            size_t count = 0;
            size_t bytes = 0;
            for (; count < batch && k < n; ++count, ++k) {
                const Row &r = rows[list[k]];
                // Neighbouring records of one row order are often neighbours in the arena too.
                if (count > 0 && static_cast<const char *>(iov[count - 1].iov_base) + iov[count - 1].iov_len
                                     == arena.data() + r.record) {
                    iov[count - 1].iov_len += r.record_len;
                    --count;
                } else {
                    iov[count].iov_base = const_cast<char *>(arena.data() + r.record);
                    iov[count].iov_len = r.record_len;
                }
                bytes += r.record_len;
            }
            ok = write_gathered(fd, iov, count, bytes);
        }
        const int write_errno = ok ? 0 : errno;
        if (::close(fd) != 0 || !ok) {
            const int why = ok ? errno : write_errno;
            *error = QStringLiteral("写不进文件 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(why)));
            return false;
        }
        return true;
    }

    /** writev() until all \a bytes of \a iov are written. */
    static bool write_gathered(int fd, iovec *iov, size_t count, size_t bytes)
    {
        while (bytes > 0) {
            const ssize_t w = ::writev(fd, iov, int(count));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            bytes -= size_t(w);
            size_t done = size_t(w);
            while (count > 0 && done >= iov->iov_len) {
                done -= iov->iov_len;
                ++iov;
                --count;
            }
            if (count > 0) {
                iov->iov_base = static_cast<char *>(iov->iov_base) + done;
                iov->iov_len -= done;
            }
        }
        return true;
    }

};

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
    reload();
}

void Generator::reload()
{
    // Disk table: entry n is Disk_number/n + ":" when set; the prefix is its first two characters.
    const Profile ini(platform::path_under(m_dir, u"\\sys\\roomdesk.ini"));
    for (int n = 1; n <= disk_count; ++n) {
        const QByteArray value = ini.read_str(settings::disk_section, QByteArray::number(n), "");
        m_disks[size_t(n - 1)] = value.isEmpty() ? QByteArray() : gbk::left_chars(value + ':', 2);
    }
    // Singer register: number, base name and name of each record, trimmed.
    const QString register_path = platform::path_under(m_dir, u"\\sys\\allstar.txt");
    m_register.clear();
    m_register_loaded = QFileInfo(register_path).isFile() && QFileInfo(register_path).isReadable();
    if (m_register_loaded) {
        m_register = listfile::read_singer_register(register_path);
        for (listfile::SingerEntry &e : m_register) {
            e.base_name = gbk::trimmed(e.base_name);
            e.name = gbk::trimmed(e.name);
        }
    }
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
    // A copy, so that a handler that lets events run (and so may start
    // another run with another handler) never replaces the function it runs in.
    if (m_progress) {
        const Progress progress = m_progress;
        progress(text);
    }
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
    // The walk reads every page of the table and stops with an error on a
    // damaged one, so the separate check at open is left out here.
    store::OpenOptions options;
    options.quick_check = false;
    std::unique_ptr<store::Database> db = store::Database::open(lib.path, options, &error);
    if (!db) {
        result.ok = false;
        result.error = QStringLiteral("打不开歌库 %1：%2").arg(lib.path, error);
        return false;
    }
    store::Statement stmt(*db, "SELECT rowid, song_n, s_name, s_star, s_lang, dest_d, d_path, play_channel, num_word "
                               "FROM song_lib ORDER BY rowid");
    if (!stmt.ok()) {
        result.ok = false;
        result.error = QStringLiteral("歌库 %1 中没有可用的 song_lib 表：%2").arg(lib.path, stmt.error());
        return false;
    }

    // Room for the rows up front (the highest row id and the file size are
    // cheap estimates), so the arena is not copied again and again as it grows.
    {
        store::Statement max(*db, "SELECT max(rowid) FROM song_lib");
        if (max.ok() && max.step() == store::Statement::Step::Row) {
            const qint64 estimate = std::clamp<qint64>(max.column_int(0), 0, 4000000);
            lib.rows.reserve(size_t(estimate));
            lib.arena.reserve(size_t(std::min<qint64>(QFileInfo(lib.path).size() + estimate * 32, 1u << 30)));
        }
    }

    // Language and disk number are read from the UTF-8 text as it is: the
    // language names compare as UTF-8, the digits are the same in both forms.
    auto raw = [&](int col) -> std::string_view { return stmt.column_utf8(col); };
    auto column = [&](int col, std::string &out) -> bool {
        out.clear();
        if (stmt.column_type(col) == store::Statement::Type::Null)
            return false;
        // A sequence shaped like UTF-8 that names no character gives one '?'.
        gbk::append_from_utf8(out, stmt.column_utf8(col), gbk::OddSequence::Whole);
        return true;
    };

    QElapsedTimer clock;
    clock.start();
    qint64 last_said = -1000;
    std::string code, name, star, path, channel;
    Arena &a = lib.arena;
    store::Statement::Step step;
    while ((step = stmt.step()) == store::Statement::Step::Row) {
        Library::Row row;
        row.rowid = stmt.column_int(0);
        column(1, code);
        const bool has_name = column(2, name);
        column(3, star);
        row.lang = lang_of(gbk::trimmed_view(raw(4)));
        const qint64 disk = listfile::decimal_prefix(QByteArrayView(raw(5).data(), qsizetype(raw(5).size())));
        column(6, path);
        column(7, channel);
        if (stmt.column_type(8) == store::Statement::Type::Integer)
            row.old_num_word = int(stmt.column_int(8));
        else
            row.old_num_word = stmt.column_type(8) == store::Statement::Type::Null ? -1 : -2;

        row.code_key = code_order_key(code);

        // The finished list record: "code","prefix+path","title","channel" CR LF.
        row.record = quint32(a.size());
        a.push_back('"');
        row.code = quint32(a.size());
        append_field(a, gbk::trimmed_view(std::string_view(code)));
        row.code_len = quint32(a.size() - row.code);
        a.append("\",\"");
        if (disk >= 1 && disk <= disk_count)
            a.append(m_disks[size_t(disk - 1)].constData(), size_t(m_disks[size_t(disk - 1)].size()));
        append_field(a, gbk::trimmed_view(std::string_view(path)));
        a.append("\",\"");
        const size_t title_at = a.size();
        append_field(a, gbk::trimmed_view(std::string_view(name)));
        row.words = quint8(std::min(255, gbk::char_count(std::string_view(a).substr(title_at))));
        a.append("\",\"");
        const size_t channel_at = a.size();
        append_field(a, gbk::trimmed_view(std::string_view(channel)));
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
        const std::string_view star_trimmed = gbk::trimmed_view(std::string_view(star));
        row.star = quint32(a.size());
        a.append(star_trimmed);
        row.star_len = quint32(star_trimmed.size());

        // num_word: characters of the untrimmed title; no value when the title has none.
        row.new_num_word = has_name && !gbk::trimmed_view(std::string_view(name)).empty() ? gbk::char_count(name) : -1;

        if (a.size() > 0xF0000000u) {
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
    if (step != store::Statement::Step::Done) {
        result.ok = false;
        result.error = QStringLiteral("读歌库 %1 出错：%2").arg(lib.path, stmt.error());
        return false;
    }
    result.songs = int(lib.rows.size());

    // Both orders sort compact keys in one contiguous array; the row index
    // breaks ties, and rows were read in row order, so ties stay in row order.
    const size_t n = lib.rows.size();
    struct Key
    {
        quint64 key;
        quint32 row;
    };
    std::vector<Key> keys(n);
    for (size_t i = 0; i < n; ++i)
        keys[i] = {lib.rows[i].code_key, quint32(i)};
    std::sort(keys.begin(), keys.end(),
              [](const Key &x, const Key &y) { return x.key != y.key ? x.key < y.key : x.row < y.row; });
    lib.by_code.resize(n);
    for (size_t i = 0; i < n; ++i)
        lib.by_code[i] = keys[i].row;

    for (size_t i = 0; i < n; ++i)
        keys[i] = {lib.rows[i].name_key, quint32(i)};
    std::sort(keys.begin(), keys.end(), [&](const Key &x, const Key &y) {
        if (x.key != y.key)
            return x.key < y.key;
        const Library::Row &rx = lib.rows[x.row], &ry = lib.rows[y.row];
        // Past the first 8 bytes: unsigned byte order (char_traits<char>::compare is memcmp).
        const int c = lib.bytes(rx.name, rx.name_len).compare(lib.bytes(ry.name, ry.name_len));
        return c != 0 ? c < 0 : x.row < y.row;
    });
    lib.by_name.resize(n);
    for (size_t i = 0; i < n; ++i)
        lib.by_name[i] = keys[i].row;
    return true;
}

bool Generator::write_code_list(const Library &lib, GenerationResult &result)
{
    std::vector<quint32> rows;
    rows.reserve(lib.rows.size());
    for (quint32 i : lib.by_code) {
        if (Library::passes_film_test(lib.rows[i]))
            rows.push_back(i);
    }
    if (!rows.empty()) {
        const Library::Row &last = lib.rows[rows.back()];
        say(QStringLiteral("正在生成") + gbk_text(lib.bytes(last.code, last.code_len)));
    }
    if (!lib.write_list(platform::path_under(m_dir, u"\\out\\num_of_song.txt"), rows.data(), rows.size(), &result.error)) {
        result.ok = false;
        return false;
    }
    say(end_text(Step::Code));
    return true;
}

bool Generator::write_word_lists(const Library &lib, GenerationResult &result)
{
    std::array<std::vector<quint32>, max_word_count + 1> files;
    for (quint32 i : lib.by_name) {
        const Library::Row &r = lib.rows[i];
        if (r.words >= 1 && r.words <= max_word_count && Library::passes_film_test(r))
            files[r.words].push_back(i);
    }
    for (int n = 1; n <= max_word_count; ++n) {
        say(QStringLiteral("正在生成%1字部...").arg(n));
        const QString path = platform::path_under(m_dir, QStringLiteral("\\out\\w%1.txt").arg(n));
        if (!lib.write_list(path, files[size_t(n)].data(), files[size_t(n)].size(), &result.error)) {
            result.ok = false;
            return false;
        }
    }
    say(end_text(Step::Words));
    return true;
}

namespace {

/** FNV-1a over the bytes of a name. */
quint64 name_hash(std::string_view v)
{
    quint64 h = 1469598103934665603ull;
    for (char c : v)
        h = (h ^ uchar(c)) * 1099511628211ull;
    return h;
}

/**
 * Singer name -> group of register entries with that name (in register
 * order), as an open-addressing table: one probe and one compare per song.
 */
class NameTable
{
public:
    explicit NameTable(size_t names)
    {
        size_t cap = 16;
        while (cap < names * 2)
            cap <<= 1;
        m_slots.assign(cap, 0);
    }
    /** The group of \a name, made when \a create; -1 when missing. */
    int find(std::string_view name, bool create)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(name_hash(name)) & mask;; i = (i + 1) & mask) {
            const quint32 slot = m_slots[i];
            if (slot == 0) {
                if (!create)
                    return -1;
                m_names.push_back(name);
                m_slots[i] = quint32(m_names.size());
                return int(m_names.size() - 1);
            }
            if (m_names[slot - 1] == name)
                return int(slot - 1);
        }
    }

private:
    std::vector<quint32> m_slots;  ///< group + 1; 0 = empty
    std::vector<std::string_view> m_names;
};

}  // namespace

bool Generator::write_singer_lists(const Library &lib, GenerationResult &result)
{
    if (!m_register_loaded) {
        result.ok = false;
        result.error = QStringLiteral("找不到歌星登记表 %1").arg(platform::path_under(m_dir, u"\\sys\\allstar.txt"));
        return false;
    }
    const QString out_dir = platform::path_under(m_dir, u"\\out");

    // Register: name groups (a name listed twice feeds both entries, register
    // order) and one output file per distinct base name.
    NameTable names(m_register.size());
    std::vector<std::vector<int>> group_files;  // group -> file per entry, register order
    std::unordered_map<std::string_view, int> file_of_base;
    std::vector<QByteArray> file_names;
    for (size_t i = 0; i < m_register.size(); ++i) {
        const listfile::SingerEntry &e = m_register[i];
        if (!is_singer_base_name(e.base_name)) {
            result.warnings << QStringLiteral("歌星登记表第 %1 条的文件名 \"%2\" 不可用，已跳过")
                                   .arg(i + 1)
                                   .arg(gbk::to_unicode(e.base_name));
            continue;
        }
        const std::string_view base(e.base_name.constData(), size_t(e.base_name.size()));
        auto [it, added] = file_of_base.try_emplace(base, int(file_names.size()));
        if (added)
            file_names.push_back(e.base_name + ".txt");
        const int group = names.find(std::string_view(e.name.constData(), size_t(e.name.size())), true);
        if (size_t(group) >= group_files.size())
            group_files.resize(size_t(group) + 1);
        group_files[size_t(group)].push_back(it->second);
    }

    say(QStringLiteral("正在生成歌星唱的歌..."));
    // Rows per file by a counting sort of (file, row) pairs taken in title order.
    std::vector<quint32> pair_file, pair_row;
    pair_file.reserve(lib.rows.size());
    pair_row.reserve(lib.rows.size());
    std::vector<quint32> count(file_names.size() + 1, 0);
    // Names are looked up in row order (the arena is read front to back),
    // then taken in title order.
    std::vector<qint32> group_of(lib.rows.size(), -1);
    for (size_t i = 0; i < lib.rows.size(); ++i) {
        const Library::Row &r = lib.rows[i];
        if (Library::passes_film_test(r) && r.star_len > 0)
            group_of[i] = names.find(lib.bytes(r.star, r.star_len), false);
    }
    for (quint32 i : lib.by_name) {
        const int group = group_of[i];
        if (group < 0)
            continue;
        for (int file : group_files[size_t(group)]) {
            pair_file.push_back(quint32(file));
            pair_row.push_back(i);
            ++count[size_t(file) + 1];
        }
    }
    for (size_t f = 1; f < count.size(); ++f)
        count[f] += count[f - 1];
    std::vector<quint32> rows_of(pair_row.size());
    {
        std::vector<quint32> next(count.begin(), count.end() - 1);
        for (size_t k = 0; k < pair_row.size(); ++k)
            rows_of[next[pair_file[k]]++] = pair_row[k];
    }

    // Old singer files go first, so a singer who lost every song keeps no file.
    // A file about to be written again is emptied by its rewrite instead of
    // being deleted and made anew: the same result for far fewer file operations.
    std::unordered_set<std::string_view> rewritten;
    for (size_t f = 0; f < file_names.size(); ++f) {
        if (count[f + 1] > count[f])
            rewritten.insert(std::string_view(file_names[f].constData(), size_t(file_names[f].size())));
    }
    const QByteArray native_out = QFile::encodeName(out_dir);
    if (DIR *d = ::opendir(native_out.constData())) {
        while (const dirent *e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            if (name.size() < 8 || ::strncasecmp(e->d_name, "star", 4) != 0
                || ::strcasecmp(e->d_name + name.size() - 4, ".txt") != 0 || rewritten.count(name))
                continue;
            const QByteArray path = native_out + '/' + QByteArray(e->d_name);
            struct stat st;
            if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            if (::unlink(path.constData()) != 0) {
                ::closedir(d);
                result.ok = false;
                result.error = QStringLiteral("删不掉旧的歌星列表 %1：%2")
                                   .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
        }
        ::closedir(d);
    }
    for (size_t f = 0; f < file_names.size(); ++f) {
        if (count[f + 1] == count[f])
            continue;
        const QString path = out_dir + QLatin1Char('/') + QString::fromLatin1(file_names[f]);
        if (!lib.write_list(path, rows_of.data() + count[f], count[f + 1] - count[f], &result.error)) {
            result.ok = false;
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

    // The singer table is rebuilt from the files just written (SET_STAR_ARRAY
    // on this program folder). A failed rebuild leaves the lists as they are
    // and fails the step.
    const SingerTableResult rebuilt = rebuild_singer_table(table, out_dir, QStringLiteral("star*.txt"),
                                                           platform::path_under(m_dir, u"\\sys\\allstar.txt"));
    result.singer_rows = rebuilt.rows;
    if (!rebuilt.ok) {
        // The lists are written, but the console's singer screen would show
        // the old table: the step has not done its work.
        result.ok = false;
        result.error = QStringLiteral("歌星表 %1 没有重建：%2").arg(table, rebuilt.error);
        return false;
    }
    if (rebuilt.skipped > 0)
        result.warnings << QStringLiteral("歌星表 %1 重建时跳过了 %2 个文件（重名或读不到）").arg(table).arg(rebuilt.skipped);
    return true;
}

bool Generator::write_language_lists(Library &lib, GenerationResult &result)
{
    say(QStringLiteral("正在生成各语种..."));

    // First pass: num_word of every row, saved in one transaction. Rows that
    // already hold the right value are left alone (same result, far fewer writes).
    {
        QString error;
        store::OpenOptions options;
        options.quick_check = false;  // walked whole a moment ago
        std::unique_ptr<store::Database> db = store::Database::open(lib.path, options, &error);
        if (!db) {
            result.ok = false;
            result.error = QStringLiteral("打不开歌库 %1：%2").arg(lib.path, error);
            return false;
        }
        store::Statement update(*db, "UPDATE song_lib SET num_word = ?1 WHERE rowid = ?2");
        bool ok = db->begin() && update.ok();
        for (size_t i = 0; ok && i < lib.rows.size(); ++i) {
            const Library::Row &r = lib.rows[i];
            if (r.old_num_word == r.new_num_word)
                continue;
            if (r.new_num_word < 0)
                update.bind_null(1);
            else
                update.bind_int(1, r.new_num_word);
            update.bind_int(2, r.rowid);
            ok = update.run();
        }
        const QString why = update.error();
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
    std::array<std::vector<quint32>, 5> files;
    for (quint32 i : lib.by_name) {
        int f = -1;
        switch (lib.rows[i].lang) {
        case Yue: f = 0; break;
        case Min:
        case Tai: f = 1; break;
        case Eng: f = 2; break;
        case Jpn: f = 3; break;
        case Film: f = 4; break;
        default: break;
        }
        if (f >= 0)
            files[size_t(f)].push_back(i);
    }
    static const char16_t *const names[] = {u"\\out\\lang0.txt", u"\\out\\lang1.txt", u"\\out\\lang2.txt",
                                            u"\\out\\lang3.txt", u"\\out\\ying0.txt"};
    for (size_t f = 0; f < files.size(); ++f) {
        if (!lib.write_list(platform::path_under(m_dir, QStringView(names[f])), files[f].data(), files[f].size(),
                            &result.error)) {
            result.ok = false;
            return false;
        }
    }
    say(end_text(Step::Langs));
    return true;
}

}  // namespace ktv::library
