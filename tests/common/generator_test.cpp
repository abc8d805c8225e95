// The song list generator on a small program folder: every list file compared
// byte for byte with the expected GBK files committed beside the fixture.
#include "library/generator.h"
#include "profile/profile.h"

#include "store/database.h"
#include "store/statement.h"
#include "text/gbk.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

using ktv::library::GenerationResult;
using ktv::library::Generator;
using ktv::library::Step;

namespace {

QByteArray read_file(const QString &path) { return ktv::test::read_file(path, "<missing>"); }

const QString fixture = QStringLiteral(KTV_FIXTURES_DIR "/generator/basic");

/** One value of the fixture's songs.tsv: \N is NULL, \n \r \t \\ are escapes. */
std::optional<QString> unescape(const QString &v)
{
    if (v == QLatin1String("\\N"))
        return std::nullopt;
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar c = v[++i];
            out += c == u'n' ? QChar(u'\n') : c == u'r' ? QChar(u'\r') : c == u't' ? QChar(u'\t') : c;
        } else {
            out += v[i];
        }
    }
    return out;
}

/** Loads songs.tsv into a fresh song_qv.mdb of \a dir through the table store. */
void load_library(const QString &tsv, const QString &dir)
{
    QFile file(tsv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    auto db = ktv::store::Database::create(dir + QStringLiteral("/song_qv.mdb"), ktv::store::Schema::SongLibrary,
                                           QString(), &error);
    ASSERT_TRUE(db) << error.toStdString();
    ktv::store::Statement insert(*db, "INSERT INTO song_lib(song_n, s_name, s_star, s_lang, dest_d, d_path, play_channel,"
                                      " num_word) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    ASSERT_TRUE(insert.ok()) << insert.error().toStdString();
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#'))
            continue;
        const QStringList values = line.split(u'\t');
        ASSERT_EQ(values.size(), 8) << line.toStdString();
        for (int c = 0; c < 8; ++c) {
            const std::optional<QString> v = unescape(values[c]);
            if (!v)
                insert.bind_null(c + 1);
            else if (c == 7)
                insert.bind_int(c + 1, v->toInt());
            else
                insert.bind_text(c + 1, *v);
        }
        ASSERT_TRUE(insert.run()) << insert.error().toStdString();
    }
}

/** A program folder made from the fixture: sys\, song_qv.mdb, star_py.mdb and an empty out\. */
struct ProgramFolder
{
    QTemporaryDir tmp{QString::fromLocal8Bit(qgetenv("KTV_TEST_TMP")) + QStringLiteral("/gen-XXXXXX")};
    QString dir = tmp.path();

    explicit ProgramFolder(bool with_out = true, bool with_register = true)
    {
        QDir().mkpath(dir + QStringLiteral("/sys"));
        if (with_out)
            QDir().mkpath(dir + QStringLiteral("/out"));
        QFile::copy(fixture + QStringLiteral("/sys/roomdesk.ini"), dir + QStringLiteral("/sys/roomdesk.ini"));
        if (with_register)
            QFile::copy(fixture + QStringLiteral("/sys/allstar.txt"), dir + QStringLiteral("/sys/allstar.txt"));
        load_library(fixture + QStringLiteral("/songs.tsv"), dir);
        QString error;
        EXPECT_TRUE(ktv::store::Database::create(dir + QStringLiteral("/star_py.mdb"),
                                                 ktv::store::Schema::SingerTable, QString(), &error));
    }

    QString out(const QString &name) const { return dir + QStringLiteral("/out/") + name; }
};

QStringList file_names(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files);
    names.sort();
    return names;
}

/** num_word of every row, in row order (-1 for NULL). */
QList<int> num_words(const QString &library)
{
    QList<int> values;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(library).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT num_word FROM song_lib ORDER BY rowid", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        values << (sqlite3_column_type(stmt, 0) == SQLITE_NULL ? -1 : sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return values;
}

}  // namespace

