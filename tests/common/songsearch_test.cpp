// The room's song search over list files the real generator made from a small
// library: searches as a table of queries, browsing, and what bad input gets.
#include "listfile/songsearch.h"

#include "library/generator.h"
#include "listfile/listrecord.h"
#include "listfile/songlookup.h"
#include "store/database.h"
#include "store/statement.h"
#include "text/gbk.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>
#include <vector>

using ktv::listfile::SongEntry;
using ktv::listfile::SongLanguage;
using ktv::listfile::SongSearch;
using ktv::test::g;

namespace {

// One song as the library database holds it; the constructor binds code, title, singer and
// language to song_lib's song_n, s_name, s_star and s_lang in that order.
struct Row
{
    const char16_t *code;
    const char16_t *title;
    const char16_t *singer;
    const char16_t *language;  ///< nullptr: none
};

// Codes are not in row order, so the code list's order is the generator's.
const Row library_rows[] = {
    {u"10003", u"七里香", u"周杰伦", u"国"},
    {u"10001", u"青花瓷", u"周杰伦", u"国"},
    {u"10002", u"稻香", u"周杰伦", u"国"},
    {u"10004", u"青春", u"王菲", u"国"},
    {u"10005", u"红豆", u"王菲", u"粤"},
    {u"10006", u"Love Story", u"Taylor Swift", u"英"},
    {u"10007", u"LOVE", u"王菲", u"英"},
    {u"10008", u"我的青花", u"光良", u"国"},
    {u"10009", u"海阔天空", u"Beyond", u"粤"},
    {u"10010", u"千里之外", u"周杰伦", u"国"},
    {u"10011", u"情非得已", u"庾澄庆", u"国"},
    {u"10012", u"童话", u"光良", u"台"},
    {u"10013", u"10001", u"群星", u"日"},       // a title of digits; a singer the register lacks
    {u"10014", u"没有语种", u"王菲", nullptr},  // in no list at all
    {u"20001", u"英雄", u"王菲", u"影"},        // a film: only in the film list
};

// Written to sys/allstar.txt in this order with numbers 1 to 6, so 周杰伦 becomes singer 1, the
// number the paging checks pass to by_singer; 群星 is left out, which is why its song carries an
// empty singer.
const char16_t *const register_names[] = {u"周杰伦", u"王菲", u"Taylor Swift", u"光良", u"Beyond", u"庾澄庆"};

/** A room's program folder whose lists the real generator made from library_rows and 55 drills. */
struct Room
{
    // Made under the test scratch folder from a template; QTemporaryDir removes it when the Room
    // is destroyed, which for the static in room() is at program exit.
    QTemporaryDir tmp{ktv::test::scratch(QStringLiteral("search-XXXXXX"))};
    QString dir = tmp.path();

