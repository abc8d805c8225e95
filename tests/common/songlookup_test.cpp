/*
 * Tests find_song and lookup_song_request, which find the first record in a song list whose code
 * equals a number. lookup_song_request also writes that record's path, channel and title to
 * dat_file.txt in the program folder. For lists of at least index_min_bytes, find_song writes a
 * side index (index_path_for names it, write_index makes one directly) and answers later lookups
 * from it. LookupTrace shows whether the index answered, was written, or needed its whole content
 * checked. The tests pin down when the index may be believed: only for the exact content it was
 * made from, never when damaged or cut short, and never against what a plain scan finds.
 */
#include "listfile/listrecord.h"
#include "listfile/songlookup.h"
#include "platform/paths.h"
#include "text/gbk.h"
#include "test_files.h"
#include "file_limit.h"

#include <QDir>
#include <QFile>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace ktv;
using namespace ktv::listfile;

namespace {

using ktv::test::g;
using ktv::test::read_file;
using ktv::test::scratch;
using ktv::test::write_file;

// Builds one list record with the fields in the order code, path, title, channel.
QByteArray song(const QByteArray &code, const QByteArray &path, const QByteArray &title, const QByteArray &channel)
{
    return format_record({code, path, title, channel});
}

/** Sets a file's modification time back, as a copy that keeps times would. */
void set_mtime(const QString &path, qint64 mtime_ns)
{
    // Access and modification times both get the same value, split into seconds and nanoseconds;
    // 1500000000123 ns gives {1500, 123}.
    const timespec times[2] = {{mtime_ns / 1000000000, mtime_ns % 1000000000},
                               {mtime_ns / 1000000000, mtime_ns % 1000000000}};
    // AT_FDCWD with flags 0 resolves a relative path from the working folder and follows links.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

/** A list file large enough to be indexed with the default options. */
QByteArray big_list(int count, const QByteArray &title_prefix)
{
    QByteArray out;
    for (int i = 1; i <= count; ++i) {
        // Codes are padded to five digits (42 becomes "00042"), so every record has the same
        // length and a changed code keeps the file size. Titles are the prefix plus the code, such
        // as "A04999".
        const QByteArray code = QByteArray::number(i).rightJustified(5, '0');
        append_record(out, {code, "E:\\song\\" + code + ".mpg", title_prefix + code, "5"});
    }
    return out;
}

// The file lookup_song_request writes the found record to.
const QString dat_file() { return platform::program_path(u"\\dat_file.txt"); }

}  // namespace

TEST(SongLookup, WritesTheRequestRecordOfTheFirstMatch)
{
    const QString list = platform::program_path(u"\\out\\num_of_song.txt");
    QDir().mkpath(QFileInfo(list).path());
    // "00012" and "12" are the same number and the first one must win. The title contains a comma,
    // which the written record has to keep inside its quotes.
    ASSERT_TRUE(write_file(list, song("00011", "E:\\a\\11.mpg", g(u"十一"), "5") + song("00012", "E:\\a\\12.mpg", g(u"月亮,代表"), "1")
                         + song("12", "E:\\a\\dup.mpg", g(u"重复"), "5")));
    // The console passes the path as the system writes it.
    ASSERT_EQ(lookup_song_request(u"\\out\\num_of_song.txt"_qs, 12), 0);
    // The request record lists path, channel and title, each quoted, in that order.
    EXPECT_EQ(read_file(dat_file()), "\"E:\\a\\12.mpg\",\"1\",\"" + g(u"月亮,代表") + "\"\r\n");

    // Not found: non-zero and the result file keeps what it had.
    EXPECT_NE(lookup_song_request(list, 13), 0);
    EXPECT_EQ(read_file(dat_file()), "\"E:\\a\\12.mpg\",\"1\",\"" + g(u"月亮,代表") + "\"\r\n");
    // A list file that does not exist also gives a non-zero result.
    EXPECT_NE(lookup_song_request(scratch(QStringLiteral("missing.txt")), 12), 0);
}

TEST(SongLookup, ComparesCodesAsNumbers)
{
    const QString list = scratch(QStringLiteral("codes.txt"));
    ASSERT_TRUE(write_file(list, QByteArray("\"12a\",\"E:\\bad1\",\"t\",\"5\"\r\n")  // not a number: never matches
                         + "\"abc\",\"E:\\bad2\",\"t\",\"5\"\r\n"
                         + "\"\",\"E:\\empty\",\"t\",\"5\"\r\n"
                         + "\" 007 \",\"E:\\seven\",\"t\",\"5\"\r\n"
                         + "0000000000000000000000042,E:\\fortytwo,t,5\r\n"
                         + "99999999999999999999999,E:\\huge,t,5\r\n"
                         + "-0,E:\\zero,t,5\r\n"
                         + "+00,E:\\zero2,t,5\r\n"
                         + "\"123\",\"E:\\split\"\r\n\"t\",\"5\"\r\n"));
    struct Case { std::int64_t code; const char *path; };
    const Case cases[] = {
        {7, "E:\\seven"}, {42, "E:\\fortytwo"}, {0, "E:\\zero"}, {123, "E:\\split"}, {12, nullptr}, {-1, nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<ListRecord> r = find_song(list, c.code);
        if (c.path) {
            ASSERT_TRUE(r.has_value()) << c.code;
            EXPECT_EQ(r->path, c.path);
        } else {
            EXPECT_FALSE(r.has_value()) << c.code;
        }
    }
}

TEST(SongLookup, IndexAnswersOnlyForTheFileItWasMadeFrom)
{
    const QString list = scratch(QStringLiteral("num_of_song.txt"));
    const QByteArray first = big_list(5000, "A");
    ASSERT_TRUE(write_file(list, first));
    // The list must be at least the default index_min_bytes, or find_song would never write an
    // index for it.
    ASSERT_GE(first.size(), LookupOptions{}.index_min_bytes);

    LookupTrace trace;
    // The first lookup has no index to use, so it scans and writes one along the way.
    ASSERT_TRUE(find_song(list, 4999, {}, &trace).has_value());
    EXPECT_FALSE(trace.index_answered);
    EXPECT_TRUE(trace.index_written);
    EXPECT_TRUE(QFileInfo::exists(index_path_for(list)));

    trace = {};
    std::optional<ListRecord> r = find_song(list, 4999, {}, &trace);
    EXPECT_TRUE(trace.index_answered);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->title, "A04999");
    trace = {};
    // 5001 is absent and the index itself answers "not found", with no scan.
    EXPECT_FALSE(find_song(list, 5001, {}, &trace).has_value());
    EXPECT_TRUE(trace.index_answered);

    // Same size, same modification time, different content (titles B..., and
    // code 5001 where 5000 was): the index must not answer for it.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &before), 0);
    QByteArray second = big_list(5000, "B");
    // "\"05000\"" matches only the quoted code field, not the title "B05000" or the path. The new
    // code has the same length, so the file keeps its size.
    second.replace("\"05000\"", "\"05001\"");
    ASSERT_EQ(second.size(), first.size());
    ASSERT_TRUE(write_file(list, second));
    // Puts back the old modification time, so size and time both equal those of the file the index
    // was made from.
    set_mtime(list, qint64(before.st_mtim.tv_sec) * 1000000000 + before.st_mtim.tv_nsec);

    trace = {};
    r = find_song(list, 4999, {}, &trace);
    ASSERT_TRUE(r.has_value());
    // The title "B04999" shows the record came from the new content, not from old offsets.
    EXPECT_EQ(r->title, "B04999");
    trace = {};
    r = find_song(list, 5001, {}, &trace);
    ASSERT_TRUE(r.has_value());
    // 5001 now exists, and its title B05000 is the one that belonged to code 5000.
    EXPECT_EQ(r->title, "B05000");
    EXPECT_FALSE(find_song(list, 5000).has_value());
}

TEST(SongLookup, AnIndexCutShortByAFullDiskIsNeverLeftBehind)
{
    const QString list = scratch(QStringLiteral("full_disk_list.txt"));
    ASSERT_TRUE(write_file(list, big_list(5000, "F")));
    QFile::remove(index_path_for(list));
    // Room for the request record, not for the index.
    const std::optional<QString> said = ktv::test::with_file_size_limit(40000, [&] {
        LookupTrace trace;
        const std::optional<ListRecord> r = find_song(list, 4321, {}, &trace);
        if (!r || r->title != "F04321")
            return QStringLiteral("not found");
        return trace.index_written ? QStringLiteral("index said written") : QString();
    });
    EXPECT_EQ(said, QString());
    EXPECT_FALSE(QFileInfo::exists(index_path_for(list)));
    // Hidden files are listed too, so a temporary or partial index left beside the list would show
    // up here.
    const QStringList left = QDir(scratch()).entryList({QStringLiteral("*full_disk_list*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("full_disk_list.txt")});
}

TEST(SongLookup, YoungIndexIsCheckedAgainstTheWholeContent)
{
    // Written and indexed at once: a rewrite in the same clock tick keeps
    // every stamp, so only the content can tell.
    const QString list = scratch(QStringLiteral("young.txt"));
    ASSERT_TRUE(write_file(list, big_list(5000, "A")));
    // The index is written right after the list, so both may carry the same time stamps; the trace
    // must show the whole content was compared.
    ASSERT_TRUE(write_index(list));
    LookupTrace trace;
    ASSERT_TRUE(find_song(list, 10, {}, &trace).has_value());
    EXPECT_TRUE(trace.index_answered);
    EXPECT_TRUE(trace.whole_content_checked);
}

TEST(SongLookup, DamagedIndexFallsBackToTheScan)
{
    const QString list = scratch(QStringLiteral("damaged.txt"));
    ASSERT_TRUE(write_file(list, big_list(5000, "A")));
    ASSERT_TRUE(write_index(list));
    const QString idx = index_path_for(list);
    const QByteArray good = read_file(idx);

    struct Damage { const char *name; QByteArray bytes; };
    QByteArray flipped_header = good;
    // One header byte is altered; the rest of the index stays intact.
    flipped_header[20] = char(flipped_header[20] ^ 0x5A);
    QByteArray wrong_entry = good;
    // Point the entry of code 1 at another record.
    wrong_entry.replace(index_entries_at(5000) + 8, 8, QByteArray(8, '\0'));
    wrong_entry[index_entries_at(5000) + 8] = char(80 << 1);
    const Damage cases[] = {
        {"empty", QByteArray()},
        {"junk", QByteArray(4096, 'x')},
        {"cut short", good.left(good.size() - 16)},
        {"header changed", flipped_header},
        {"entry points elsewhere", wrong_entry},
    };
    for (const Damage &d : cases) {
        ASSERT_TRUE(write_file(idx, d.bytes));
        // write_index false keeps each damaged index in place for the next case. Every kind of
        // damage must still find code 1 and report code 6000 as missing.
        const std::optional<ListRecord> r = find_song(list, 1, LookupOptions{.write_index = false});
        ASSERT_TRUE(r.has_value()) << d.name;
        EXPECT_EQ(r->code, "00001") << d.name;
        EXPECT_FALSE(find_song(list, 6000, LookupOptions{.write_index = false}).has_value()) << d.name;
    }
}

TEST(SongLookup, IndexWithDamagedEntriesIsRebuiltNotBelieved)
{
    const QString list = scratch(QStringLiteral("entries.txt"));
    ASSERT_TRUE(write_file(list, big_list(5000, "A")));
    ASSERT_TRUE(write_index(list));
    const QString idx = index_path_for(list);
    const QByteArray good = read_file(idx);
    const qsizetype entries_at = index_entries_at(5000);
    // A whole index is the header up to index_entries_at(5000) plus 16 bytes per record, so 80000
    // bytes of entries for 5000 records.
    ASSERT_EQ(good.size(), entries_at + 16 * 5000);

    // The header stays whole; the entries change in ways that keep them in order.
    const auto with_codes = [&](qint64 shift, qsizetype from, qsizetype count) {
        QByteArray bytes = good;
        for (qsizetype e = from; e < from + count; ++e) {
            const qsizetype at = entries_at + e * 16;
            qint64 code;
            std::memcpy(&code, bytes.constData() + at, 8);
            code += shift;
            std::memcpy(bytes.data() + at, &code, 8);
        }
        return bytes;
    };
    // The entries are checked in blocks of 4096 (codes 1..4096, then 4097..5000):
    // a lookup reads the block that would hold its code and the block after.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QList<int> touching;  ///< codes whose lookup reads the damaged block
    } cases[] = {
        {"every code moved up", with_codes(100000, 0, 5000), {1, 41, 2500, 4096, 5000}},
        {"one code moved up", with_codes(1, 4999, 1), {1, 41, 2500, 4096, 5000}},
        {"an entry zeroed", good.left(entries_at + 16 * 40) + QByteArray(16, '\0') + good.mid(entries_at + 16 * 41),
         {1, 41, 2500, 4096}},
        {"the last entry of the first block moved up", with_codes(1, 4095, 1), {1, 41, 2500, 4096}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const int code : {1, 41, 2500, 4096, 5000}) {
            // Rewritten before every lookup, because a lookup that rebuilds the index replaces the
            // damaged file.
            ASSERT_TRUE(write_file(idx, c.bytes));
            LookupTrace trace;
            const std::optional<ListRecord> r = find_song(list, code, {}, &trace);
            ASSERT_TRUE(r.has_value()) << code;
            EXPECT_EQ(r->code, QByteArray::number(code).rightJustified(5, '0'));
            // Lookups that never read the damaged block only need the right record.
            if (!c.touching.contains(code))
                continue;
            EXPECT_FALSE(trace.index_answered) << code;
            // Found by the scan, which wrote the index afresh: the next lookup is answered by it.
            EXPECT_TRUE(trace.index_written) << code;
            trace = {};
            EXPECT_TRUE(find_song(list, code, {}, &trace).has_value());
            EXPECT_TRUE(trace.index_answered);
        }
        // A code that is not in the list is never "not found" by a damaged block either.
        ASSERT_TRUE(write_file(idx, c.bytes));
        EXPECT_FALSE(find_song(list, 6000).has_value());
    }
}

TEST(SongLookup, IndexAndScanAgreeOnEveryCode)
{
    // Codes out of order, duplicates (first wins), non-numeric ones, records across lines.
    QByteArray data;
    for (int i = 0; i < 4000; ++i) {
        // 7919 and 1500 share no factor, so over 4000 records each code from 0 to 1499 appears two
        // or three times; i = 1 gives 7919 - 7500 = 419.
        const int code = (i * 7919) % 1500;
        // Every 13th record has a non-numeric code that nothing matches. Every 17th that is not
        // also a 13th is bare and spans two lines.
        if (i % 13 == 0)
            data += "\"x" + QByteArray::number(code) + "\",\"E:\\nan\",\"t\",\"5\"\r\n";
        else if (i % 17 == 0)
            data += QByteArray::number(code) + ",E:\\" + QByteArray::number(i) + "\r\n t , 5\r\n";
        else
            append_record(data, {QByteArray::number(code), "E:\\" + QByteArray::number(i), "t", "5"});
    }
    const QString list = scratch(QStringLiteral("mixed.txt"));
    ASSERT_TRUE(write_file(list, data));
    // With -1 the lookup is treated as the plain scan. With 0 the trace must show the index
    // answered, so the two can be compared code by code.
    const LookupOptions scan{.index_min_bytes = -1};
    const LookupOptions indexed{.index_min_bytes = 0};
    ASSERT_TRUE(write_index(list));
    // The range runs from -1 to 1501 so that both ways must also agree on codes absent from the
    // list.
    for (int code = -1; code <= 1501; ++code) {
        LookupTrace trace;
        const std::optional<ListRecord> a = find_song(list, code, scan);
        const std::optional<ListRecord> b = find_song(list, code, indexed, &trace);
        ASSERT_TRUE(trace.index_answered);
        ASSERT_EQ(a.has_value(), b.has_value()) << code;
        if (a) {
            // Duplicates make the paths the real check: both ways must return the first record
            // with that code.
            EXPECT_EQ(a->path, b->path) << code;
        }
    }
}