TEST(Generator, AllStepsWriteTheExpectedFilesByteForByte)
{
    ProgramFolder prog;
    // A singer file of an earlier generation whose singer is gone.
    QFile stale(prog.out(QStringLiteral("star99.txt")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("\"1\",\"x\",\"y\",\"5\"\r\n");
    stale.close();

    Generator generator(prog.dir);
    const GenerationResult result = generator.run_all();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.songs, 23);

    const QString expected = fixture + QStringLiteral("/expected/out");
    const QStringList names = file_names(expected);
    EXPECT_EQ(file_names(prog.dir + QStringLiteral("/out")), names);
    for (const QString &name : names)
        EXPECT_EQ(read_file(prog.out(name)), read_file(expected + u'/' + name)) << name.toStdString();

    // The two register entries with a bad base name were refused, by name;
    // the singer table took one row per singer file, the second "双名" file
    // (same name as the first) was skipped by the rebuild.
    // Disk 4's value "SONG" is no drive letter: its song has no prefix, and a warning says why.
    ASSERT_EQ(result.warnings.size(), 4);
    EXPECT_TRUE(result.warnings[0].contains(QStringLiteral("歌盘 4 的盘符 \"SONG\""))) << result.warnings[0].toStdString();
    EXPECT_TRUE(result.warnings[0].contains(QStringLiteral("1 首歌"))) << result.warnings[0].toStdString();
    EXPECT_TRUE(result.warnings[1].contains(QLatin1String("../hack")));
    EXPECT_TRUE(result.warnings[2].contains(QLatin1String("star10x")));
    EXPECT_TRUE(result.warnings[3].contains(QLatin1String("star_pynew.mdb")));
    EXPECT_FALSE(QFileInfo::exists(prog.dir + QStringLiteral("/hack.txt")));
    EXPECT_EQ(result.singer_files, 7);
    EXPECT_EQ(result.singer_rows, 6);
    QStringList singers;
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(prog.dir + QStringLiteral("/star_pynew.mdb")).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT star_file, star_num, star_name FROM star_py ORDER BY star_num", -1, &stmt,
                           nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            singers << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))) + u' '
                           + QString::number(sqlite3_column_int(stmt, 1)) + u' '
                           + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    EXPECT_EQ(singers.size(), 6);
    for (const QString &s : {QStringLiteral("star1.txt 1 邓丽君"), QStringLiteral("star2.txt 2 张学友"),
                             QStringLiteral("star3.txt 3 Beyond"), QStringLiteral("star12.txt 12 林忆莲")})
        EXPECT_TRUE(singers.contains(s)) << s.toStdString();

    // num_word: characters of the untrimmed title on every row, NULL for a row without title.
    EXPECT_EQ(num_words(prog.dir + QStringLiteral("/song_qv.mdb")),
              (QList<int>{7, 4, 3, 5, 5, 16, 17, 4, 4, 3, 3, 3, 3, 9, 4, 7, 2, 3, 3, 5, 2, -1, 2}));

}

TEST(Generator, SingleStepsMatchTheFullRunAndRepeatIdentically)
{
    ProgramFolder prog;
    Generator generator(prog.dir);
    const QString expected = fixture + QStringLiteral("/expected/out");
    for (Step step : {Step::Singers, Step::Singers, Step::Code, Step::Langs, Step::Words}) {
        const GenerationResult result = generator.run(step);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
    }
    for (const QString &name : file_names(expected))
        EXPECT_EQ(read_file(prog.out(name)), read_file(expected + u'/' + name)) << name.toStdString();
}

TEST(Generator, ProgressGivesTheStepTextsInOrder)
{
    ProgramFolder prog;
    Generator generator(prog.dir);
    QStringList texts;
    generator.set_progress([&](const QString &t) { texts << t; });
    ASSERT_TRUE(generator.run_all().ok);

    QStringList ends;
    for (const QString &t : texts) {
        if (t.endsWith(u'！'))
            ends << t;
    }
    EXPECT_EQ(ends, (QStringList{QStringLiteral("代号列表生成完毕！"), QStringLiteral("字数列表生成完毕！"),
                                 QStringLiteral("歌星列表生成完毕！"), QStringLiteral("语种列表生成完毕！")}));
    EXPECT_TRUE(texts.contains(QStringLiteral("正在生成16字部...")));
    EXPECT_TRUE(texts.contains(QStringLiteral("正在生成歌星唱的歌...")));
    EXPECT_TRUE(texts.contains(QStringLiteral("正在生成各语种...")));
    EXPECT_TRUE(texts.first().startsWith(QStringLiteral("正在生成")));
    // Throttled: a handful of code texts, not one per song.
    EXPECT_LT(texts.size(), 40);
}

