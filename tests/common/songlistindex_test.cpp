/*
 * Tests SongListIndexCache, which indexes a song list file into pages of ten records. Each index
 * records the position and line start of every page plus one first-character code per record.
 * index() returns a complete index at once; open() returns a partial one that already serves page
 * one, and complete() finishes it. A kept index is reused only while the file is unchanged.
 * page_rows reads one 1-based page through an index. The last two tests cover format_record and
 * parse_record_fields, which write and read list records and keep each field's quoted or bare
 * form.
 */
#include "library/corelistaccess.h"
#include "listfile/listrecord.h"
#include "listfile/songlistindex.h"
#include "text/gbk.h"
#include "test_files.h"

#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace ktv::listfile;
using ktv::library::CoreListAccess;

namespace {

using ktv::test::g;
using ktv::test::scratch;
using ktv::test::write_file;

/** \a count records, codes 1.., titles "T<code>"; every seventh record spread over two lines, bare. */
QByteArray list_of(int count)
{
    QByteArray out;
    for (int i = 1; i <= count; ++i) {
        // Every seventh record (7, 14, 21) is written bare and broken across two lines with blanks
        // around the title, so the index must still count it as one record.
        if (i % 7 == 0)
            out += QByteArray::number(i) + ",E:\\" + QByteArray::number(i) + ".mpg\r\n  T" + QByteArray::number(i) + " , 5\r\n";
        else
            append_record(out, {QByteArray::number(i), "E:\\" + QByteArray::number(i) + ".mpg", "T" + QByteArray::number(i), "5"});
    }
    return out;
}

// Reduces rows to their codes so a page can be compared with a plain list of numbers.
QList<std::int32_t> codes_of(const QList<SongRow> &rows)
{
    QList<std::int32_t> codes;
    for (const SongRow &r : rows)
        codes << r.code;
    return codes;
}

}  // namespace

TEST(SongListIndex, PagesOfTenWhateverTheRecordForm)
{
    const QString path = scratch(QStringLiteral("w3.txt"));
    // The counts 0, 1, 10, 11 and 25 cover an empty file, a single record, an exactly full page,
    // one record past a page, and a partial last page. (count+9)/10 gives 0, 1, 1, 2 and 3 pages
    // for them.
    for (const int count : {0, 1, 10, 11, 25}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(write_file(path, list_of(count)));
        SongListIndexCache cache;
        const auto index = cache.index(path);
        ASSERT_TRUE(index);
        EXPECT_TRUE(index->complete);
        EXPECT_EQ(index->count, count);
        EXPECT_EQ(index->pages.size(), (count + 9) / 10);
        EXPECT_EQ(index->first_codes.size(), count);
        for (int page = 1; page <= index->pages.size(); ++page) {
            QList<std::int32_t> expected;
            // Page p holds codes (p-1)*10+1 through min(count, p*10); with 25 records, page 3
            // holds 21 to 25.
            for (int c = (page - 1) * 10 + 1; c <= qMin(count, page * 10); ++c)
                expected << c;
            EXPECT_EQ(codes_of(page_rows(*index, page)), expected) << "page " << page;
        }
        // Pages are numbered from 1, so page 0 and the page after the last must both return
        // nothing.
        EXPECT_TRUE(page_rows(*index, 0).isEmpty());
        EXPECT_TRUE(page_rows(*index, int(index->pages.size()) + 1).isEmpty());
    }
}

