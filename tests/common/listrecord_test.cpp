/*
 * Tests the list-file record layer. FieldReader splits tolerant comma-separated bytes into fields
 * that are views into the input, and next_record groups those fields into fixed-size records,
 * dropping a trailing partial one. format_record and append_record write the quoted, CR LF-ended
 * form that the reader reads back. The file-level helpers open, count and read list files.
 * strict_form_fields is a quick count that must either match the field-by-field count or decline
 * to answer. Several tests build varied input with a seeded generator and check that two ways of
 * reading agree.
 */
#include "listfile/listrecord.h"
#include "text/gbk.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <vector>

using namespace ktv;
using namespace ktv::listfile;

namespace {

// Converts a UTF-16 literal to GBK bytes, the encoding the list files hold.
QByteArray g(const char16_t *text) { return gbk::from_unicode(QStringView(text)); }

// Reads fields one by one until next returns false, copying each view so the result outlives the
// reader.
std::vector<QByteArray> all_fields(QByteArrayView data)
{
    std::vector<QByteArray> out;
    FieldReader reader(data);
    QByteArrayView f;
    while (reader.next(f))
        out.push_back(f.toByteArray());
    return out;
}

// Pairs input bytes with the exact field sequence the reader must yield, with name labelling any
// failure.
struct ReadCase
{
    const char *name;
    QByteArray input;
    std::vector<QByteArray> fields;
};

}  // namespace

TEST(FieldReader, ReadsTheTolerantForm)
{
    // Line ends and commas both end a field, and blank lines yield nothing, while a comma before a
    // line end adds an empty field. After a closing quote everything up to the next comma or line
    // end is dropped, so "a"xyz gives a, and "b" "c" gives only b.
    const ReadCase cases[] = {
        {"quoted with comma inside", "\"1\",\"a,b\",\"c\"\r\n", {"1", "a,b", "c"}},
        {"unquoted", "1,D:\\s\\a.mpg,title,5\r\n", {"1", "D:\\s\\a.mpg", "title", "5"}},
        {"blanks and tabs around", " \t\"1\" , \t2\t,  x y  \r\n", {"1", "2", "x y"}},
        {"blanks inside quotes kept", "\" a \"\r\n", {" a "}},
        {"fields across lines", "\"1\",\"p\"\r\n\"t\",\"5\"\r\n", {"1", "p", "t", "5"}},
        {"LF and CR line ends", "a\nb\rc\r\n", {"a", "b", "c"}},
        {"no line end at the end", "\"a\",\"b\"", {"a", "b"}},
        {"empty fields", "a,,b\r\n\"\",c\r\n", {"a", "", "b", "", "c"}},
        {"comma before line end", "a,\r\nb\r\n", {"a", "", "b"}},
        {"comma at the end", "a,", {"a", ""}},
        {"blank lines skipped", "a\r\n\r\n  \t\r\n\nb\r\n\r\n", {"a", "b"}},
        {"empty data", "", {}},
        {"only line ends", "\r\n\r\n\n", {}},
        {"unterminated quote at end", "\"1\",\"abc", {"1", "abc"}},
        {"unterminated quote ends at line end", "\"1\",\"ab\r\n\"2\"\r\n", {"1", "ab", "2"}},
        {"junk after closing quote", "\"a\"xyz,\"b\" \"c\"\r\n", {"a", "b"}},
        {"quote inside bare field kept", "ab\"c,d\r\n", {"ab\"c", "d"}},
        {"half GBK character at the end", "\"1\",\"\xB0", {"1", "\xB0"}},
        {"half GBK character bare", "1,\xB0", {"1", "\xB0"}},
        {"GBK with low second bytes", "\"\x81\x40\x95\x5C\",\"\xB0\xA1\"", {"\x81\x40\x95\x5C", "\xB0\xA1"}},
        {"NUL and high bytes", QByteArray("a\0b,\xFF\xFE\x01", 7), {QByteArray("a\0b", 3), "\xFF\xFE\x01"}},
    };
    for (const ReadCase &c : cases) {
        EXPECT_EQ(all_fields(c.input), c.fields) << c.name;
    }
}