TEST(Generator, DrivePrefixFromTheDiskTable)
{
    ProgramFolder prog;
    const Generator generator(prog.dir);
    EXPECT_EQ(generator.drive_prefix(1), QByteArray("G:"));
    EXPECT_EQ(generator.drive_prefix(2), QByteArray("H:"));
    EXPECT_EQ(generator.drive_prefix(3), QByteArray());    // no Disk_number entry
    EXPECT_EQ(generator.drive_prefix(4), QByteArray());    // "SONG" is not a drive letter
    EXPECT_EQ(generator.drive_prefix(0), QByteArray());
    EXPECT_EQ(generator.drive_prefix(21), QByteArray());
}

TEST(Generator, ReloadReadsTheDiskTableAndRegisterAgain)
{
    ProgramFolder prog(true, false);
    Generator generator(prog.dir);
    EXPECT_FALSE(generator.register_loaded());
    ASSERT_TRUE(ktv::Profile(prog.dir + QStringLiteral("/sys/roomdesk.ini")).write_str("Disk_number", "3", "K"));
    ASSERT_TRUE(QFile::copy(fixture + QStringLiteral("/sys/allstar.txt"), prog.dir + QStringLiteral("/sys/allstar.txt")));
    EXPECT_EQ(generator.drive_prefix(3), QByteArray());
    generator.reload();
    EXPECT_TRUE(generator.register_loaded());
    EXPECT_FALSE(generator.register_entries().empty());
    EXPECT_EQ(generator.drive_prefix(3), QByteArray("K:"));
    EXPECT_TRUE(generator.run_all().ok);
}

