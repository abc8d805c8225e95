/*
 * Tests the list-file routines against files written on the spot. Those routines find the page
 * where an initial group starts, hold the initial-group tables, check the end-of-business clock,
 * count files by a Windows-style pattern, look up the singer register and build list captions.
 * Each test writes its files through the scratch or program-folder helpers, calls the routine once
 * per row of a case table and streams the case name on failure. The file-based tests depend on the
 * path mapping in platform/paths.h, so `\out\…`, `\sys\…` and `D:\…` names land inside the test
 * folders.
 */
#include "listfile/listrecord.h"
#include "listfile/listroutines.h"
#include "listfile/singerregister.h"
#include "platform/paths.h"
#include "text/gbk.h"
#include "text/initials.h"
#include "test_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ktv;
using namespace ktv::listfile;

namespace {

using ktv::test::g;
using ktv::test::scratch;
using ktv::test::write_file;

/** A list whose titles are \a titles, in order. */
QByteArray list_of(const std::vector<QByteArray> &titles)
{
    // Records get the codes 1, 2, 3 … in title order; only the title differs between records, so a
    // case's result depends on nothing else.
    QByteArray out;
    int code = 1;
    for (const QByteArray &t : titles)
        append_record(out, {QByteArray::number(code++), "E:\\x.mpg", t, "5"});
    return out;
}

// Latin filler titles. The first_reaching cases below show Latin titles never count, so they only
// push the interesting title further down the list.
std::vector<QByteArray> english(int n) { return std::vector<QByteArray>(size_t(n), QByteArray("Love song")); }

}  // namespace

TEST(PageOfInitial, PageOfTheFirstSongThatReachesTheInitial)
{
    // Index 1 is the C group, by the order the BoundaryCodes test checks: A C F H L M P S Z.
    const int c_initial = initials::song_groups[1].code;  // C
    struct Case { const char *name; std::vector<QByteArray> titles; int threshold; int page; };
    // `with(before, tail)` puts `before` filler titles ahead of `tail`, so the first tail title is
    // record `before + 1`.
    auto with = [](int before, std::vector<QByteArray> tail) {
        std::vector<QByteArray> titles = english(before);
        titles.insert(titles.end(), tail.begin(), tail.end());
        return titles;
    };
    // The expected pages imply ten records a page: record 5 or 10 gives page 1, record 11 gives
    // page 2 and record 21 gives page 3. A title below the threshold, such as the A one before the
    // C one, is passed over. The excluded character never counts, even against a later group, and
    // the next title after it may count. Raw bytes outside the groups, empty titles and an empty
    // list all give no_page.
    const Case cases[] = {
        {"5th record", with(4, {g(u"擦肩而过")}), c_initial, 1},
        {"10th record", with(9, {g(u"擦肩而过")}), c_initial, 1},
        {"11th record", with(10, {g(u"擦肩而过")}), c_initial, 2},
        {"21st record", with(20, {g(u"擦肩而过")}), c_initial, 3},
        {"before the initial does not count", with(2, {g(u"啊朋友"), g(u"擦肩而过")}), c_initial, 1},
        {"before the initial, then on page 2", with(10, {g(u"啊朋友"), g(u"擦肩而过")}), c_initial, 2},
        {"她 never counts", with(3, {g(u"她来听我的演唱会"), g(u"她")}), initials::song_groups[7].code, no_page},
        {"她 skipped, next one counts", with(9, {g(u"她的歌"), g(u"我的歌")}), c_initial, 2},
        {"past the pinyin block never counts", with(1, {QByteArray("\xD8\xA1\xD8\xA1")}), c_initial, no_page},
        {"A reaches on the first record", {g(u"啊")}, initials::song_groups[0].code, 1},
        {"Z after the last Z-song", {g(u"啊"), g(u"擦")}, initials::song_groups[8].code, no_page},
        {"empty titles", {QByteArray(), QByteArray()}, c_initial, no_page},
        {"no records", {}, c_initial, no_page},
    };
    // Every case rewrites the same scratch file, so no case sees another's records.
    for (const Case &c : cases) {
        const QString path = scratch(QStringLiteral("w.txt"));
        ASSERT_TRUE(write_file(path, list_of(c.titles)));
        EXPECT_EQ(page_of_initial(path, c.threshold), c.page) << c.name;
    }
    // A file that does not exist also gives no_page rather than an error.
    EXPECT_EQ(page_of_initial(scratch(QStringLiteral("none.txt")), c_initial), no_page);
}