    // Builds the desk settings, the singer register and both databases before the generator runs,
    // since it reads what these steps wrote. Steps report failures with EXPECT rather than
    // stopping.
    Room()
    {
        QString error;
        // Disk number 1 maps to drive G, and every song row below gets dest_d 1, so a result path
        // reads G: followed by the row's d_path, as in G:\songs\10009.dat.
        EXPECT_TRUE(ktv::test::write_file(dir + QStringLiteral("/sys/roomdesk.ini"), "[Disk_number]\r\n1=G\r\n"));
        QByteArray allstar;
        int n = 0;
        for (const char16_t *name : register_names) {
            ++n;
            // Each register record holds the running number, a starN code and g(name); n counts
            // from 1, matching the starN.txt lists checked later.
            ktv::listfile::append_record(allstar, {QByteArray::number(n), "star" + QByteArray::number(n), g(name)});
        }
        EXPECT_TRUE(ktv::test::write_file(dir + QStringLiteral("/sys/allstar.txt"), allstar));
        QDir().mkpath(dir + QStringLiteral("/out"));
        // The singer database is only created; no rows go into it.
        EXPECT_TRUE(ktv::store::Database::create(dir + QStringLiteral("/star_py.mdb"), ktv::store::Schema::SingerTable,
                                                 QString(), &error));
        auto db = ktv::store::Database::create(dir + QStringLiteral("/song_qv.mdb"), ktv::store::Schema::SongLibrary,
                                               QString(), &error);
        EXPECT_TRUE(db) << error.toStdString();
        // One prepared statement serves every row; dest_d, play_channel and num_word take the same
        // fixed values for all of them.
        ktv::store::Statement insert(*db, "INSERT INTO song_lib(song_n, s_name, s_star, s_lang, dest_d, d_path,"
                                          " play_channel, num_word) VALUES (?1, ?2, ?3, ?4, 1, ?5, '2', 0)");
        // Binds all five parameters on every call, including an explicit NULL language, so nothing
        // from the previous row carries into the next insert.
        const auto add = [&](const QString &code, const QString &title, const QString &singer, const char16_t *lang) {
            insert.bind_text(1, code);
            insert.bind_text(2, title);
            insert.bind_text(3, singer);
            if (lang)
                insert.bind_text(4, QString::fromUtf16(lang));
            else
                insert.bind_null(4);
            insert.bind_text(5, QStringLiteral("\\songs\\") + code + QStringLiteral(".dat"));
            EXPECT_TRUE(insert.run()) << insert.error().toStdString();
        };
        // Rows go in array order, which is not code order, and the drills go in from 30055 down to
        // 30001, so any ascending order in results comes from the search rather than from
        // insertion.
        for (const Row &r : library_rows)
            add(QString::fromUtf16(r.code), QString::fromUtf16(r.title), QString::fromUtf16(r.singer), r.language);
        // More drills than one search shows.
        for (int k = 55; k >= 1; --k)
            add(QString::number(30000 + k), QStringLiteral("练习曲%1").arg(k), QStringLiteral("光良"), u"国");
        db.reset();
        // The generator writes the out/ lists the tests read back: num_of_song.txt, langN.txt,
        // wN.txt and starN.txt.
        const ktv::library::GenerationResult result = ktv::library::Generator(dir).run_all();
        EXPECT_TRUE(result.ok) << result.error.toStdString();
    }

    QString out(const QString &name) const { return dir + QStringLiteral("/out/") + name; }
};

// A function-local static, so the folder and its lists are generated once, on first use, and
// shared by every test in the binary; no test may change it.
const Room &room()
{
    static Room r;
    return r;
}

// Calls room() first, so the lists exist before SongSearch::load reads them; the loaded search is
// likewise built once and shared.
const SongSearch &search()
{
    static const SongSearch s = SongSearch::load(room().dir);
    return s;
}

using Codes = std::vector<std::string>;

// Turns results into code strings in result order, so EXPECT_EQ compares whole rankings and prints
// both sides on a mismatch.
Codes codes(const QList<SongEntry> &songs)
{
    Codes list;
    for (const SongEntry &s : songs)
        list.push_back(s.code.toStdString());
    return list;
}

Codes drills(int from, int to)
{
    Codes list;
    for (int k = from; k <= to; ++k)
        list.push_back(std::to_string(30000 + k));
    return list;
}

}  // namespace

