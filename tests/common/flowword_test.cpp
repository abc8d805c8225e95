/*
 * Checks the welcome-word list file: how `parse_welcome_words` splits raw bytes into fields, that
 * `write_welcome_words` and `read_welcome_words` round-trip GBK text, and that a refused or failed
 * write leaves the old file as it was. It also drives `WelcomeWordList`, which loads a file, emits
 * `reset`, `appended` and `removed` as it is edited, and writes only on `save`. Each test works in
 * its own `QTemporaryDir`, so no test sees another's file.
 */
#include "listfile/flowword.h"
#include "listfile/welcomewordlist.h"
#include "test_files.h"
#include "file_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ktv;
using ktv::test::g;
using ktv::test::read_file;
using ktv::test::write_file;

TEST(WelcomeWords, FieldsAreReadOneAtATime)
{
    // Each row pairs raw file bytes with the entries the parser must return, covering the quoting,
    // blank and line-ending rules in turn.
    const struct { QByteArray data; QList<QByteArray> words; } cases[] = {
        {"", {}},
        {"\"a\"\r\n\"b\"\r\n", {"a", "b"}},
        {"\"a\"\r\n\r\n\"b\"\r\n", {"a", "", "b"}},                   // a blank line is an empty entry
        {"\"\"\r\n", {""}},
        {"\"a, b\"\r\n", {"a, b"}},                                   // a comma inside quotes stays
        {"a,b\r\n", {"a", "b"}},                                      // bare fields end at a comma
        {"  bare word  \r\n", {"bare word"}},                         // and lose the blanks around them
        {"\"  blanks kept \"\r\n", {"  blanks kept "}},
        {"\"a\"junk\r\n\"b\"", {"a", "b"}},                           // after the closing quote: dropped; no last CR LF
        {"\"a\",\r\n", {"a", ""}},                                    // a comma at the line end leaves an empty field
        {"\"a\"\n\"b\"\r", {"a", "b"}},                               // LF or CR alone end a line too
        {"\"open quote\r\n", {"open quote\r\n"}},                     // an open quote runs to the end
    };
    // The input bytes are printed on failure, since the rows differ only in control characters and
    // quotes.
    for (const auto &c : cases)
        EXPECT_EQ(listfile::parse_welcome_words(c.data), c.words) << c.data.toStdString();
}

TEST(WelcomeWords, RoundTripInGbkThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flow_word.txt"));
    // The list holds a duplicate, an empty word, leading and trailing blanks, a full-width comma
    // and an ASCII comma, and all of them must come back unchanged.
    const QStringList words = {QStringLiteral(u"欢迎光临"), QStringLiteral(u"欢迎光临"), QString(),
                               QStringLiteral(u"  生日快乐，祝您愉快 "), QStringLiteral("a,b")};
    QString error;
    ASSERT_TRUE(listfile::write_welcome_words(path, words, &error)) << error.toStdString();
    // Every word is written inside double quotes and followed by CR LF, as GBK bytes, so the comma
    // in "a,b" and the blanks stay inside one field.
    EXPECT_EQ(read_file(path), "\"" + g(u"欢迎光临") + "\"\r\n\"" + g(u"欢迎光临") + "\"\r\n\"\"\r\n\"" +
                                   g(u"  生日快乐，祝您愉快 ") + "\"\r\n\"a,b\"\r\n");
    EXPECT_EQ(listfile::read_welcome_words(path), words);

    // Writing an empty list succeeds and still rewrites the file.
    ASSERT_TRUE(listfile::write_welcome_words(path, {}, &error));
    EXPECT_EQ(read_file(path, "missing"), QByteArray());  // an empty list leaves an empty file
    // A file that does not exist reads as an empty list, not as an error.
    EXPECT_TRUE(listfile::read_welcome_words(dir.filePath(QStringLiteral("none.txt"))).isEmpty());
}

TEST(WelcomeWords, WordsThatCannotComeBackAreRefusedAndTheFileKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flow_word.txt"));
    // The file is seeded with known content so that a refused write can be told apart from one
    // that happened.
    ASSERT_TRUE(write_file(path, "\"old\"\r\n"));
    // Curly quotes are ordinary GBK characters and fit; an ASCII double quote would close the
    // field early, and CR LF would end the line.
    const struct { QString word; bool fits; } cases[] = {
        {QStringLiteral(u"欢迎光临"), true},
        {QStringLiteral(u"“中文引号”"), true},
        {QStringLiteral("say \"hi\""), false},
        {QStringLiteral("two\r\nlines"), false},
        {QStringLiteral(u"emoji 🎤"), false},  // no such character in GBK
    };
    for (const auto &c : cases) {
        EXPECT_EQ(listfile::welcome_word_fits(c.word), c.fits) << c.word.toStdString();
        QString error;
        // One unfitting word makes the whole write fail, even though "new" alone would fit.
        EXPECT_EQ(listfile::write_welcome_words(path, {QStringLiteral("new"), c.word}, &error), c.fits);
        if (!c.fits) {
            EXPECT_FALSE(error.isEmpty());
            // A refused write leaves the old bytes on disk, not a partial or emptied file.
            EXPECT_EQ(read_file(path), QByteArray("\"old\"\r\n"));
        }
        // The file is reset after every case, so the next case also starts from "old".
        ASSERT_TRUE(write_file(path, "\"old\"\r\n"));
    }
}