TEST(Generator, FailuresGiveATextAndKeepWhatWasWritten)
{
    struct Case
    {
        const char *name;
        bool with_out;
        bool with_register;
        void (*spoil)(const QString &dir);
        const char16_t *text;
        QStringList written;  ///< files of out\ that exist afterwards
    };
    const QList<Case> cases = {
        {"no library", true, true,
         [](const QString &dir) { QFile::remove(dir + QStringLiteral("/song_qv.mdb")); }, u"找不到歌库", {}},
        {"library not a database", true, true,
         [](const QString &dir) {
             QFile f(dir + QStringLiteral("/song_qv.mdb"));
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write(QByteArray(4096, 'x'));
         },
         u"歌库", {}},
        {"no song_lib table", true, true,
         [](const QString &dir) {
             sqlite3 *db = nullptr;
             sqlite3_open(QFile::encodeName(dir + QStringLiteral("/song_qv.mdb")).constData(), &db);
             sqlite3_exec(db, "DROP TABLE song_lib", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         u"song_lib", {}},
        {"no out folder", false, true, [](const QString &) {}, u"找不到列表文件夹", {}},
        {"no register", true, false, [](const QString &) {}, u"找不到歌星登记表",
         {QStringLiteral("num_of_song.txt"), QStringLiteral("w1.txt"), QStringLiteral("w16.txt")}},
        // The singer lists are written, but the singer table cannot be rebuilt.
        {"no singer table", true, true, [](const QString &dir) { QFile::remove(dir + QStringLiteral("/star_py.mdb")); },
         u"没有重建", {QStringLiteral("num_of_song.txt"), QStringLiteral("w16.txt"), QStringLiteral("star1.txt")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder prog(c.with_out, c.with_register);
        c.spoil(prog.dir);
        Generator generator(prog.dir);
        const GenerationResult result = generator.run_all();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(QStringView(c.text))) << result.error.toStdString();
        for (const QString &name : c.written)
            EXPECT_TRUE(QFileInfo::exists(prog.out(name))) << name.toStdString();
        if (c.with_out) {
            EXPECT_FALSE(QFileInfo::exists(prog.out(QStringLiteral("lang0.txt"))));
        }
    }
}

TEST(Generator, ListFieldKeepsTheRecordFormWhole)
{
    struct Case
    {
        QByteArray in, out;
    };
    const QList<Case> cases = {
        {"plain", "plain"},
        {"  blanks around\t", "blanks around"},
        {"say \"hi\"", "say 'hi'"},
        {"two\r\nlines", "two  lines"},
        {"\nlead and trail\r", "lead and trail"},
        {"a,b", "a,b"},
        {ktv::gbk::from_unicode(u"说\"嗨\""), ktv::gbk::from_unicode(u"说'嗨'")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ktv::library::list_field(c.in), c.out) << c.in.toStdString();
}

TEST(Generator, SingerBaseNamesAreOnlyStarAndDigits)
{
    for (const char *good : {"star1", "star125", "star32767"})
        EXPECT_TRUE(ktv::library::is_singer_base_name(good)) << good;
    for (const char *bad : {"", "star", "Star1", "star1x", "../star1", "star1/..", "star 1", "x/star1", "星1"})
        EXPECT_FALSE(ktv::library::is_singer_base_name(bad)) << bad;
}

TEST(Generator, ListOrdersAreTheTableStoreIndexOrders)
{
    ProgramFolder prog;
    Generator generator(prog.dir);
    ASSERT_TRUE(generator.run_all().ok);

    QString error;
    auto db = ktv::store::Database::open(prog.dir + QStringLiteral("/song_qv.mdb"), ktv::store::OpenOptions{}, &error);
    ASSERT_TRUE(db) << error.toStdString();
    // The d_path values of the rows a file takes, walking the table by \a index.
    auto walk = [&](const char *index, const std::function<bool(const QString &lang)> &takes) {
        QList<QByteArray> paths;
        auto table = db->open_table(QStringLiteral("song_lib"));
        EXPECT_TRUE(table && table->set_index(QLatin1String(index)));
        for (table->move_first(); !table->eof(); table->move_next()) {
            if (takes(table->text(QStringLiteral("s_lang")).trimmed()))
                paths << ktv::gbk::from_unicode(table->text(QStringLiteral("d_path")).trimmed());
        }
        return paths;
    };
    // Field 2 of every record ends with the row's trimmed d_path.
    auto check = [&](const QString &file, const QList<QByteArray> &paths) {
        const QList<QByteArray> lines = read_file(prog.out(file)).split('\n');
        ASSERT_EQ(lines.size() - 1, paths.size()) << file.toStdString();
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QList<QByteArray> fields = lines[i].split('"');
            ASSERT_GE(fields.size(), 4);
            EXPECT_TRUE(fields[3].endsWith(paths[i])) << file.toStdString() << " " << i;
        }
    };
    check(QStringLiteral("num_of_song.txt"),
          walk("song_num", [](const QString &l) { return !l.isEmpty() && l != QStringLiteral("影"); }));
    check(QStringLiteral("lang1.txt"),
          walk("s_name", [](const QString &l) { return l == QStringLiteral("闽") || l == QStringLiteral("台"); }));
    check(QStringLiteral("ying0.txt"), walk("s_name", [](const QString &l) { return l == QStringLiteral("影"); }));
    check(QStringLiteral("lang0.txt"), walk("s_name", [](const QString &l) { return l == QStringLiteral("粤"); }));
}

/**
 * A program folder in \a dir with the settings \a ini, a one-singer register,
 * a song library holding the rows that \a sql inserts and an empty singer table.
 */
void make_small_library(const QString &dir, const char *ini, const char *sql)
{
    QDir().mkpath(dir + QStringLiteral("/out"));
    QDir().mkpath(dir + QStringLiteral("/sys"));
    QFile settings(dir + QStringLiteral("/sys/roomdesk.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(ini);
    settings.close();
    QFile reg(dir + QStringLiteral("/sys/allstar.txt"));
    ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
    reg.write("\"1\",\"star1\",\"42\"\r\n");
    reg.close();
    QString error;
    {
        auto db = ktv::store::Database::create(dir + QStringLiteral("/song_qv.mdb"), ktv::store::Schema::SongLibrary,
                                               QString(), &error);
        ASSERT_TRUE(db) << error.toStdString();
        ASSERT_TRUE(db->execute(QString::fromUtf8(sql))) << db->error().toStdString();
    }
    ASSERT_TRUE(ktv::store::Database::create(dir + QStringLiteral("/star_pynew.mdb"), ktv::store::Schema::SingerTable,
                                             QString(), &error))
        << error.toStdString();
}

TEST(Generator, OddlyTypedValuesStillGiveWholeRecords)
{
    // Values as an old library may hold them: numbers where text is expected,
    // a fractional disk number, text stored as bytes, bytes that are not
    // UTF-8 (that song is left out: its title would be a '?'), an empty row.
    QTemporaryDir tmp(QString::fromLocal8Bit(qgetenv("KTV_TEST_TMP")) + QStringLiteral("/odd-XXXXXX"));
    const QString dir = tmp.path();
    ASSERT_NO_FATAL_FAILURE(make_small_library(
        dir, "[Disk_number]\r\n2=K\r\n",
        "INSERT INTO song_lib VALUES (12001, 777, 42, X'E5BD', 2.0, '\\a.dat', 3, 'x');"
        "INSERT INTO song_lib VALUES ('12002', X'FF41', NULL, '英', '2abc', NULL, NULL, NULL);"
        "INSERT INTO song_lib VALUES ('12003', X'41', NULL, '英', '2abc', NULL, NULL, NULL);"
        "INSERT INTO song_lib VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"));
    Generator generator(dir);
    const GenerationResult result = generator.run_all();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.songs, 4);
    // The half character of row 1 is a language the system does not know: code list only.
    EXPECT_EQ(read_file(dir + QStringLiteral("/out/num_of_song.txt")),
              QByteArray("\"12001\",\"K:\\a.dat\",\"777\",\"3\"\r\n\"12003\",\"K:\",\"A\",\"5\"\r\n"));
    EXPECT_EQ(read_file(dir + QStringLiteral("/out/star1.txt")), QByteArray("\"12001\",\"K:\\a.dat\",\"777\",\"3\"\r\n"));
    EXPECT_EQ(read_file(dir + QStringLiteral("/out/lang2.txt")), QByteArray("\"12003\",\"K:\",\"A\",\"5\"\r\n"));
    EXPECT_EQ(result.skipped_songs, 1);
    ASSERT_EQ(result.warnings.size(), 1);
    EXPECT_TRUE(result.warnings[0].contains(QStringLiteral("歌号 12002"))) << result.warnings[0].toStdString();
    EXPECT_EQ(num_words(dir + QStringLiteral("/song_qv.mdb")), (QList<int>{3, 2, 1, -1}));
}

namespace {

/** Lines of \a bytes (CR LF records) whose first field is \a code. */
int records_with_code(const QByteArray &bytes, const QByteArray &code)
{
    int n = 0;
    for (const QByteArray &line : bytes.split('\n'))
        n += line.startsWith("\"" + code + "\",") ? 1 : 0;
    return n;
}

}  // namespace

TEST(Generator, BadDiskLettersAndTextsWithoutGbkFormAreRefusedWithWarnings)
{
    // Each disk holds one song; each bad record is one song on disk 1. A drive
    // value that is not one letter counts as no entry; a song whose title or
    // path GBK cannot hold is in no list. Everything else is written as ever.
    struct Case
    {
        const char *code;
        const char *disk_value;    ///< Disk_number of the song's disk (GBK), nullptr: disk 1 ("G")
        const char16_t *title;     ///< nullptr: the title is the blob X'FF41' (not text)
        const char16_t *path;
        const char16_t *expected;  ///< field 2 as written; nullptr: the song is in no list
        const char16_t *warning;   ///< a warning that contains this; nullptr: no warning of its own
    };
    const QList<Case> cases = {
        {"20001", "G", u"甲", u"\\a1.dat", u"G:\\a1.dat", nullptr},
        {"20002", "h", u"乙", u"\\a2.dat", u"h:\\a2.dat", nullptr},
        {"20003", "G\"", u"丙", u"\\a3.dat", u"\\a3.dat", u"歌盘 3 的盘符 \"G\"\""},
        {"20004", "\"G\"", u"丁", u"\\a4.dat", u"\\a4.dat", u"歌盘 4 的盘符 \"\"G\"\""},
        {"20005", "..", u"戊", u"\\a5.dat", u"\\a5.dat", u"歌盘 5 的盘符 \"..\""},
        {"20006", "SONG", u"己", u"\\a6.dat", u"\\a6.dat", u"歌盘 6 的盘符 \"SONG\""},
        {"20007", "\xB8\xE8", u"庚", u"\\a7.dat", u"\\a7.dat", u"歌盘 7 的盘符 \"歌\""},
        {"20008", "G:", u"辛", u"\\a8.dat", u"\\a8.dat", u"歌盘 8 的盘符 \"G:\""},
        {"20011", nullptr, u"笑😀", u"\\b1.dat", nullptr, u"歌号 20011 的歌名有 GBK 里没有的字 U+1F600"},
        {"20012", nullptr, u"노래", u"\\b2.dat", nullptr, u"歌号 20012 的歌名有 GBK 里没有的字 U+B178"},
        {"20013", nullptr, u"壬", u"\\歌😀.dat", nullptr, u"歌号 20013 的路径有 GBK 里没有的字 U+1F600"},
        {"20014", nullptr, nullptr, u"\\b4.dat", nullptr, u"歌号 20014 的歌名"},
        {"20015", nullptr, u"谁?", u"\\q?.dat", u"G:\\q?.dat", nullptr},  // a question mark of its own stays
    };
    QByteArray ini = "[Disk_number]\r\n";
    QString sql;
    QByteArray expected_codes;
    int disk = 0;
    for (const Case &c : cases) {
        const int d = c.disk_value ? ++disk : 1;
        if (c.disk_value)
            ini += QByteArray::number(d) + '=' + c.disk_value + "\r\n";
        auto quoted = [](QString v) { return u'\'' + v.replace(u'\'', QStringLiteral("''")) + u'\''; };
        sql += QStringLiteral("INSERT INTO song_lib VALUES ('%1', %2, '42', '国', %3, %4, 1, NULL);")
                   .arg(QLatin1String(c.code), c.title ? quoted(QString::fromUtf16(c.title)) : QStringLiteral("X'FF41'"))
                   .arg(d)
                   .arg(quoted(QString::fromUtf16(c.path)));
        if (c.expected)
            expected_codes += ktv::gbk::from_unicode(QStringLiteral("\"%1\",\"%2\",\"%3\",\"1\"\r\n")
                                                         .arg(QLatin1String(c.code), QString::fromUtf16(c.expected),
                                                              QString::fromUtf16(c.title)));
    }
    // Twelve more songs whose titles GBK lacks: counted, not named one by one.
    sql += QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
                          "INSERT INTO song_lib SELECT 20100 + i, '歌😀' || i, '42', '粤', 1, '\\c' || i || '.dat', 1, "
                          "NULL FROM n;");

    QTemporaryDir tmp(QString::fromLocal8Bit(qgetenv("KTV_TEST_TMP")) + QStringLiteral("/refused-XXXXXX"));
    const QString dir = tmp.path();
    ASSERT_NO_FATAL_FAILURE(make_small_library(dir, ini.constData(), sql.toUtf8().constData()));
    Generator generator(dir);
    const GenerationResult result = generator.run_all();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.songs, int(cases.size()) + 12);
    EXPECT_EQ(result.skipped_songs, 4 + 12);

    // The code list holds the good songs, whole, each with the prefix its disk deserves.
    EXPECT_EQ(read_file(dir + QStringLiteral("/out/num_of_song.txt")), expected_codes);
    QByteArray every_list;
    for (const QString &name : file_names(dir + QStringLiteral("/out")))
        every_list += read_file(dir + QStringLiteral("/out/") + name);
    const QString warnings = result.warnings.join(u'\n');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // In the code list, a word-count list (one character or two) and the singer's list; or in none.
        EXPECT_EQ(records_with_code(every_list, c.code), c.expected ? 3 : 0);
        if (c.warning)
            EXPECT_TRUE(warnings.contains(QStringView(c.warning))) << warnings.toStdString();
        else
            EXPECT_FALSE(warnings.contains(QLatin1String(c.code))) << warnings.toStdString();
    }
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(records_with_code(every_list, QByteArray::number(20100 + i)), 0) << i;
    EXPECT_TRUE(warnings.contains(QStringLiteral("另有 6 首歌"))) << warnings.toStdString();
    EXPECT_FALSE(warnings.contains(QStringLiteral("歌号 20107"))) << warnings.toStdString();
    // 6 refused disks, 10 songs named, one count of the rest.
    EXPECT_EQ(result.warnings.size(), 6 + 10 + 1) << warnings.toStdString();
    EXPECT_EQ(read_file(dir + QStringLiteral("/out/lang0.txt")), QByteArray());

    // num_word is still written on the songs left out.
    const QList<int> words = num_words(dir + QStringLiteral("/song_qv.mdb"));
    ASSERT_EQ(words.size(), cases.size() + 12);
    EXPECT_EQ(words.mid(8, 5), (QList<int>{2, 2, 1, 2, 2}));
}

TEST(Generator, ATitleOfBlanksHasNoWordCount)
{
    // A title of blanks only counts as no title: num_word stays empty and the
    // song is on no title-length list, while the title beside it is counted.
    QTemporaryDir tmp(QString::fromLocal8Bit(qgetenv("KTV_TEST_TMP")) + QStringLiteral("/blank-XXXXXX"));
    const QString dir = tmp.path();
    ASSERT_NO_FATAL_FAILURE(make_small_library(
        dir, "", "INSERT INTO song_lib VALUES ('12003', '   ', NULL, NULL, 1, '\\b.dat', 1, NULL);"
                 "INSERT INTO song_lib VALUES ('12004', '歌名', NULL, NULL, 1, '\\c.dat', 1, NULL);"));
    Generator generator(dir);
    const GenerationResult result = generator.run_all();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(num_words(dir + QStringLiteral("/song_qv.mdb")), (QList<int>{-1, 2}));
    EXPECT_FALSE(read_file(dir + QStringLiteral("/out/w3.txt")).contains("12003"));
}

namespace {

/** Every file of \a dir with its bytes. */
std::map<QString, QByteArray> folder_bytes(const QString &dir)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : file_names(dir))
        files[name] = read_file(dir + u'/' + name);
    return files;
}