TEST(SongSearch, QueriesFindTheRankedSongs)
{
    struct Case
    {
        const char16_t *query;
        Codes expected;
        const char *what;
    };
    // Codes 30001 to 30050: with 55 drills matching, a default search shows only these first 50.
    const Codes all_drills = drills(1, 50);
    // Some rankings traced: q matches titles whose first initial is q (青花瓷, 七里香, 青春, 千里之外, 情非得已)
    // but not 我的青花, where 青 is the third character; 10001 lists the code hit before 10013, whose
    // title is those digits; love puts the whole title LOVE before Love Story; ycq finds nothing
    // because 庾 gives no initial, as SongInitials shows.
    const Case cases[] = {
        {u"qhc", {"10001"}, "initials of a title"},
        {u"QHC", {"10001"}, "initials in capitals"},
        {u"qh", {"10001"}, "initials typed so far"},
        {u"q", {"10001", "10003", "10004", "10010", "10011"}, "one initial: titles only, not the middle of one"},
        {u"zjl", {"10001", "10002", "10003", "10010"}, "initials of a singer: the singer's songs in code order"},
        {u"ts", {"10006"}, "initials of a Latin singer name"},
        {u"ls", {"10006"}, "initials of Latin title words"},
        {u"青花", {"10001", "10008"}, "title start before title middle"},
        {u"青", {"10001", "10004", "10008"}, "one character"},
        {u"香", {"10002", "10003"}, "a character in the middle of titles"},
        {u"之外", {"10010"}, "title words"},
        {u"周杰伦", {"10001", "10002", "10003", "10010"}, "a whole singer name"},
        {u"周杰", {"10001", "10002", "10003", "10010"}, "a singer name typed so far"},
        {u"杰伦", {"10001", "10002", "10003", "10010"}, "the middle of a singer name"},
        {u"王", {"10004", "10005", "10007"}, "a singer's first character (her film and unlisted song are not the room's)"},
        {u"10010", {"10010"}, "a whole code"},
        {u"1001", {"10010", "10011", "10012", "10013"}, "a code typed so far"},
        {u"10001", {"10001", "10013"}, "the code first, then the title that is the same digits"},
        {u"love", {"10007", "10006"}, "a whole Latin title before one that starts with it"},
        {u"LoVe sToRy", {"10006"}, "mixed case"},
        {u"  love   story ", {"10006"}, "blanks around and between words"},
        {u"ＬＯＶＥ", {"10007", "10006"}, "full-width letters"},
        {u"story", {"10006"}, "a Latin word inside a title"},
        {u"beyond", {"10009"}, "a Latin singer name in another case"},
        {u"英雄", {"20001"}, "a film"},
        {u"练习", all_drills, "more matches than a search shows: the first 50 in code order"},
        {u"3", all_drills, "a code digit: codes in code order, capped"},
        {u"xyz", {}, "no match"},
        {u"没有语种", {}, "a song in no list is not the room's"},
        {u"ycq", {}, "a singer whose first character has no pinyin initial here"},
        {u"", {}, "empty"},
        {u"   ", {}, "blanks only"},
        {u"😀", {}, "no GBK form"},
        {u"青😀", {}, "partly no GBK form"},
        {u"青花瓷青花瓷青花瓷青花瓷青花瓷青花瓷青花瓷青花瓷青花瓷青花瓷青花瓷", {}, "longer than a query may be"},
    };
    // Every case runs even after an earlier one fails, and each message names the case and its
    // query.
    for (const Case &c : cases) {
        const QString query = QString::fromUtf16(c.query);
        EXPECT_EQ(codes(search().search(query)), c.expected) << c.what << ": " << query.toStdString();
    }
}

TEST(SongSearch, ResultsCarryWhatTheRoomNeedsToQueueThem)
{
    const QList<SongEntry> found = search().search(u"海阔");
    ASSERT_EQ(found.size(), 1);
    const SongEntry &song = found.front();
    EXPECT_EQ(song.title, g(u"海阔天空"));
    EXPECT_EQ(song.singer, g(u"Beyond"));
    EXPECT_EQ(song.language, SongLanguage::Cantonese);
    EXPECT_EQ(ktv::listfile::language_name(song.language), g(u"粤语"));
    // The record is the one the TV's request by code finds.
    const std::optional<ktv::listfile::ListRecord> listed =
        ktv::listfile::find_song(room().out(QStringLiteral("num_of_song.txt")), 10009);
    ASSERT_TRUE(listed);
    EXPECT_EQ(ktv::listfile::request_record(song.record()), ktv::listfile::request_record(*listed));
    EXPECT_EQ(song.path, "G:\\songs\\10009.dat");

    struct Case
    {
        const char16_t *query;
        SongLanguage language;
        const char16_t *singer;
    };
    // Each case checks the last hit: for 10001 the code hit ranks first, so the title hit 10013 is
    // last; the other queries have a single hit.
    const Case cases[] = {
        {u"青花瓷", SongLanguage::Mandarin, u"周杰伦"},
        {u"童话", SongLanguage::Minnan, u"光良"},
        {u"Love Story", SongLanguage::English, u"Taylor Swift"},
        {u"10001", SongLanguage::Japanese, u""},  // 群星 is not in the register
        {u"英雄", SongLanguage::Film, u""},       // films are in no singer list
    };
    for (const Case &c : cases) {
        const QList<SongEntry> hits = search().search(QString::fromUtf16(c.query));
        ASSERT_FALSE(hits.isEmpty());
        const SongEntry &last = hits.back();
        EXPECT_EQ(last.language, c.language) << QString::fromUtf16(c.query).toStdString();
        EXPECT_EQ(last.singer, g(c.singer)) << QString::fromUtf16(c.query).toStdString();
    }
}

