// Reading the song library into the generator's rows: one walk of song_lib
// in row order, each row's list record built at once, then both list orders.

#include "library/generatorlibrary.h"

#include "platform/paths.h"
#include "store/schema.h"
#include "store/statement.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace ktv::library {

namespace {

/** Songs left out that are named one by one; the rest are counted. */
constexpr int max_skipped_named = 10;

/** The warning for one song left out: its code, the field and the first character GBK lacks. */
QString skipped_text(const QString &code, const QString &field, std::string_view utf8)
{
    QString unmappable;
    gbk::from_unicode_exact(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), &unmappable);
    return QStringLiteral("歌号 %1 的%2有 GBK 里没有的字 %3，这首歌没有写进列表").arg(code, field, unmappable);
}

}  // namespace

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
        if (disk >= 1 && disk <= disk_count)
            ++lib.songs_on_disk[size_t(disk - 1)];
        column(6, path);
        column(7, channel);
        // A title or path that GBK cannot hold would be written with '?' in
        // place of its characters: the song goes into no list at all.
        const bool lost_name = lost_characters(raw(2), name), lost_path = lost_characters(raw(6), path);
        if ((lost_name || lost_path) && row.lang != NoLang) {
            row.lang = NoLang;
            if (++lib.skipped_count <= max_skipped_named)
                lib.skipped << skipped_text(gbk_text(gbk::trimmed_view(std::string_view(code))),
                                            lost_name ? QStringLiteral("歌名") : QStringLiteral("路径"),
                                            raw(lost_name ? 2 : 6));
        }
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
    result.skipped_songs = lib.skipped_count;
    if (lib.skipped_count > max_skipped_named)
        lib.skipped << QStringLiteral("另有 %1 首歌的歌名或路径有 GBK 里没有的字，也没有写进列表")
                           .arg(lib.skipped_count - max_skipped_named);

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
        // The first 8 bytes, compared as one number above, agree with the
        // index's order; past them the index's own comparison decides.
        const std::string_view nx = lib.bytes(rx.name, rx.name_len), ny = lib.bytes(ry.name, ry.name_len);
        const int c = store::gbk_order(QByteArrayView(nx.data(), qsizetype(nx.size())),
                                       QByteArrayView(ny.data(), qsizetype(ny.size())));
        return c != 0 ? c < 0 : x.row < y.row;
    });
    lib.by_name.resize(n);
    for (size_t i = 0; i < n; ++i)
        lib.by_name[i] = keys[i].row;
    return true;
}

}  // namespace ktv::library