/** The singer table's rows as text, in key order. */
QStringList singer_rows(const QString &table)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(table).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT star_num, star_name, star_file FROM star_py ORDER BY star_num", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows << QString::number(sqlite3_column_int(stmt, 0)) + u' '
                    + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))) + u' '
                    + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

/**
 * A program folder with \a songs generated songs by 300 singers, a register
 * naming them and a singer-table template: big enough that a generation
 * takes a while, small enough for a test.
 */
void make_generated_library(const QString &dir, int songs)
{
    QByteArray reg;
    for (int s = 1; s <= 300; ++s)
        reg += "\"" + QByteArray::number(s) + "\",\"star" + QByteArray::number(s) + "\",\"S" + QByteArray::number(s)
               + "\"\r\n";
    ASSERT_NO_FATAL_FAILURE(make_small_library(
        dir, "[Disk_number]\r\n1=G\r\n",
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO song_lib SELECT 10000 + i, '歌' || (i % 97) || '名' || i, 'S' || (1 + i % 300), "
                       "CASE i % 6 WHEN 0 THEN '国' WHEN 1 THEN '粤' WHEN 2 THEN '英' WHEN 3 THEN '日' "
                       "WHEN 4 THEN '台' ELSE '影' END, 1, '\\s' || i || '.dat', 1 + i % 2, NULL FROM n;")
            .arg(songs)
            .toUtf8()
            .constData()));
    QFile allstar(dir + QStringLiteral("/sys/allstar.txt"));
    ASSERT_TRUE(allstar.open(QIODevice::WriteOnly));
    allstar.write(reg);
    allstar.close();
    QString error;
    ASSERT_TRUE(ktv::store::Database::create(dir + QStringLiteral("/star_py.mdb"), ktv::store::Schema::SingerTable,
                                             QString(), &error))
        << error.toStdString();
}

