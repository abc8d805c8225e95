/*
 * Runs the built ktvtool as a child process through ktvtool() and checks three of its list-file
 * subcommands: lookup, page-of-initial and rebuild-singers. Each test first writes its input files
 * under the program directory with write_file and the list-file record formatter, then runs the
 * tool and compares the exit code, the standard output and any file the tool writes. Across these
 * cases, exit code 0 means found or done, 1 means no answer, a missing input or a refused file,
 * and 2 means bad usage or an argument that does not parse.
 */
#include "listfile/listrecord.h"
#include "platform/paths.h"
#include "store/database.h"
#include "text/gbk.h"
#include "test_files.h"
#include "ktvtool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using ktv::test::g;
using ktv::test::write_file;

QString list_path() { return ktv::platform::program_path(u"\\out\\num_of_song.txt"); }

}  // namespace

TEST(KtvtoolLookup, ExitCodesAndResultFile)
{
    // The stored code has leading zeros but the lookup asks for plain 12, so a match must ignore
    // the zeros.
    ASSERT_TRUE(write_file(list_path(), ktv::listfile::format_record({"00012", "E:\\a\\12.mpg", g(u"月亮"), "1"})));
    ToolRun r = ktvtool({QStringLiteral("lookup"), list_path(), QStringLiteral("12")});
    EXPECT_EQ(r.code, 0);
    // The answer is the path, the channel field and the name, in that order, each quoted and the
    // line ended by CR LF; dat_file.txt must receive the same bytes.
    const QByteArray expected = "\"E:\\a\\12.mpg\",\"1\",\"" + g(u"月亮") + "\"\r\n";
    EXPECT_EQ(r.out, expected);
    QFile dat(ktv::platform::program_path(u"\\dat_file.txt"));
    ASSERT_TRUE(dat.open(QIODevice::ReadOnly));
    EXPECT_EQ(dat.readAll(), expected);

    // Code 13 is not in the list and none.txt does not exist; both count as no answer (1), not as
    // bad usage.
    EXPECT_EQ(ktvtool({QStringLiteral("lookup"), QStringLiteral("\\out\\num_of_song.txt"), QStringLiteral("13")}).code, 1);
    EXPECT_EQ(ktvtool({QStringLiteral("lookup"), QStringLiteral("\\out\\none.txt"), QStringLiteral("12")}).code, 1);
    // A code with trailing letters, an eleven-digit code and a missing code argument are all bad
    // usage (2).
    EXPECT_EQ(ktvtool({QStringLiteral("lookup"), list_path(), QStringLiteral("12x")}).code, 2);
    EXPECT_EQ(ktvtool({QStringLiteral("lookup"), list_path(), QStringLiteral("99999999999")}).code, 2);
    EXPECT_EQ(ktvtool({QStringLiteral("lookup"), list_path()}).code, 2);
}

TEST(KtvtoolLookup, DrivePathsStayOnTheirDrive)
{
    // Drive letters resolve to subfolders of this directory, so G:\list.txt is the G folder's
    // list.txt.
    const QString drives = qEnvironmentVariable("KTV_DRIVE_ROOT");
    const QByteArray record = ktv::listfile::format_record({"7", "E:\\secret.mpg", "secret", "5"});
    ASSERT_TRUE(write_file(drives + QStringLiteral("/G/list.txt"), ktv::listfile::format_record({"7", "E:\\a.mpg", "a", "5"})));
    // This list sits beside the drive root, so G: can only reach it by climbing two levels with
    // "..".
    ASSERT_TRUE(write_file(drives + QStringLiteral("/../secret/list.txt"), record));
    ASSERT_TRUE(write_file(ktv::platform::program_path(u"\\out\\w4.txt"), record));

    EXPECT_EQ(ktvtool({QStringLiteral("lookup"), QStringLiteral("G:\\list.txt"), QStringLiteral("7")}).code, 0);
    // The last path returns to an existing file inside the program directory, yet it is refused
    // just like the two paths that leave the drive.
    const QStringList refused[] = {
        {QStringLiteral("lookup"), QStringLiteral("G:\\..\\..\\secret\\list.txt"), QStringLiteral("7")},
        {QStringLiteral("page-of-initial"), QStringLiteral("G:\\..\\..\\secret\\list.txt"), QStringLiteral("-19775")},
        {QStringLiteral("page-of-initial"), QStringLiteral("\\out\\..\\out\\w4.txt"), QStringLiteral("-19775")},
    };
    for (const QStringList &args : refused) {
        const ToolRun run = ktvtool(args);
        EXPECT_EQ(run.code, 1) << args.join(u' ').toStdString();
        // A refused path prints nothing on standard output; the reason goes to standard error.
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains("\"..\" may not lead out of the")) << run.err.constData();
    }
}

