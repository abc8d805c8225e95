#include "library/generator.h"

#include "library/generatorlibrary.h"
#include "library/singertable.h"
#include "listfile/listrecord.h"
#include "platform/paths.h"
#include "platform/safecopy.h"
#include "profile/profile.h"
#include "store/database.h"
#include "store/filecheck.h"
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

bool is_drive_letter(QByteArrayView value)
{
    return value.size() == 1 && ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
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
    // Disk table: entry n is Disk_number/n + ":" when it is one letter. Any
    // other value (a quote, "..", a word) would put bytes that are no drive
    // before every path of that disk: it counts as no entry, and runs say so.
    const Profile ini(platform::path_under(m_dir, u"\\sys\\roomdesk.ini"));
    for (int n = 1; n <= disk_count; ++n) {
        const QByteArray value = ini.read_str(settings::disk_section, QByteArray::number(n), "");
        const bool letter = is_drive_letter(value);
        m_disks[size_t(n - 1)] = letter ? value + ':' : QByteArray();
        m_refused_disks[size_t(n - 1)] = letter ? QByteArray() : value;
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
    for (int n = 1; n <= disk_count; ++n) {
        const QByteArray &value = m_refused_disks[size_t(n - 1)];
        if (!value.isEmpty())
            result.warnings << QStringLiteral("歌盘 %1 的盘符 \"%2\" 不是一个字母，没有用它：这个盘上的 %3 首歌的路径前没有盘符")
                                   .arg(n)
                                   .arg(gbk::to_unicode(value))
                                   .arg(lib.songs_on_disk[size_t(n - 1)]);
    }
    result.warnings << lib.skipped;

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
    // A file about to be written again stays: its writing leaves it untouched
    // when its bytes do not change.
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
        if (!platform::safe_copy(templ, table, store::database_copy_check(), &error))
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
    // already hold the right value are left alone (same result, far fewer
    // writes); when every row does, the library is not opened again at all.
    const bool num_word_changes = std::any_of(lib.rows.begin(), lib.rows.end(), [](const Library::Row &r) {
        return r.old_num_word != r.new_num_word;
    });
    if (num_word_changes) {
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
