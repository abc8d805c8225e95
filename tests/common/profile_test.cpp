/*
 * Exercises Profile, the reader and writer of settings files made of bracketed sections and
 * key=value lines, inside temporary folders. Each test writes raw bytes with write_file, drives
 * read_str, read_int, write_str, write_text or write_all, then compares read_file's bytes or the
 * error text. Sections and keys match without regard to case, and a value read back keeps at most
 * 55 bytes. A Profile is expected to see other writers' changes on its next read, so tests freely
 * mix several Profile objects on one path. Writes must keep untouched lines byte for byte, refuse
 * input that would add lines, and leave the old file whole when they fail.
 */
#include "profile/profile.h"
#include "text/gbk.h"
#include "test_files.h"
#include "file_limit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using ktv::Profile;

namespace {

using ktv::test::g;
using ktv::test::read_file;
using ktv::test::write_file;

// Every test names its file test.ini inside its own temporary folder, so ini_with and the checks
// for leftover files agree on the name.
QString test_ini(const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("test.ini")); }

/** The test's settings file holding \a bytes; empty when it cannot be written. */
QString ini_with(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // Returns an empty path instead of failing, so each caller asserts isEmpty() itself.
    return write_file(test_ini(dir), bytes) ? test_ini(dir) : QString();
}

}  // namespace