TEST(FieldReader, ChineseTitleWithCommaReadsBackWhole)
{
    const QByteArray title = g(u"你好,再见");
    QByteArray file;
    append_record(file, {"00012", "D:\\songs\\a.mpg", title, "5"});
    FieldReader reader(file);
    QByteArrayView f[list_fields];
    // The comma inside the quoted title does not split it, so exactly one record comes back.
    ASSERT_TRUE(reader.next_record(f, list_fields));
    EXPECT_EQ(f[2], title);
    EXPECT_FALSE(reader.next_record(f, list_fields));
}

TEST(FieldReader, RecordsTakeFieldsInSequenceAndDropAPartialLastRecord)
{
    // Two records spread over lines, then a half record left by a stopped writer.
    const QByteArray data = "\"1\",\"p1\",\"t1\"\r\n\"5\",\"2\"\r\n\"p2\",\"t2\",\"5\"\r\n\"3\",\"p3\"";
    FieldReader reader(data);
    QByteArrayView f[list_fields];
    ASSERT_TRUE(reader.next_record(f, list_fields));
    // Fields fill a record in order whatever the lines, so the 5 on the second line completes the
    // first record.
    EXPECT_EQ(f[0], "1");
    EXPECT_EQ(f[3], "5");
    ASSERT_TRUE(reader.next_record(f, list_fields));
    EXPECT_EQ(f[0], "2");
    EXPECT_EQ(f[2], "t2");
    // The last two fields, 3 and p3, make no whole record and are dropped.
    EXPECT_FALSE(reader.next_record(f, list_fields));
    EXPECT_EQ(count_records(data), 2);
    // The same ten fields give three records here, so register_fields groups three fields per
    // record.
    EXPECT_EQ(count_records(data, register_fields), 3);
}

TEST(FieldReader, ContinuesFromAGivenPosition)
{
    const QByteArray data = "\"1\",\"a\"\r\n  \"2\",\"b\"\r\n";
    FieldReader reader(data);
    QByteArrayView f[2];
    ASSERT_TRUE(reader.next_record(f, 2));
    // Moves past the line end and the two blanks so that position rests on the next opening quote.
    reader.skip_to_field();
    const qsizetype pos = reader.position();
    EXPECT_EQ(data[pos], '"');
    // A new reader resumes at that position, given the line-start state so it reads the way the
    // first reader would have.
    FieldReader again(data, pos, reader.at_line_start());
    ASSERT_TRUE(again.next_record(f, 2));
    EXPECT_EQ(f[0], "2");
    EXPECT_EQ(f[1], "b");
    EXPECT_TRUE(again.at_end());
}

TEST(FieldReader, HugeAndHostileInputEndsWithASensibleResult)
{
    // One 10 MB line without any delimiter: one field.
    const QByteArray line(10 * 1024 * 1024, 'x');
    // Each of these cases is 10 MB in one line, and only the fields produced are checked.
    auto fields = all_fields(line);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].size(), line.size());

    // A 10 MB line opened by a quote that never closes.
    fields = all_fields("\"" + line);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].size(), line.size());

    // A 10 MB line of commas: one empty field per comma, plus the last.
    const QByteArray commas(10 * 1024 * 1024, ',');
    // With a record size of one, every field counts as a record, so n commas give n + 1.
    EXPECT_EQ(count_records(commas, 1), commas.size() + 1);

    // Pseudo-random bytes: every field is a slice of the data, the reader ends.
    QByteArray junk(1 << 20, '\0');
    // A fixed seed makes the pseudo-random bytes the same on every run.
    quint32 x = 12345;
    for (char &c : junk) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    FieldReader reader(junk);
    QByteArrayView f;
    qint64 total = 0, n = 0;
    while (reader.next(f)) {
        // Every non-empty field must lie wholly inside junk, showing fields are slices of the
        // input and never built bytes.
        ASSERT_TRUE(f.empty() || (f.data() >= junk.constData() && f.data() + f.size() <= junk.constData() + junk.size()));
        total += f.size();
        ++n;
    }
    EXPECT_GT(n, 0);
    // Separators, quotes and skipped blanks belong to no field, so the field bytes can total at
    // most the input size.
    EXPECT_LE(total, junk.size());
}