// search_gbk takes bytes directly; bytes that do not form whole characters give no results rather
// than a partial match.
TEST(SongSearch, GbkQueriesAndLimits)
{
    EXPECT_EQ(codes(search().search_gbk(g(u"青花"))), Codes({"10001", "10008"}));
    EXPECT_TRUE(search().search_gbk("\xC7").isEmpty());       // half a character
    EXPECT_TRUE(search().search_gbk("\xC7\x7F").isEmpty());   // no trail byte
    EXPECT_TRUE(search().search_gbk("\x80").isEmpty());
    // The second argument caps the count: 3 gives 3, a cap above max_results gives max_results,
    // and zero or a negative cap gives none.
    EXPECT_EQ(search().search(u"练习", 3).size(), 3);
    EXPECT_EQ(search().search(u"练习", 500).size(), SongSearch::max_results);
    EXPECT_TRUE(search().search(u"练习", 0).isEmpty());
    EXPECT_TRUE(search().search(u"练习", -1).isEmpty());
}

TEST(SongSearch, BrowsesTheListsTheTvShows)
{
    const auto titles = [](const ktv::listfile::SongPage &page) {
        QList<QByteArray> list;
        for (const SongEntry &s : page.songs)
            list << s.title;
        return list;
    };
    // Field 2 of each list record is the title, as in the records the stale-list test writes.
    const auto listed_titles = [](const QString &file) {
        QList<QByteArray> list;
        for (const QList<QByteArray> &r : ktv::listfile::read_records(file))
            list << r[2];
        return list;
    };
    const SongSearch &s = search();
    // Every row but 10014, which has no language and so is in no list, plus the 55 drills: 15 - 1
    // + 55 = 69, the film included.
    EXPECT_EQ(s.song_count(), qsizetype(std::size(library_rows)) - 1 + 55);

    // Cantonese and the three languages after it in the enum map to lang0.txt to lang3.txt, so the
    // cast relies on those four being consecutive.
    for (int k = 0; k < 4; ++k) {
        const auto language = SongLanguage(int(SongLanguage::Cantonese) + k);
        EXPECT_EQ(titles(s.by_language(language, 0, 100)), listed_titles(room().out(QStringLiteral("lang%1.txt").arg(k))));
    }
    EXPECT_EQ(titles(s.films(0, 100)), QList<QByteArray>{g(u"英雄")});
    for (int n = 1; n <= SongSearch::max_title_length; ++n)
        EXPECT_EQ(titles(s.by_title_length(n, 0, 100)), listed_titles(room().out(QStringLiteral("w%1.txt").arg(n)))) << n;
    EXPECT_EQ(titles(s.by_title_length(2, 0, 100)), QList<QByteArray>({g(u"稻香"), g(u"红豆"), g(u"青春"), g(u"童话")}));

    // Mandarin has no list: the songs of no language list, in title order.
    const ktv::listfile::SongPage mandarin = s.by_language(SongLanguage::Mandarin, 0, 3);
    // Seven library rows are Mandarin (10001 to 10004, 10008, 10010, 10011) plus the 55 drills;
    // total counts the whole list while songs holds only the page of 3.
    EXPECT_EQ(mandarin.total, 7 + 55);
    // Titles sort as strings, so 练习曲10 comes right after 练习曲1 and before 练习曲2.
    EXPECT_EQ(titles(mandarin), QList<QByteArray>({g(u"稻香"), g(u"练习曲1"), g(u"练习曲10")}));

    // Singers in the singer screen's order, each with its list.
    QList<QByteArray> names;
    for (const ktv::listfile::SingerListing &singer : s.singers()) {
        names << singer.name;
        const ktv::listfile::SongPage page = s.by_singer(singer.number, 0, 1000);
        EXPECT_EQ(page.total, singer.songs);
        EXPECT_EQ(titles(page), listed_titles(room().out(QStringLiteral("star%1.txt").arg(singer.number))));
    }
    // Not the register's order: the Latin names come first, and 周杰伦, first in the register, is
    // fifth.
    EXPECT_EQ(names, QList<QByteArray>({"Beyond", "Taylor Swift", g(u"光良"), g(u"王菲"), g(u"周杰伦"), g(u"庾澄庆")}));

    // Pages: a part of the list, nothing past its end or for odd arguments.
    EXPECT_EQ(titles(s.by_singer(1, 1, 2)), QList<QByteArray>({g(u"七里香"), g(u"千里之外")}));
    EXPECT_EQ(s.by_singer(1, 1, 2).total, 4);
    // Start 4 equals the total, so the page is past the end; a negative start, an unknown singer
    // and title lengths 0 and 17 also give empty pages.
    EXPECT_TRUE(s.by_singer(1, 4, 10).songs.isEmpty());
    EXPECT_TRUE(s.by_singer(1, -1, 10).songs.isEmpty());
    EXPECT_TRUE(s.by_singer(99, 0, 10).songs.isEmpty());
    EXPECT_TRUE(s.by_title_length(0, 0, 10).songs.isEmpty());
    EXPECT_TRUE(s.by_title_length(17, 0, 10).songs.isEmpty());
    // Cantonese holds 红豆 and 海阔天空; start 1 with the largest count still returns the one remaining
    // song.
    EXPECT_EQ(s.by_language(SongLanguage::Cantonese, 1, std::numeric_limits<qsizetype>::max()).songs.size(), 1);
}