TEST(Profile, ReadsLikeTheFiftySixByteBuffer)
{
    QTemporaryDir dir;
    // 80 bytes, well past the 55 a value keeps, so the read shows the cut.
    const QByteArray long_ascii(80, 'x');
    const QByteArray long_gbk = "a" + g(u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");  // 1 + 60 bytes
    const QString path = test_ini(dir);
    // One file holds CR LF endings, a comment, a line without '=', a NUL inside a value and a
    // second section spelled like the first in another case, so a single Profile meets each form.
    ASSERT_TRUE(write_file(path, "; comment\r\n"
        "[BoxSvr]\r\n"
        "MY_NUM = 7 \r\n"
        "empty=\r\n"
        "no equals sign here\r\n"
        "long=" + long_ascii + "\r\n"
        "longgbk=" + long_gbk + "\r\n"
        "nul=ab" + QByteArray(1, '\0') + "cd\r\n"
        "[screen]\r\n"
        "WIDE=1\r\n"
        "cng=\r\n"
        "[BOXSVR]\r\n"
        "SECOND=never seen\r\n"));
    const Profile p(path);

    // Each row is one read_str call, with sections and keys given in a different case from the
    // file. The NUL row shows that a value stops at its NUL, leaving ab.
    struct Case { const char *section, *key, *fallback; QByteArray expected; } cases[] = {
        {"BOXSVR", "my_num", "0", "7"},                  // case-insensitive, value trimmed
        {"boxsvr", "EMPTY", "dflt", ""},                 // present empty value is not the default
        {"BOXSVR", "missing", "dflt", "dflt"},
        {"NOSECTION", "x", "", ""},
        {"BOXSVR", "long", "", long_ascii.left(55)},
        {"BOXSVR", "longgbk", "", long_gbk.left(55)},    // 1 + 27 characters: 55 bytes
        {"BOXSVR", "nul", "", "ab"},
        {"SCREEN", "wide", "0", "1"},
        {"SCREEN", "CNG", "0", ""},
        {"BOXSVR", "SECOND", "d", "d"},                  // only the first section of a name counts
    };
    for (const auto &c : cases)
        EXPECT_EQ(p.read_str(c.section, c.key, c.fallback), c.expected) << c.section << "/" << c.key;

    // The default is cut the same way, without splitting a character.
    const QByteArray long_default = "ab" + g(u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
    // Worked: the default is 2 ASCII bytes plus 30 characters of 2 bytes each. Cutting at 55 bytes
    // would end inside the 27th character, so 2 + 26 × 2 = 54 bytes remain.
    EXPECT_EQ(p.read_str("X", "Y", long_default), long_default.left(54));
}

TEST(Profile, IntegersComeFromLeadingDigits)
{
    QTemporaryDir dir;
    const QString path = test_ini(dir);
    // Line ends are LF only here. Text with no leading digit and an empty value both give 0, not
    // the fallback, and 99999999999 overflows int, so it is expected to clamp to the maximum.
    ASSERT_TRUE(write_file(path, "[DELAY]\nmain_GIF=250ms\nSh_dd=abc\nempty=\nbig=99999999999\n"));
    const Profile p(path);
    EXPECT_EQ(p.read_int("delay", "MAIN_GIF", 300), 250);
    EXPECT_EQ(p.read_int("DELAY", "Sh_dd", 500), 0);
    EXPECT_EQ(p.read_int("DELAY", "empty", 500), 0);
    EXPECT_EQ(p.read_int("DELAY", "missing", 500), 500);
    EXPECT_EQ(p.read_int("DELAY", "big", 1), std::numeric_limits<int>::max());
    // A file that does not exist gives the fallback for every key.
    EXPECT_EQ(Profile(dir.filePath(QStringLiteral("none.ini"))).read_int("A", "B", 42), 42);
}

TEST(Profile, WritesKeepEveryOtherLine)
{
    QTemporaryDir dir;
    const QByteArray original =
        "; keep me\r\n[SYSTEM]\r\nMode=OK\r\nDEBUG=1\r\n\r\n[WAV]\r\nMUTE=0\r\n";
    const QString path = test_ini(dir);
    ASSERT_TRUE(write_file(path, original));
    Profile p(path);

    // The lookup uses MODE in section system, yet the rewritten line keeps the file's own spelling
    // Mode along with every other line and CR LF.
    ASSERT_TRUE(p.write_str("system", "MODE", ""));
    EXPECT_EQ(read_file(path), QByteArray("; keep me\r\n[SYSTEM]\r\nMode=\r\nDEBUG=1\r\n\r\n[WAV]\r\nMUTE=0\r\n"));

    // A new key in an existing section is expected after that section's last key and before the
    // blank line that ends it. A new section goes at the end of the file.
    ASSERT_TRUE(p.write_str("SYSTEM", "PRE_SHUT", "Q"));
    ASSERT_TRUE(p.write_str("NEW", "k", g(u"包厢")));
    EXPECT_EQ(read_file(path),
              QByteArray("; keep me\r\n[SYSTEM]\r\nMode=\r\nDEBUG=1\r\nPRE_SHUT=Q\r\n\r\n[WAV]\r\nMUTE=0\r\n"
                         "[NEW]\r\nk=") + g(u"包厢") + "\r\n");
    EXPECT_EQ(p.read_str("new", "K", ""), g(u"包厢"));
}

TEST(Profile, WriteCreatesTheFileAndRefusesInjection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fresh.ini"));
    Profile p(path);
    // The path does not exist yet, so this first write creates it with only the section and the
    // key, ending lines in CR LF.
    ASSERT_TRUE(p.write_str("BOX", "ALLBOX", "10"));
    EXPECT_EQ(read_file(path), QByteArray("[BOX]\r\nALLBOX=10\r\n"));

    // Each refused write would otherwise add a line, split a key at '=' or end a section name
    // early. After all three, the file still holds the first write's bytes.
    EXPECT_FALSE(p.write_str("BOX", "ALLBOX", "1\r\n[EVIL]\r\nx=y"));
    EXPECT_FALSE(p.write_str("BOX", "A=B", "1"));
    EXPECT_FALSE(p.write_str("BO]X", "A", "1"));
    EXPECT_EQ(read_file(path), QByteArray("[BOX]\r\nALLBOX=10\r\n"));

    // Nothing but the target is left behind in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("fresh.ini")});
}

TEST(Profile, SurvivesJunk)
{
    QTemporaryDir dir;
    QByteArray junk;
    // The multiplier is odd, so each run of 256 values of i gives every byte value once. NUL, CR,
    // LF, '[' and '=' therefore all appear in the junk before the first section.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) & 0xFF));
    // Two lines of 7 MB: far beyond any line buffer, the file still under the 16 MB bound.
    const QByteArray huge_line(7 * 1024 * 1024, 'z');
    const QString path = test_ini(dir);
    // The first huge line has no '=' and no bracket, and the second is the value of big. The test
    // checks both that long lines are skipped and that long values are cut.
    ASSERT_TRUE(write_file(path, junk + "\n[A]\nk=v\n" + huge_line + "\n[B]\nbig=" + huge_line + "\n"));
    Profile p(path);
    EXPECT_EQ(p.read_str("A", "k", "d"), QByteArray("v"));
    EXPECT_EQ(p.read_str("B", "big", "d").size(), 55);
    // The rewrite has to carry the junk and both huge lines through, so the reads after it give
    // the same results.
    ASSERT_TRUE(p.write_str("A", "k", "w"));
    EXPECT_EQ(p.read_str("A", "k", "d"), QByteArray("w"));
    EXPECT_EQ(p.read_str("B", "big", "d").size(), 55);
}

TEST(Profile, ChangesByOtherProgramsAreSeenOnTheNextRead)
{
    QTemporaryDir dir;
    const QString path = ini_with(dir, "[A]\r\nk=1\r\nother=x\r\n");
    ASSERT_FALSE(path.isEmpty());
    const Profile p(path);
    EXPECT_EQ(p.read_str("A", "k", "d"), QByteArray("1"));

    // Same size, same inode, and the old modification time put back.
    const QDateTime mtime = QFileInfo(path).lastModified();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Offset 7 is the 1 of k=1, after the 3 bytes of [A], 2 of CR LF and 2 of k=. Overwriting
        // that one byte leaves the size unchanged.
        f.seek(7);
        f.write("2");
        f.close();
        // With the old modification time put back, a reader that trusted size and time would miss
        // the change. The next read must still return 2.
        f.setFileTime(mtime, QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(p.read_str("A", "k", "d"), QByteArray("2"));
    // A fresh Profile on the same path sees the same new value, read as an integer through a
    // lower-case section and an upper-case key.
    EXPECT_EQ(Profile(path).read_int("a", "K", 0), 2);

    // Replaced whole by another file of the same size.
    const QString other = dir.filePath(QStringLiteral("other.ini"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[A]\r\nk=3\r\nother=y\r\n");
    }
    // Removing and then renaming gives the path a different file of the same length.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    EXPECT_EQ(p.read_str("A", "k", "d"), QByteArray("3"));
    EXPECT_EQ(p.read_str("A", "other", "d"), QByteArray("y"));

    // Gone: every key is missing again.
    ASSERT_TRUE(QFile::remove(path));
    // Once the file is gone, contains reports false and reads fall back to the default.
    EXPECT_FALSE(p.contains("A", "k"));
    EXPECT_EQ(p.read_str("A", "k", "d"), QByteArray("d"));
}

TEST(Profile, WriteAllGivesTheBytesOfWritesOneByOne)
{
    // Keys repeat in other cases (screen, redozaz) and one value is empty, so write_all must apply
    // entries in order with the last write of a key winning, as single write_str calls do.
    const QList<Profile::Entry> entries = {
        {"BOXSVR", "REDOZAZ", g(u"吧台")},
        {"BOXSVR", "REDOZAZIP", "127.0.0.1"},
        {"SCREEN", "CNG", "1"},
        {"SYSTEM", "REMOTYPE", "2"},
        {"screen", "widep", "0"},
        {"SYSTEM", "shutpw", ""},
        {"BOXSVR", "redozaz", "again"},
    };
    // The starting files are a missing file, an empty one, CR LF with a comment and a section in
    // lower case, LF-only endings, and a last line without its break.
    const struct { const char *name; QByteArray before; bool exists; } starts[] = {
        {"no file", {}, false},
        {"empty file", "", true},
        {"CR LF", "; top\r\n[boxsvr]\r\nMY_NUM=01\r\nRedozaz=old\r\n\r\n[SYSTEM]\r\nLOGOX=5\r\n", true},
        {"LF only", "[SCREEN]\nSIN=1\n[SYSTEM]\nREMOTYPE=0\n", true},
        {"no last line break", "[SCREEN]\r\nSIN=1", true},
    };
    for (const auto &start : starts) {
        QTemporaryDir dir;
        const QString one_by_one = dir.filePath(QStringLiteral("a.ini"));
        const QString at_once = dir.filePath(QStringLiteral("b.ini"));
        if (start.exists) {
            for (const QString &path : {one_by_one, at_once}) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(start.before);
            }
        }
        Profile a(one_by_one);
        for (const auto &e : entries)
            ASSERT_TRUE(a.write_str(e.section, e.key, e.value)) << start.name;
        ASSERT_TRUE(Profile(at_once).write_all(entries)) << start.name;
        // The bytes must be equal, not just the reads: line endings and placement must match what
        // repeated write_str calls produce.
        EXPECT_EQ(read_file(at_once), read_file(one_by_one)) << start.name;
        // Worked: REDOZAZ is written first and redozaz=again last. Matching ignores case, so the
        // read gives again.
        EXPECT_EQ(Profile(at_once).read_str("BOXSVR", "REDOZAZ", "d"), QByteArray("again")) << start.name;
    }
}

TEST(Profile, WriteAllWritesNothingWhenOneEntryIsRefused)
{
    QTemporaryDir dir;
    const QByteArray before = "[SYSTEM]\r\nshutpw=205364\r\n";
    const QString path = ini_with(dir, before);
    ASSERT_FALSE(path.isEmpty());
    Profile p(path);
    // The middle entry holds a line break, so the whole batch fails before anything is written,
    // including LOGOX ahead of it.
    EXPECT_FALSE(p.write_all({{"SYSTEM", "LOGOX", "5"}, {"SYSTEM", "shutpw", "1\r\n[EVIL]"}, {"SYSTEM", "LOGOY", "6"}}));
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(p.read_str("SYSTEM", "LOGOX", "d"), QByteArray("d"));

    // A file that cannot be replaced keeps its content too.
    const QString folder = dir.filePath(QStringLiteral("taken.ini"));
    // A folder under the settings name cannot be replaced by a file, so the write fails.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(Profile(folder).write_all({{"SYSTEM", "LOGOX", "5"}}));
    // An empty batch succeeds and leaves the file's bytes as they were.
    EXPECT_TRUE(p.write_all({}));
    EXPECT_EQ(read_file(path), before);
}

namespace {

/** What sits under a settings file's name instead of a readable file. */
enum class Unreadable { Folder, Pipe, WriteOnlyFile };

/** Puts \a kind at \a path; false when it cannot be made here (a write-only file is readable to root). */
bool make_unreadable(const QString &path, Unreadable kind)
{
    switch (kind) {
    case Unreadable::Folder:
        return QDir().mkpath(path);
    case Unreadable::Pipe:
        // A named pipe with owner read and write permission, which is not a regular file.
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Unreadable::WriteOnlyFile:
        // Skipped under root, which can read a file without read permission. The file gets content
        // first so the test can check that it survives.
        return ::geteuid() != 0 && write_file(path, "[A]\r\nkeep=1\r\n")
            && QFile::setPermissions(path, QFileDevice::WriteOwner);
    }
    return false;
}

}  // namespace

TEST(Profile, NeverRewritesAFileItCannotReadWhole)
{
    const struct
    {
        Unreadable kind;
        const char *cause;  ///< words the message must hold
    } cases[] = {
        {Unreadable::Folder, "folder"},
        {Unreadable::Pipe, "not a regular file"},
        {Unreadable::WriteOnlyFile, "Permission denied"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("roomdesk.ini"));
        // Cases whose object cannot be made here are skipped, not failed.
        if (!make_unreadable(path, c.kind))
            continue;
        SCOPED_TRACE(c.cause);
        Profile p(path);
        // Reads give the default at once: a pipe without writer does not hold them.
        EXPECT_EQ(p.read_str("A", "keep", "d"), QByteArray("d"));
        EXPECT_EQ(p.read_int("A", "keep", 7), 7);

        // The write must fail because the current content cannot be read. Its message must name
        // the cause and the path, and must not blame a line break in the input.
        EXPECT_FALSE(p.write_str("A", "new", "2"));
        EXPECT_TRUE(p.error().contains(QLatin1String(c.cause))) << p.error().toStdString();
        EXPECT_TRUE(p.error().contains(path)) << p.error().toStdString();
        EXPECT_FALSE(p.error().contains(QLatin1String("line break"))) << p.error().toStdString();
        if (c.kind == Unreadable::WriteOnlyFile) {
            // Read permission comes back only so the bytes can be compared; the earlier content
            // must be unchanged.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            EXPECT_EQ(read_file(path), QByteArray("[A]\r\nkeep=1\r\n"));
        }
        // The pipe or folder is still what it was, nothing took its place.
        EXPECT_EQ(QFileInfo(path).isFile(), c.kind == Unreadable::WriteOnlyFile);
    }
}

TEST(Profile, ErrorsNameTheirCause)
{
    QTemporaryDir dir;
    Profile p(dir.filePath(QStringLiteral("x.ini")));
    // Each case breaks one part: a line break or a NUL in the value, an '=' or a blank key, or a
    // ']' in the section. The error must name that part.
    const struct
    {
        QByteArray section, key, value;
        const char *cause;
    } cases[] = {
        {"A", "k", "1\r\n[B]", "value"},
        {"A", "k", QByteArray("a\0b", 3), "value"},
        {"A", "k=v", "1", "key"},
        {"A", " ", "1", "key"},
        {"A]", "k", "1", "section"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(p.write_str(c.section, c.key, c.value));
        EXPECT_TRUE(p.error().contains(QLatin1String(c.cause))) << c.cause << ": " << p.error().toStdString();
    }
    // Every refused write failed before touching the disk, so x.ini was never created.
    EXPECT_FALSE(QFile::exists(p.path()));
    // A valid write then succeeds and clears the previous error.
    ASSERT_TRUE(p.write_str("A", "k", "1"));
    EXPECT_TRUE(p.error().isEmpty());
}

TEST(Profile, TextWithoutAGbkFormIsRefused)
{
    QTemporaryDir dir;
    const QString path = ini_with(dir, "[BOXSVR]\r\nMY_NUM=01\r\n");
    Profile p(path);
    // Each value holds one character the test name says has no GBK form, and the error must name
    // its code point. The cases are an emoji beyond the BMP, the replacement character that
    // invalid UTF-8 decodes to, and an unpaired surrogate.
    const struct
    {
        QString value;
        const char *named;
    } cases[] = {
        {QStringLiteral("包厢") + QString::fromUtf8("\xF0\x9F\x98\x80"), "U+1F600"},  // an emoji
        {QString::fromUtf8("a\xFF" "b"), "U+FFFD"},                                     // bytes that were not UTF-8
        {QString(QChar(0xD800)), "U+D800"},                                             // a lone surrogate
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(p.write_text("BOXSVR", "MY_NUM", c.value));
        EXPECT_TRUE(p.error().contains(QLatin1String(c.named))) << p.error().toStdString();
    }
    // Refusal happens before writing, so the old value 01 stays.
    EXPECT_EQ(read_file(path), QByteArray("[BOXSVR]\r\nMY_NUM=01\r\n"));
    // A question mark of its own is just a character.
    ASSERT_TRUE(p.write_text("BOXSVR", "MY_NUM", QStringLiteral("八号?")));
    EXPECT_EQ(p.read_str("BOXSVR", "MY_NUM", ""), g(u"八号?"));
}

namespace {

mode_t mode_of(const QString &path)
{
    struct stat st {};
    // Keeps the permission bits together with setuid, setgid and sticky. A failed stat returns
    // mode_t(-1), which matches no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

/** The names in \a dir other than \a kept: temporary files a write left behind. */
QStringList left_over(const QTemporaryDir &dir, const QString &kept)
{
    // Hidden and system entries are listed too, so a leftover temporary file whose name starts
    // with a dot is still seen.
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(kept);
    return names;
}

}  // namespace

TEST(Profile, TheRoomSettingsFileIsReadableByItsOwnerAlone)
{
    // roomdesk.ini holds the shutdown password: every rewrite leaves it owner-only,
    // however it was made before. Other settings files keep what they had.
    const struct
    {
        const char *name;
        mode_t before;  ///< 0: the file does not exist yet
        mode_t after;
    } cases[] = {
        {"roomdesk.ini", 0, 0600},
        {"roomdesk.ini", 0644, 0600},
        {"RoomDesk.INI", 0666, 0600},
        {"remox.ini", 0640, 0640},
        {"box_all.ini", 0644, 0644},
    };
    // Worked: before 0 means Profile creates the file. roomdesk.ini matches without regard to
    // case, so RoomDesk.INI at 0666 also ends at 0600, while remox.ini keeps 0640.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.before) {
            ASSERT_TRUE(write_file(path, "[SYSTEM]\r\nshutpw=205364\r\n"));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
        }
        Profile p(path);
        // Both write paths are checked for the mode, the single write_str and the batch write_all.
        ASSERT_TRUE(p.write_str("SYSTEM", "shutpw", "7788")) << p.error().toStdString();
        EXPECT_EQ(mode_of(path), c.after);
        ASSERT_TRUE(p.write_all({{"SYSTEM", "PRE_SHUT", "Q"}, {"BOXSVR", "MY_NUM", "8"}}));
        EXPECT_EQ(mode_of(path), c.after);
        // The batch must keep the earlier value, which shows the rewrite carried the whole file
        // through.
        EXPECT_EQ(p.read_str("SYSTEM", "shutpw", ""), QByteArray("7788"));
    }
}

TEST(Profile, AFullDiskLeavesTheFileAsItWas)
{
    // Before: the temporary file cut short by the full disk was renamed over the good one.
    QTemporaryDir dir;
    // About 200 short lines make the file long enough that limits of 0 and 100 bytes both fall
    // well short.
    QByteArray before = "[SYSTEM]\r\nshutpw=205364\r\n[Disk_number]\r\n";
    for (int n = 1; n <= 200; ++n)
        before += QByteArray::number(n) + "=G\r\n";
    const QString path = ini_with(dir, before);
    ASSERT_FALSE(path.isEmpty());
    // Worked: the new value has 8 characters in place of 6, so the rewrite is 2 bytes longer than
    // before. Even before.size() - 1 is 3 bytes short, so every limit must fail.
    for (const qint64 limit : {qint64(0), qint64(100), before.size() - 1}) {
        SCOPED_TRACE(limit);
        const std::optional<QString> error = ktv::test::with_file_size_limit(limit, [&] {
            Profile p(path);
            return p.write_str("SYSTEM", "shutpw", "77889900") ? QString() : p.error();
        });
        ASSERT_TRUE(error.has_value());
        // File too large is the system's text for the error past a file size limit, and the
        // message must also name the path.
        EXPECT_TRUE(error->contains(path) && error->contains(QLatin1String("File too large"))) << error->toStdString();
        EXPECT_EQ(read_file(path), before);
        // The temporary file cut short by the limit must be removed as well, leaving only
        // test.ini.
        EXPECT_EQ(left_over(dir, QStringLiteral("test.ini")), QStringList());
    }
    // With room enough, the same write goes through.
    const std::optional<QString> error = ktv::test::with_file_size_limit(2 * before.size(), [&] {
        Profile p(path);
        return p.write_str("SYSTEM", "shutpw", "77889900") ? QString() : p.error();
    });
    EXPECT_EQ(error, QString());
    EXPECT_EQ(Profile(path).read_str("SYSTEM", "shutpw", ""), QByteArray("77889900"));
}

TEST(Profile, AFileBeyondSixteenMegabytesIsNeitherReadNorRewritten)
{
    // A settings file is a few kilobytes; one of gigabytes took twice its size in memory to read.
    const struct
    {
        qint64 size;
        bool read;
    } cases[] = {
        {Profile::max_file_bytes, true},
        {Profile::max_file_bytes + 1, false},
        {qint64(3) << 30, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        QTemporaryDir dir;
        const QString path = ini_with(dir, "[A]\r\nk=1\r\n");
        ASSERT_FALSE(path.isEmpty());
        // truncate pads the small file with zero bytes, so [A] and k=1 stay at the start and only
        // the size changes.
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), c.size), 0);  // sparse: no disk taken
        Profile p(path);
        EXPECT_EQ(p.read_str("A", "k", "none"), c.read ? QByteArray("1") : QByteArray("none"));
        // unreadable_reason is empty exactly when the file could be read.
        EXPECT_EQ(Profile::unreadable_reason(path).isEmpty(), c.read);
        if (c.read)
            continue;
        EXPECT_TRUE(Profile::unreadable_reason(path).contains(QLatin1String("larger than 16 MB")))
            << Profile::unreadable_reason(path).toStdString();
        EXPECT_FALSE(p.write_str("A", "k", "2"));
        EXPECT_TRUE(p.error().contains(QLatin1String("larger than 16 MB")) && p.error().contains(path))
            << p.error().toStdString();
        // The refused write left the file at its oversized length.
        EXPECT_EQ(QFileInfo(path).size(), c.size);
    }
}