TEST(ListRecordWriter, QuotesEveryFieldAndEndsWithCrLf)
{
    EXPECT_EQ(format_record({"00012", "D:\\a,b.mpg", g(u"月亮"), "5"}),
              "\"00012\",\"D:\\a,b.mpg\",\"" + g(u"月亮") + "\",\"5\"\r\n");
    // A single empty field still gets its quotes and the CR LF.
    EXPECT_EQ(format_record({""}), "\"\"\r\n");
    // Bytes the form cannot carry are left out, so the record still reads back.
    const QByteArray out = format_record({"a\"b", "c\r\nd", "e"});
    EXPECT_EQ(out, "\"ab\",\"cd\",\"e\"\r\n");
    // Reports whether a field would be written unchanged, so a GBK title with a comma passes but
    // an embedded quote does not.
    EXPECT_FALSE(is_representable("a\"b"));
    EXPECT_TRUE(is_representable(g(u"标题, 带逗号")));

    QByteArray file;
    const QList<QByteArray> rec = {"7", g(u"D:\\歌\\七.mpg"), g(u"七,八"), "5"};
    // Two identical records back to back must read back field for field, with no bleed between
    // them.
    append_record(file, rec);
    append_record(file, rec);
    FieldReader reader(file);
    QByteArrayView f[list_fields];
    for (int r = 0; r < 2; ++r) {
        ASSERT_TRUE(reader.next_record(f, list_fields));
        for (int i = 0; i < list_fields; ++i)
            EXPECT_EQ(f[i], rec[i]);
    }
}

TEST(ListRecordNumbers, DecimalPrefixAndWholeNumbers)
{
    // The prefix takes the leading digits after blanks and an optional sign, saturating at the
    // int64 maximum. The whole number is present only if the entire text, blanks aside, is a
    // number, so "  125abc" gives 125 and nothing.
    struct Case { QByteArray text; std::int64_t prefix; std::optional<std::int64_t> whole; };
    const Case cases[] = {
        {"12", 12, 12},
        {"00012", 12, 12},
        {"  125abc", 125, std::nullopt},
        {" 7 ", 7, 7},
        {"abc", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"-3", -3, -3},
        {"+", 0, std::nullopt},
        {"1 2", 1, std::nullopt},
        {"99999999999999999999999", std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {"0000000000000000000000012", 12, 12},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decimal_prefix(c.text), c.prefix) << c.text.constData();
        EXPECT_EQ(parse_number(c.text), c.whole) << c.text.constData();
    }
}

TEST(ListData, MissingOrEmptyFileHoldsNoRecord)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.txt"));
    // A missing file is not ok, but an empty one is a valid list with no records.
    EXPECT_FALSE(ListData(missing).ok());
    EXPECT_EQ(count_file_records(missing), 0);

    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_TRUE(ListData(empty).ok());
    EXPECT_EQ(count_file_records(empty), 0);

    EXPECT_FALSE(ListData(dir.path()).ok());  // a folder is not a list file
    const QString fifo = dir.filePath(QStringLiteral("fifo.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(ListData(fifo).ok());  // nor is a pipe, and reading it must not wait

    const QString three = dir.filePath(QStringLiteral("three.txt"));
    QFile f(three);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 3; ++i)
        f.write(format_record({QByteArray::number(i), "p", "t", "5"}));
    f.close();
    EXPECT_EQ(count_file_records(three), 3);
    const std::vector<QList<QByteArray>> records = read_records(three);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2], (QList<QByteArray>{"2", "p", "t", "5"}));
    // Reading a missing file yields no records rather than an error.
    EXPECT_TRUE(read_records(missing).empty());
}