/** Runs \a sql on the song library of \a dir. */
void update_library(const QString &dir, const char *sql)
{
    QString error;
    auto db = ktv::store::Database::open(dir + QStringLiteral("/song_qv.mdb"), ktv::store::OpenOptions{}, &error);
    ASSERT_TRUE(db) << error.toStdString();
    ASSERT_TRUE(db->execute(QString::fromUtf8(sql))) << db->error().toStdString();
}

}  // namespace

TEST(Generator, RegeneratingAfterALibraryUpdateGivesTheFreshBytesAndLeavesUnchangedFilesAlone)
{
    // Two copies of one venue: "fresh" generates only after the update, "again"
    // before and after it, with its out folder tampered with in between.
    QTemporaryDir tmp(QString::fromLocal8Bit(qgetenv("KTV_TEST_TMP")) + QStringLiteral("/regen-XXXXXX"));
    const QString fresh = tmp.path() + QStringLiteral("/fresh");
    const QString again = tmp.path() + QStringLiteral("/again");
    ASSERT_NO_FATAL_FAILURE(make_generated_library(fresh, 3000));
    ASSERT_NO_FATAL_FAILURE(make_generated_library(again, 3000));
    ASSERT_TRUE(Generator(again).run_all().ok);

    // The update: singer 7 loses every song to singer 8, some songs go, one title gets longer.
    const char *update = "UPDATE song_lib SET s_star = 'S8' WHERE s_star = 'S7';"
                         "DELETE FROM song_lib WHERE song_n % 50 = 0;"
                         "UPDATE song_lib SET s_name = s_name || '加长' WHERE song_n = 10001;";
    ASSERT_NO_FATAL_FAILURE(update_library(fresh, update));
    ASSERT_NO_FATAL_FAILURE(update_library(again, update));

    const QString out = again + QStringLiteral("/out/");
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // A list left longer than its new bytes, one of the same length with other
    // bytes, one cut short by an interrupted run, and one that will not change.
    QByteArray w3 = read_file(out + QStringLiteral("w3.txt"));
    ASSERT_NO_FATAL_FAILURE(write(out + QStringLiteral("w3.txt"), w3 + w3));
    QByteArray lang2 = read_file(out + QStringLiteral("lang2.txt"));
    lang2[lang2.size() / 2] = 'X';
    ASSERT_NO_FATAL_FAILURE(write(out + QStringLiteral("lang2.txt"), lang2));
    const QByteArray code = read_file(out + QStringLiteral("num_of_song.txt"));
    ASSERT_NO_FATAL_FAILURE(write(out + QStringLiteral("num_of_song.txt"), code.left(code.size() / 3)));
    const QString untouched = out + QStringLiteral("star200.txt");
    const QDateTime long_ago(QDate(2001, 1, 1), QTime(12, 0), Qt::UTC);
    {
        QFile f(untouched);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(long_ago, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFileInfo::exists(out + QStringLiteral("star7.txt")));

    const GenerationResult regenerated = Generator(again).run_all();
    ASSERT_TRUE(regenerated.ok) << regenerated.error.toStdString();
    const GenerationResult first = Generator(fresh).run_all();
    ASSERT_TRUE(first.ok) << first.error.toStdString();

    EXPECT_EQ(folder_bytes(again + QStringLiteral("/out")), folder_bytes(fresh + QStringLiteral("/out")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("star7.txt")));  // the singer has no songs left
    EXPECT_EQ(regenerated.singer_files, first.singer_files);
    EXPECT_EQ(singer_rows(again + QStringLiteral("/star_pynew.mdb")), singer_rows(fresh + QStringLiteral("/star_pynew.mdb")));
    EXPECT_EQ(num_words(again + QStringLiteral("/song_qv.mdb")), num_words(fresh + QStringLiteral("/song_qv.mdb")));
    // A list whose bytes did not change was not written again.
    EXPECT_EQ(QFileInfo(untouched).lastModified().toUTC(), long_ago);
}

TEST(Generator, ARunKilledAtAnyMomentIsMadeWholeByTheNextRun)
{
    QTemporaryDir tmp(QString::fromLocal8Bit(qgetenv("KTV_TEST_TMP")) + QStringLiteral("/killed-XXXXXX"));
    const QString reference = tmp.path() + QStringLiteral("/reference");
    ASSERT_NO_FATAL_FAILURE(make_generated_library(reference, 20000));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(Generator(reference).run_all().ok);
    const qint64 run_ms = std::max<qint64>(timer.elapsed(), 20);
    const auto expected = folder_bytes(reference + QStringLiteral("/out"));
    const QStringList expected_singers = singer_rows(reference + QStringLiteral("/star_pynew.mdb"));
    const QList<int> expected_words = num_words(reference + QStringLiteral("/song_qv.mdb"));

    // Each round kills a generation at a later moment of its run, over the
    // lists an earlier round left behind, and then lets a whole run finish.
    const QString dir = tmp.path() + QStringLiteral("/room");
    ASSERT_NO_FATAL_FAILURE(make_generated_library(dir, 20000));
    constexpr int rounds = 12;
    int killed_mid_run = 0;
    qint64 shortest_ms = run_ms;  // the kills aim inside the quickest run seen, whatever the machine's load
    for (int round = 0; round < rounds; ++round) {
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(started[0]);
            const char byte = 1;
            (void)!::write(started[1], &byte, 1);
            const bool ok = Generator(dir).run_all().ok;
            ::_exit(ok ? 0 : 1);
        }
        ::close(started[1]);
        char byte = 0;
        (void)!::read(started[0], &byte, 1);
        ::close(started[0]);
        ::usleep(useconds_t(shortest_ms * 1000 * (round + 1) / (rounds + 1)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status))
            ++killed_mid_run;

        timer.restart();
        const GenerationResult whole = Generator(dir).run_all();
        shortest_ms = std::max<qint64>(std::min(shortest_ms, timer.elapsed()), 20);
        ASSERT_TRUE(whole.ok) << "round " << round << ": " << whole.error.toStdString();
        ASSERT_EQ(folder_bytes(dir + QStringLiteral("/out")), expected) << "round " << round;
        ASSERT_EQ(singer_rows(dir + QStringLiteral("/star_pynew.mdb")), expected_singers) << "round " << round;
        ASSERT_EQ(num_words(dir + QStringLiteral("/song_qv.mdb")), expected_words) << "round " << round;
    }
    // Most kills land inside a run; on a machine so loaded that a run's length
    // varies tenfold some come after its end, which proves nothing but harms nothing.
    EXPECT_GE(killed_mid_run, 3) << "the kills came too late to interrupt a run";
}