TEST(SongSearch, AFolderWithoutListsFindsNothing)
{
    // A folder with no lists loads to an empty search rather than failing, and a
    // default-constructed SongSearch finds nothing either.
    const SongSearch empty = SongSearch::load(ktv::test::scratch(QStringLiteral("no-such-room")));
    EXPECT_EQ(empty.song_count(), 0);
    EXPECT_TRUE(empty.search(u"q").isEmpty());
    EXPECT_TRUE(empty.search(u"10001").isEmpty());
    EXPECT_TRUE(empty.singers().isEmpty());
    EXPECT_TRUE(SongSearch().search(u"青").isEmpty());
}

TEST(SongSearch, ListRecordsWithoutASongAreLeftOut)
{
    // A language list left from an older library names a song the code list no longer has.
    QTemporaryDir tmp(ktv::test::scratch(QStringLiteral("stale-XXXXXX")));
    // This one record is the whole code list and also the second record of lang0.txt.
    const QByteArray song = ktv::listfile::format_record({"10001", "G:\\a.dat", g(u"青花瓷"), "5"});
    ASSERT_TRUE(ktv::test::write_file(tmp.filePath(QStringLiteral("out/num_of_song.txt")), song));
    ASSERT_TRUE(ktv::test::write_file(tmp.filePath(QStringLiteral("out/lang0.txt")),
                                      ktv::listfile::format_record({"10002", "G:\\b.dat", g(u"旧歌"), "5"}) + song));
    const SongSearch s = SongSearch::load(tmp.path());
    // Only 10002 in lang0 lacks a code-list record, so it is counted and dropped: Cantonese, read
    // from lang0, shows 10001 alone, and 旧歌 cannot be found.
    EXPECT_EQ(s.stats().unmatched_records, 1);
    EXPECT_EQ(codes(s.by_language(SongLanguage::Cantonese, 0, 10).songs), Codes({"10001"}));
    EXPECT_TRUE(s.search(u"旧歌").isEmpty());
}

TEST(SongInitials, EachCharacterGivesItsInitial)
{
    struct Case
    {
        const char16_t *text;
        const char *initials;
    };
    // Level-1 characters follow pinyin order, so each character of the second case is the first
    // for its letter and 澳 and 座 sit at the edges of a and z; Latin words give their first letter
    // in lower case, digits stay, punctuation is dropped and level-2 characters give a dot.
    const Case cases[] = {
        {u"青花瓷", "qhc"},
        {u"啊芭擦搭蛾发噶哈击喀垃妈拿哦啪期然撒塌挖昔压匝", "abcdefghjklmnopqrstwxyz"},  // the first character of every letter
        {u"澳座", "az"},  // the last character before 芭, and the last of level 1
        {u"她", "t"},
        {u"庾亍", ".."},  // level 2 is ordered by radical: no initial
        {u"Love Story", "ls"},
        {u"KTV示例 1", "ksl1"},
        {u"爱，你好！", "anh"},
        {u"ＡＢＣ　ｄｅ", "ad"},
        {u"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ktv::listfile::song_initials(g(c.text)), c.initials) << QString::fromUtf16(c.text).toStdString();
}