TEST(PageOfInitial, ReadsThroughTheProgramFolderAndTolerantForm)
{
    // Unquoted, spread over lines, as an older generator might have left it.
    ASSERT_TRUE(write_file(platform::program_path(u"\\out\\w3.txt"),
               "1,E:\\a.mpg\r\nLove,5\r\n2,E:\\b.mpg," + g(u"擦肩") + ",5\r\n"));
    // The path starting with a backslash resolves under the program folder, as the write through
    // program_path shows. The first record is unquoted and split over two lines. The expected page
    // 1 shows that the second record, the first C title, is still found.
    EXPECT_EQ(page_of_initial(u"\\out\\w3.txt"_qs, initials::song_groups[1].code), 1);
}

TEST(InitialGroups, BoundaryCodesAreTheFirstCharactersOfEachGroup)
{
    // First characters in song_groups order; index i is checked against song_groups[i].code.
    const char16_t *song_firsts[] = {u"啊", u"擦", u"发", u"哈", u"垃", u"妈", u"啪", u"撒", u"匝"};
    for (size_t i = 0; i < initials::song_groups.size(); ++i)
        EXPECT_EQ(gbk::first_char_code(g(song_firsts[i])), initials::song_groups[i].code) << i;
    // The singer groups differ from the song groups: D replaces C and F, and Q replaces P.
    const char16_t *singer_firsts[] = {u"啊", u"搭", u"哈", u"垃", u"妈", u"期", u"撒", u"匝"};
    for (size_t i = 0; i < initials::singer_groups.size(); ++i)
        EXPECT_EQ(gbk::first_char_code(g(singer_firsts[i])), initials::singer_groups[i].code) << i;
    // The excluded character has a code of its own, which the page search skips.
    EXPECT_EQ(gbk::first_char_code(g(u"她")), initials::excluded_code);
    EXPECT_EQ(std::string(1, initials::singer_groups[5].letter), "Q");
}