TEST(FieldReader, RecordsReadTheSameAsSingleFields)
{
    // Records of every shape, long and short, so some fit the whole-record
    // path and some do not; both ways of reading must agree field by field.
    const QByteArray pieces[] = {"\"", ",", "\r\n", "\n", "\r", " ", "\t", "a", "12345", g(u"月亮"),
                                 QByteArray(40, 'p'), "\"x\"", "\"a,b\"", "\"\",", "\"y\"\r\n"};
    quint32 x = 7;
    for (int round = 0; round < 300; ++round) {
        QByteArray data;
        // The number of pieces grows from 1 to 60 and then starts again, so short and long inputs
        // are both tried.
        const int parts = 1 + round % 60;
        for (int i = 0; i < parts; ++i) {
            x = x * 1103515245u + 12345u;
            // The top four bits are below ten in 10 of 16 cases, giving a full record. Otherwise a
            // loose piece such as a lone quote or a line end is added.
            if ((x >> 28) < 10) {  // mostly well-formed records
                append_record(data, {QByteArray::number(x % 1000), QByteArray(int(x >> 20) % 70, 'q'), g(u"歌名"), "5"});
            } else {
                data += pieces[(x >> 16) % (sizeof pieces / sizeof *pieces)];
            }
        }
        // Tries both record sizes on the same data.
        for (int n : {3, 4}) {
            const std::vector<QByteArray> singles = all_fields(data);
            FieldReader reader(data);
            auto f = std::vector<QByteArrayView>(size_t(n));
            size_t at = 0;
            while (reader.next_record(f.data(), n)) {
                for (int i = 0; i < n; ++i, ++at) {
                    ASSERT_LT(at, singles.size());
                    ASSERT_EQ(f[size_t(i)].toByteArray(), singles[at]) << "round " << round << " field " << at;
                }
            }
            // Every full group of n single fields must come out as a record, so only a remainder
            // smaller than n is lost. For example, 11 fields with n = 4 cover 8.
            EXPECT_EQ(at, singles.size() / size_t(n) * size_t(n)) << "round " << round;
        }
    }
}

namespace {

/** Records counted field by field, the way every reader reads them. */
qint64 exact_count(QByteArrayView data, int n)
{
    FieldReader reader(data);
    auto f = std::vector<QByteArrayView>(size_t(n));
    qint64 records = 0;
    while (reader.next_record(f.data(), n))
        ++records;
    return records;
}

// Holds a named input and whether strict_form_fields is expected to answer for it.
struct FormCase
{
    const char *name;
    QByteArray data;
    bool strict;  ///< whether the quick count may answer
};

}  // namespace