TEST(WelcomeWords, AFileThatCannotBeWrittenGivesTheReason)
{
    QTemporaryDir dir;
    // The folder is missing, and in the second case the name is taken by a folder.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/flow_word.txt"));
    const QString taken = dir.filePath(QStringLiteral("flow_word.txt"));
    // A directory is made at the file's own name, so the write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(taken));
    for (const QString &path : {missing, taken}) {
        QString error;
        EXPECT_FALSE(listfile::write_welcome_words(path, {QStringLiteral("new")}, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // The failed write leaves the directory that holds the file's name in place.
    EXPECT_TRUE(QFileInfo(taken).isDir());
}

TEST(WelcomeWords, AFullDiskKeepsTheOldWords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flow_word.txt"));
    const QStringList old_words{QStringLiteral("欢迎光临"), QStringLiteral("祝您愉快")};
    QString error;
    ASSERT_TRUE(listfile::write_welcome_words(path, old_words, &error)) << error.toStdString();
    const QByteArray before = read_file(path);
    QStringList new_words;
    for (int i = 0; i < 100; ++i)
        new_words << QStringLiteral("新的欢迎词 %1").arg(i);
    // A limit of 0 fails at the first byte; old size plus 10 lets the write pass the old length,
    // but not all 100 longer words.
    for (const qint64 limit : {qint64(0), before.size() + 10}) {
        const std::optional<QString> said = ktv::test::with_file_size_limit(limit, [&] {
            QString why;
            return listfile::write_welcome_words(path, new_words, &why) ? QString() : why;
        });
        ASSERT_TRUE(said.has_value());
        // The reason comes from the system's error text for a write past the size limit.
        EXPECT_TRUE(said->contains(QLatin1String("File too large"))) << said->toStdString();
        EXPECT_EQ(read_file(path), before);
        // Only `flow_word.txt` is left in the folder, hidden files included, so nothing written
        // along the way stays behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("flow_word.txt")});
    }
}

TEST(WelcomeWords, TheEditedListTakesOnlyWordsTheFileCanKeep)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flow_word.txt"));
    // One word and then a blank line, which loads as a second, empty entry.
    ASSERT_TRUE(write_file(path, "\"" + g(u"生日快乐") + "\"\r\n\r\n"));
    listfile::WelcomeWordList list;
    QList<int> appended, removed;
    int resets = 0;
    QObject::connect(&list, &listfile::WelcomeWordList::reset, [&] { ++resets; });
    QObject::connect(&list, &listfile::WelcomeWordList::appended, [&](int row) { appended.append(row); });
    QObject::connect(&list, &listfile::WelcomeWordList::removed, [&](int row) { removed.append(row); });
    // Loading replaces the contents and emits `reset` once, not one `appended` per word.
    list.load(path);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(list.words(), (QStringList{QStringLiteral(u"生日快乐"), QString()}));

    // Blanks-only is accepted; an ASCII quote gets its own outcome, `HasQuote`, apart from other
    // text that GBK or the line form cannot hold.
    const struct { QString word; listfile::WordOutcome outcome; } cases[] = {
        {QStringLiteral(u"欢迎光临"), listfile::WordOutcome::Added},
        {QStringLiteral("  "), listfile::WordOutcome::Added},
        {QStringLiteral("say \"hi\""), listfile::WordOutcome::HasQuote},
        {QStringLiteral("two\r\nlines"), listfile::WordOutcome::DoesNotFit},
        {QStringLiteral(u"emoji 🎤"), listfile::WordOutcome::DoesNotFit},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.add(c.word), c.outcome) << c.word.toStdString();
    // Only the two accepted words are appended, at rows 2 and 3 after the two loaded entries.
    EXPECT_EQ(appended, (QList<int>{2, 3}));

    // The list now holds four rows (0 to 3), so row 4 is out of range and nothing is removed.
    EXPECT_FALSE(list.remove(4));
    ASSERT_TRUE(list.remove(0));
    EXPECT_EQ(removed, QList<int>{0});
    EXPECT_EQ(read_file(path), "\"" + g(u"生日快乐") + "\"\r\n\r\n");  // written only when saved
    QString error;
    ASSERT_TRUE(list.save(path, &error)) << error.toStdString();
    // Row 0 is gone, so the empty entry now comes first, then the two added words.
    EXPECT_EQ(read_file(path), "\"\"\r\n\"" + g(u"欢迎光临") + "\"\r\n\"  \"\r\n");

    listfile::WelcomeWordList missing;
    // Loading a file that does not exist gives an empty list.
    missing.load(dir.filePath(QStringLiteral("none.txt")));
    EXPECT_TRUE(missing.words().isEmpty());
}