TEST(KtvtoolLookup, APipeUnderTheListNameIsRefusedAtOnce)
{
    const QString pipe = ktv::platform::program_path(u"\\out\\pipe.txt");
    QDir().mkpath(QFileInfo(pipe).path());
    // Opening a FIFO for reading blocks until a writer appears, so a tool that opened it would
    // hang; the 10-second limit turns such a hang into a failure.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const ToolRun run = ktvtool({QStringLiteral("lookup"), pipe, QStringLiteral("7")}, QString(), 10000);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("not a regular file")) << run.err.constData();
}

TEST(KtvtoolPageOfInitial, PrintsThePage)
{
    QByteArray list;
    // Ten records titled Love come first, then one with a GBK title at index 10; the queries are
    // given as negative numbers and the answer is a page number on a line of its own.
    for (int i = 0; i < 10; ++i)
        ktv::listfile::append_record(list, {QByteArray::number(i), "E:\\x.mpg", "Love", "5"});
    ktv::listfile::append_record(list, {"10", "E:\\x.mpg", g(u"擦肩而过"), "5"});
    ASSERT_TRUE(write_file(ktv::platform::program_path(u"\\out\\w4.txt"), list));
    ToolRun r = ktvtool({QStringLiteral("page-of-initial"), QStringLiteral("\\out\\w4.txt"), QStringLiteral("-19775")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "2\n");
    r = ktvtool({QStringLiteral("page-of-initial"), QStringLiteral("\\out\\w4.txt"), QStringLiteral("-11055")});
    EXPECT_EQ(r.out, "999\n");
    // A letter in place of a number, and a number outside the accepted range, are bad usage (2).
    EXPECT_EQ(ktvtool({QStringLiteral("page-of-initial"), QStringLiteral("\\out\\w4.txt"), QStringLiteral("C")}).code, 2);
    EXPECT_EQ(ktvtool({QStringLiteral("page-of-initial"), QStringLiteral("\\out\\w4.txt"), QStringLiteral("-40000")}).code, 2);
}

TEST(KtvtoolRebuildSingers, PrintsTheRowsWritten)
{
    EXPECT_EQ(ktvtool({QStringLiteral("rebuild-singers")}).code, 1);  // no star_pynew.mdb yet
    // The singer database is created empty, with the singer table only, before the register is
    // written.
    ASSERT_TRUE(ktv::store::Database::create(ktv::platform::program_path(u"\\star_pynew.mdb"),
                                             ktv::store::Schema::SingerTable, QString()));
    // Two register lines, each with a matching out\star<n>.txt present; the expected output is the
    // row count, 2.
    ASSERT_TRUE(write_file(ktv::platform::program_path(u"\\sys\\allstar.txt"),
               ktv::listfile::format_record({"1", "star1", g(u"刘德华")})
                   + ktv::listfile::format_record({"2", "star2", g(u"王菲")})));
    ASSERT_TRUE(write_file(ktv::platform::program_path(u"\\out\\star1.txt"), "x"));
    ASSERT_TRUE(write_file(ktv::platform::program_path(u"\\out\\star2.txt"), "x"));
    ToolRun r = ktvtool({QStringLiteral("rebuild-singers")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "2\n");
    // Any argument after rebuild-singers is bad usage.
    EXPECT_EQ(ktvtool({QStringLiteral("rebuild-singers"), QStringLiteral("extra")}).code, 2);
}