TEST(SongListIndex, OpeningShowsPageOneAndCompletesToTheFullIndex)
{
    const QString path = scratch(QStringLiteral("lang0.txt"));
    QByteArray list = list_of(23);
    // A 24th record with a GBK title is appended so that the last first-character code comes from
    // a non-ASCII character.
    append_record(list, {"24", "E:\\24.mpg", g(u"啊"), "5"});
    ASSERT_TRUE(write_file(path, list));
    SongListIndexCache cache;
    // open returns before indexing finishes: the index is not complete, yet the count is already
    // 24 and page one is readable.
    const auto opened = cache.open(path);
    EXPECT_FALSE(opened->complete);
    EXPECT_EQ(opened->count, 24);
    EXPECT_EQ(codes_of(page_rows(*opened, 1)), (QList<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const auto done = cache.complete(opened);
    // A separate cache builds a full index to serve as the reference; completing the opened index
    // must give the same page positions and line starts.
    const auto full = SongListIndexCache().index(path);
    EXPECT_EQ(done->count, full->count);
    EXPECT_EQ(done->first_codes, full->first_codes);
    EXPECT_EQ(done->first_codes.last(), ktv::gbk::first_char_code(g(u"啊")));
    ASSERT_EQ(done->pages.size(), full->pages.size());
    for (qsizetype i = 0; i < done->pages.size(); ++i) {
        EXPECT_EQ(done->pages[i].pos, full->pages[i].pos);
        EXPECT_EQ(done->pages[i].line_start, full->pages[i].line_start);
    }
}

TEST(SongListIndex, KeptIndexServesOnlyTheUnchangedFile)
{
    const QString path = scratch(QStringLiteral("num_of_song.txt"));
    ASSERT_TRUE(write_file(path, list_of(30)));
    SongListIndexCache cache;
    // The result is dropped; the call only leaves a complete index kept in the cache.
    cache.index(path);
    // Opened again unchanged: complete at once, with the bytes read afresh.
    auto again = cache.open(path);
    EXPECT_TRUE(again->complete);
    EXPECT_EQ(again->count, 30);
    EXPECT_EQ(codes_of(page_rows(*again, 3)).first(), 21);

    // Regenerated with other songs: indexed anew, never the old pages over new bytes.
    ASSERT_TRUE(write_file(path, list_of(12)));
    again = cache.open(path);
    // The same path rewritten with 12 records must not get the kept 30-record index back; open
    // returns a new, incomplete one.
    EXPECT_FALSE(again->complete);
    EXPECT_EQ(cache.complete(again)->count, 12);

    // Gone, or not a regular file: no records at once.
    QFile::remove(path);
    EXPECT_EQ(cache.open(path)->count, 0);
    // A FIFO now sits at the path. Opening it for reading would wait for a writer, so the index
    // must report zero records instead of reading it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(cache.index(path)->count, 0);
    QFile::remove(path);
}

TEST(ListRecordWriter, OneWriterTwoRulesForUnfitBytes)
{
    // The two rules behave differently. Drop deletes double quotes, CR and LF. Mend turns a double
    // quote into an apostrophe and each of CR and LF into a blank. Multibyte GBK text around a
    // mended quote stays intact.
    const struct
    {
        QByteArray field;
        UnfitBytes rule;
        QByteArray written;
    } cases[] = {
        {"plain", UnfitBytes::Drop, "\"plain\""},
        {"say \"hi\"", UnfitBytes::Drop, "\"say hi\""},
        {"two\r\nlines", UnfitBytes::Drop, "\"twolines\""},
        {"say \"hi\"", UnfitBytes::Mend, "\"say 'hi'\""},
        {"two\r\nlines", UnfitBytes::Mend, "\"two  lines\""},
        {g(u"月亮\"代表"), UnfitBytes::Mend, "\"" + g(u"月亮'代表") + "\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(format_record({c.field}, c.rule), c.written + "\r\n") << c.field.constData();
        // Whatever the rule, the record reads back as one field.
        const QList<ListRecordFields> back = parse_record_fields(format_record({c.field, "x"}, c.rule), 2);
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0][1].text, "x");
    }
}

TEST(ListRecordWriter, FieldsComeBackInTheFormTheyWereRead)
{
    // The queue file: quoted text, a bare number, a quoted number, a bare word.
    const QByteArray line = "\"E:\\a.mpg\",5,\"7\",bare\r\n";
    // The parse keeps each field's quoted flag. The bare word "bare" comes back flagged as quoted,
    // so writing it again adds quotes while the bare 5 stays bare.
    const QList<ListRecordFields> records = parse_record_fields(line, 4);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0][1].quoted, false);
    EXPECT_EQ(records[0][2].quoted, true);
    EXPECT_EQ(records[0][3].quoted, true);  // not a number: written quoted
    EXPECT_EQ(format_record(records[0]), QByteArray("\"E:\\a.mpg\",5,\"7\",\"bare\"\r\n"));
    CoreListAccess access;
    // CoreListAccess must write exactly the same bytes as the free format_record.
    EXPECT_EQ(access.format_record(records[0]), format_record(records[0]));
}