TEST(StrictForm, QuickCountAgreesWithTheFieldReaderOrStandsAside)
{
    // 300 records of GBK titles and paths, enough to span many 64-byte blocks.
    QByteArray generated;
    for (int i = 0; i < 300; ++i)  // long enough to cross many 64-byte blocks
        append_record(generated, {QByteArray::number(10000 + i), "G:\\songs\\" + QByteArray::number(i) + ".dat",
                                  g(u"月亮代表我的心") + QByteArray::number(i), "5"});
    // A title that is a lone comma is marked false because "," there reads the same as a separator
    // between fields. A short last record or a three-field line stays strict, since records need
    // not follow lines.
    const FormCase cases[] = {
        {"empty", "", true},
        {"one record", "\"1\",\"p\",\"t\",\"5\"\r\n", true},
        {"generated list", generated, true},
        {"empty fields", "\"\",\"\",\"\",\"\"\r\n\"\",\"\",\"\",\"\"\r\n", true},
        {"comma inside a title", "\"1\",\"p\",\"a,b\",\"5\"\r\n\"2\",\"p\",\"a,\",\"5\"\r\n", true},
        {"title of a comma alone", "\"1\",\"p\",\",\",\"5\"\r\n", false},
        {"GBK title", "\"1\",\"p\",\"" + g(u"歌") + "\",\"5\"\r\n", true},
        {"half a GBK character at a field end", "\"1\",\"p\",\"\xb8\",\"5\"\r\n", true},
        {"a line of three fields", "\"1\",\"p\",\"t\"\r\n\"2\",\"p\",\"t\",\"5\"\r\n\"3\",\"q\"\r\n", true},
        {"a last record cut short", generated + "\"9\",\"p\"\r\n", true},
        {"bare fields", "1,p,t,5\r\n", false},
        {"bare number among quoted", "1,\"p\",\"t\",\"5\"\r\n", false},
        {"blank after a comma", "\"1\", \"p\",\"t\",\"5\"\r\n", false},
        {"blank before a line end", "\"1\",\"p\",\"t\",\"5\" \r\n", false},
        {"last line without CR LF", "\"1\",\"p\",\"t\",\"5\"\r\n\"2\",\"p\",\"t\",\"5\"", false},
        {"last line ends with LF only", "\"1\",\"p\",\"t\",\"5\"\n", false},
        {"bare CR inside a title", "\"1\",\"p\",\"t\rx\",\"5\"\r\n", false},
        {"bare LF inside a title", "\"1\",\"p\",\"t\nx\",\"5\"\r\n", false},
        {"CR LF inside a title", "\"1\",\"p\",\"t\r\nx\",\"5\"\r\n", false},
        {"blank line", "\"1\",\"p\",\"t\",\"5\"\r\n\r\n\"2\",\"p\",\"t\",\"5\"\r\n", false},
        {"quote inside a title", "\"1\",\"p\",\"a\"b\",\"5\"\r\n", false},
        {"quote next to a comma inside a title", "\"1\",\"p\",\"a,\"b\",\"5\"\r\n", false},
        {"separator shared", "\"1\",\",\",\"5\"\r\n", false},
        {"line starts with a separator", "\"1\",\"p\",\"t\",\"5\"\r\n\",\"p\",\"t\",\"5\"\r\n", false},
        {"separator before the line end", "\"1\",\"p\",\"t\",\"\r\n", false},
        {"lone quote line", "\"\r\n", false},
        {"unterminated quote", "\"1\",\"p\",\"t\",\"5\r\n", false},
        {"text after a closing quote", "\"1\"x,\"p\",\"t\",\"5\"\r\n", false},
        {"does not start with a quote", " \"1\",\"p\",\"t\",\"5\"\r\n", false},
        {"two commas", "\"1\",,\"p\",\"t\",\"5\"\r\n", false},
    };
    for (const FormCase &c : cases) {
        // At every offset into a 64-byte block, so the separators fall on the
        // block edges somewhere.
        for (int shift = 0; shift < 70; ++shift) {
            QByteArray data = c.data;
            // Whole two-field records are put in front until the lead is at least shift bytes
            // long, moving the case to every block offset. The expected strictness does not change
            // with the shift.
            if (shift > 0 && !data.isEmpty()) {
                QByteArray lead;
                for (int i = 0; lead.size() < shift; ++i)
                    append_record(lead, {QByteArray::number(i), QByteArray(shift % 13, 'x')});
                data = lead + data;
            }
            // Answers with the total field count only when the data is in strict form, and
            // otherwise with nothing.
            const std::optional<qint64> fields = strict_form_fields(data);
            EXPECT_EQ(fields.has_value(), c.strict) << c.name << " shift " << shift;
            for (int n : {1, 3, 4}) {
                // count_records must match the reference whether or not the quick path could
                // answer.
                EXPECT_EQ(count_records(data, n), exact_count(data, n)) << c.name << " shift " << shift << " n " << n;
                if (fields) {
                    // Whole records are the field total divided by n, rounded down. At shift 0,
                    // the generated list plus "9","p" has 1202 fields, giving 300 records for n =
                    // 4.
                    EXPECT_EQ(*fields / n, exact_count(data, n)) << c.name << " shift " << shift << " n " << n;
                }
            }
        }
    }
}

TEST(StrictForm, RandomNearStrictFilesCountAsTheFieldReaderDoes)
{
    // Generated files with one byte changed here and there: whichever way the
    // count goes, it must be the field reader's.
    const char odd[] = {'"', ',', '\r', '\n', ' ', 'a', '\0'};
    quint32 x = 11;
    for (int round = 0; round < 400; ++round) {
        QByteArray data;
        const int records = 1 + round % 40;
        for (int i = 0; i < records; ++i)
            append_record(data, {QByteArray::number(i), QByteArray(int(i * 7 % 50), 'p'), g(u"歌名"), "5"});
        const int changes = round % 4;
        for (int k = 0; k < changes; ++k) {
            x = x * 1103515245u + 12345u;
            // Up to three bytes per round are overwritten at random positions.
            data[qsizetype((x >> 8) % quint32(data.size()))] = odd[(x >> 24) % sizeof odd];
        }
        // Every fifth round cuts 0, 1 or 2 bytes from the end, by round mod 3: round 5 cuts the CR
        // LF and round 10 only the LF.
        if (round % 5 == 0)
            data.chop(int(round % 3));
        for (int n : {3, 4})
            ASSERT_EQ(count_records(data, n), exact_count(data, n)) << "round " << round << " n " << n;
    }
}