TEST(InitialGroups, FirstReachingFindsWhereTheJumpLands)
{
    const int c_initial = initials::song_groups[1].code;  // C
    auto code = [](const char16_t *text) { return gbk::first_char_code(g(text)); };
    // The expected index is -1 when no code reaches the threshold.
    struct Case { const char *name; std::vector<std::int16_t> codes; int threshold; std::ptrdiff_t index; };
    const Case cases[] = {
        {"first that reaches", {code(u"L"), code(u"啊"), code(u"擦"), code(u"哈")}, c_initial, 2},
        {"a later group counts", {code(u"啊"), code(u"哈")}, c_initial, 1},
        {"她 never counts", {code(u"她"), code(u"我")}, c_initial, 1},
        {"past the pinyin block never counts", {gbk::first_char_code("\xD8\xA1"), 0}, c_initial, -1},
        {"Latin and empty titles never count", {code(u"Love"), 0}, initials::song_groups[0].code, -1},
        {"none", {}, c_initial, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(initials::first_reaching(c.codes, c.threshold), c.index) << c.name;
    // The song screen's index holds the codes in a QList.
    EXPECT_EQ(initials::first_reaching(QList<std::int16_t>{code(u"擦")}, c_initial), 0);
    // letters_of yields the group letters in table order as a nul-terminated string, hence the
    // comparison through data().
    EXPECT_STREQ(initials::letters_of(initials::song_groups).data(), "ACFHLMPSZ");
    EXPECT_STREQ(initials::letters_of(initials::singer_groups).data(), "ADHLMQSZ");
}

TEST(TimeIsUp, EndDayAndTimeAgainstTheClock)
{
    // `content` is the end-time file text, the end day on the first line and the end time on the
    // second.
    struct Case { QByteArray content; int day; QTime now; bool up; };
    // On the end day, only a clock strictly after the end time counts, so 22:00:00 itself is not
    // up but 22:00:01 is. The day before is never up. On the following day, the expected results
    // are up at 10:00 but not at 23:00. End day 31 against day 1 is read as the previous month,
    // while 20 is not. A one-digit hour, a time without seconds, quotes, and leading spaces or
    // trailing words on the day line are all tolerated. A missing or unreadable time, a bad day or
    // empty text are never up.
    const Case cases[] = {
        {"15\r\n22:00:00\r\n", 15, QTime(22, 30), true},
        {"15\r\n22:00:00\r\n", 15, QTime(21, 0), false},
        {"15\r\n22:00:00\r\n", 15, QTime(22, 0, 0), false},
        {"15\r\n22:00:00\r\n", 15, QTime(22, 0, 1), true},
        {"15\r\n22:00:00\r\n", 16, QTime(10, 0), true},
        {"15\r\n22:00:00\r\n", 16, QTime(23, 0), false},
        {"15\r\n22:00:00\r\n", 14, QTime(23, 0), false},
        {"31\r\n02:00:00\r\n", 1, QTime(1, 0), true},    // end day in the previous month
        {"31\r\n02:00:00\r\n", 1, QTime(3, 0), false},
        {"20\r\n02:00:00\r\n", 1, QTime(1, 0), false},   // only 19 days back: not the previous month
        {"15\n9:05:00\n", 15, QTime(10, 0), true},       // one-digit hour still compares as a time
        {"15\n23:30\n", 15, QTime(23, 31), true},
        {"\"15\"\r\n\"22:00:00\"\r\n", 15, QTime(22, 30), true},
        {" 15 days\r\n22:00:00\r\n", 15, QTime(22, 30), true},
        {"15\r\n", 15, QTime(22, 30), false},             // no time line
        {"15\r\nlate\r\n", 15, QTime(22, 30), false},
        {"15\r\n25:00:00\r\n", 15, QTime(22, 30), false},
        {"x\r\n22:00:00\r\n", 15, QTime(22, 30), false},
        {"", 15, QTime(22, 30), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(end_time_reached(c.content, ClockReading{c.day, c.now}), c.up)
            << c.content.constData() << " day " << c.day << " " << c.now.toString().toStdString();
    }
}

TEST(TimeIsUp, ReadsTheEndTimeFileOnDriveD)
{
    const ClockReading at{15, QTime(22, 30)};
    // Before the end-time file exists, the check answers "not up".
    EXPECT_FALSE(time_is_up(at));  // no file: not up
    // `D:\endtime.log` is written through native_path, so time_is_up reads the same mapped drive
    // folder.
    ASSERT_TRUE(write_file(platform::native_path(u"D:\\endtime.log"), "15\r\n22:00:00\r\n"));
    EXPECT_TRUE(time_is_up(at));
    EXPECT_FALSE(time_is_up(ClockReading{15, QTime(21, 0)}));
}

// count_files counts regular, non-empty files whose whole name matches the pattern, ignoring case.
// The setup holds one empty file, a `.bak`, a name with a prefix, a plain w1 file and a folder
// named like a match.
TEST(CountFiles, NonEmptyFilesMatchingAWindowsPattern)
{
    const QString out = platform::program_path(u"\\count");
    ASSERT_TRUE(write_file(out + QStringLiteral("/star1.txt"), "x"));
    ASSERT_TRUE(write_file(out + QStringLiteral("/STAR20.TXT"), "x"));
    ASSERT_TRUE(write_file(out + QStringLiteral("/star3.txt"), ""));
    ASSERT_TRUE(write_file(out + QStringLiteral("/star4.txt.bak"), "x"));
    ASSERT_TRUE(write_file(out + QStringLiteral("/mystar5.txt"), "x"));
    ASSERT_TRUE(write_file(out + QStringLiteral("/w1.txt"), "x"));
    QDir().mkpath(out + QStringLiteral("/star6.txt"));  // a folder is no file

    // The `\count\` program-folder form matches star1.txt and STAR20.TXT. star3.txt is empty, and
    // star4.txt.bak and mystar5.txt fail the whole-name match.
    EXPECT_EQ(count_files(u"\\count\\"_qs, QStringLiteral("star*.txt")), 2);
    // Here 4 comes from star1, STAR20, mystar5 and w1. The native path with a trailing slash works
    // like the other forms.
    EXPECT_EQ(count_files(out + u'/', QStringLiteral("*.txt")), 4);
    // `?` takes exactly one character, and the only non-empty file that fits is star1.txt.
    EXPECT_EQ(count_files(out, QStringLiteral("star?.txt")), 1);
    // The five non-empty files match; the empty file and the folder are left out.
    EXPECT_EQ(count_files(out, QStringLiteral("*")), 5);
    EXPECT_EQ(count_files(u"\\nowhere\\"_qs, QStringLiteral("star*.txt")), 0);

    // list_files, unlike count_files, also returns the empty star3.txt, with size 0, in the order
    // the test expects.
    const std::vector<DirEntry> files = list_files(out, QStringLiteral("star*.txt"));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, QStringLiteral("star1.txt"));
    EXPECT_EQ(files[1].name, QStringLiteral("STAR20.TXT"));
    EXPECT_EQ(files[2].name, QStringLiteral("star3.txt"));
    EXPECT_EQ(files[2].size, 0);
}

TEST(CountFiles, WildcardMatching)
{
    // `*` matches any run of characters, including none, and `?` matches exactly one. Case is
    // ignored, and the pattern must cover the whole name, so "abcx" fails "a*c".
    struct Case { const char *name; const char *pattern; bool match; };
    const Case cases[] = {
        {"star12.txt", "star*.txt", true}, {"Star12.TXT", "star*.txt", true}, {"star.txt", "star*.txt", true},
        {"star12.txt.bak", "star*.txt", false}, {"xstar1.txt", "star*.txt", false}, {"a.b.txt", "*.txt", true},
        {"ab", "a?", true}, {"a", "a?", false}, {"abc", "a*c*", true}, {"abcx", "a*c", false}, {"", "*", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matches_pattern(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern)), c.match)
            << c.name << " " << c.pattern;
}

TEST(SingerRegister, NameOfTheFirstRecordWithTheNumber)
{
    // The register is `\sys\allstar.txt` under the program folder.
    const QString reg = platform::program_path(u"\\sys\\allstar.txt");
    // Before the register is written, a lookup gives an empty name.
    EXPECT_EQ(star_name_of(1), QByteArray());  // no register yet
    // The register mixes well-formed records with a hand-written line: "7abc" has trailing
    // letters, and spaces and a tab surround the fields. It also holds a second record numbered
    // 125, a "0012" number and a final two-field record with no line end.
    ASSERT_TRUE(write_file(reg, format_record({"1", "star1", g(u"刘德华")}) + format_record({"125", "star125", g(u"张学友")})
                        + "  7abc , star7 ,\t" + g(u"王菲") + "\r\n" + format_record({"125", "star125", g(u"后来者")})
                        + format_record({"0012", "star12", g(u"郭富城")}) + "\"9\",\"star9\""));
    struct Case { std::int64_t n; const char16_t *name; };
    // The number is read from the start of the first field, so "7abc" gives 7 and "0012" gives 12.
    // For 125, the first record wins over the later one. Record 9 has no name field and number 2
    // has no record, and both give an empty name.
    const Case cases[] = {{1, u"刘德华"}, {125, u"张学友"}, {7, u"王菲"}, {12, u"郭富城"}, {9, u""}, {2, u""}};
    // A register loaded once must answer exactly as the file-reading star_name_of does.
    const SingerNames names = SingerNames::load(reg);
    for (const Case &c : cases) {
        EXPECT_EQ(star_name_of(c.n), g(c.name)) << c.n;
        EXPECT_EQ(names.name_of(c.n), g(c.name)) << c.n;
    }
    const std::vector<SingerEntry> entries = read_singer_register(reg);
    // Five of the six records are expected back. The third entry is the hand-written 7 record, its
    // base name trimmed of the surrounding spaces.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[2].base_name, "star7");
}

TEST(ListCaption, CaptionsByKind)
{
    // The register holds singer 3 only, so kind 2 can be checked with a known singer and an
    // unknown one.
    ASSERT_TRUE(write_file(platform::program_path(u"\\sys\\allstar.txt"), format_record({"3", "star3", g(u"王菲")})));
    struct Case { int n, kind, sub; const char16_t *caption; };
    // For kind 1, the caption is built from n. Kind 2 puts the singer's name, or nothing for an
    // unknown number, before the same fixed ending. Kind 3 picks a language caption by sub, and
    // sub 4 gives none. Kind 4 has a fixed caption. Kinds 5 and 0 give an empty caption.
    const Case cases[] = {
        {7, 1, 0, u"7字部"},       {16, 1, 0, u"16字部"},          {3, 2, 0, u"王菲的歌"},
        {4, 2, 0, u"的歌"},        {0, 3, 0, u"粤语歌"},           {1, 3, 1, u"闽南歌、台语歌"},
        {2, 3, 2, u"英文歌曲"},    {3, 3, 3, u"日文歌曲"},         {4, 3, 4, u""},
        {0, 4, 0, u"请您欣赏影视巨片!"}, {1, 5, 0, u""},             {1, 0, 0, u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(list_caption(c.n, c.kind, c.sub), g(c.caption)) << c.kind << " " << c.sub;
}
