// The request queue file shared by the console and the player: reading, appending,
// rewriting and removing under its lock, what each does when it cannot, and removal
// from a long queue.
#include "listfile/songqueue.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

using namespace ktv::listfile;
using ktv::test::read_file;
using ktv::test::write_file;

namespace {

// One queue record of file, channel "5" and title, each quoted and ended by CRLF; line(3) is
// "\"G:\\songs\\3.dat\",\"5\",\"Title 3\"\r\n".
QByteArray line(int i)
{
    return "\"G:\\songs\\" + QByteArray::number(i) + ".dat\",\"5\",\"Title " + QByteArray::number(i) + "\"\r\n";
}

// The file field of line(i), without quotes: the key that remove and move_to_top match.
QByteArray file_of(int i)
{
    return "G:\\songs\\" + QByteArray::number(i) + ".dat";
}

// Records from through to-1, so lines(0, 3) holds records 0, 1 and 2.
QByteArray lines(int from, int to)
{
    QByteArray out;
    for (int i = from; i < to; ++i)
        out += line(i);
    return out;
}

/**
 * Whether the player finds \a expected: the first records one by one, then
 * the last one and nothing after it (each look reads from the top).
 */
::testing::AssertionResult player_finds(SongQueue &queue, const QList<QByteArray> &expected)
{
    // Looks at positions 0 through min(5, n)-1, then n-1 and n; for n = 2980 that is 0 to 4, 2979
    // and 2980. Position n must hold no record. A negative position, which an empty list gives, is
    // skipped, and positions repeat harmlessly when n is 5 or less.
    QList<int> places;
    for (int i = 0; i < qMin<int>(5, int(expected.size())); ++i)
        places.append(i);
    places.append(int(expected.size()) - 1);
    places.append(int(expected.size()));
    for (int i : places) {
        if (i < 0)
            continue;
        std::optional<QueueRecord> r;
        // Done with no record in r means nothing lies at that position, which compares as
        // "(none)".
        const QueueOutcome got = queue.record_at(i, &r);
        if (got.result != QueueResult::Done)
            return ::testing::AssertionFailure() << "record " << i << ": " << got.reason.toStdString();
        const QByteArray want = i < expected.size() ? expected[i] : QByteArray("(none)");
        const QByteArray have = r ? r->file : QByteArray("(none)");
        if (want != have)
            return ::testing::AssertionFailure() << "record " << i << " is " << have.toStdString() << ", not " << want.toStdString();
    }
    return ::testing::AssertionSuccess();
}

/** The files of every record the console finds. */
QList<QByteArray> console_view(SongQueue &queue)
{
    QList<ListRecordFields> records;
    // EXPECT_EQ records a failure but does not return early, so the files read so far are still
    // handed back.
    EXPECT_EQ(queue.read_records(&records).result, QueueResult::Done);
    QList<QByteArray> files;
    for (const ListRecordFields &r : records)
        files.append(r.value(0).text);
    return files;
}

QList<QByteArray> files_of(int from, int to)
{
    QList<QByteArray> out;
    for (int i = from; i < to; ++i)
        out.append(file_of(i));
    return out;
}

/** Files beside the queue file (temporary files and announcements left behind). */
QStringList beside(const QString &queue)
{
    // Hidden files are listed too, and the queue file itself is taken out, so any temporary or
    // .cut file left behind shows up here.
    QStringList names = QFileInfo(queue).dir().entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QFileInfo(queue).fileName());
    return names;
}

/** Runs \a body in a child process under a file size limit of \a limit bytes; its result. */
QueueResult under_size_limit(rlim_t limit, const std::function<QueueResult()> &body)
{
    // Forking keeps the size limit and the ignored SIGXFSZ inside the child. The child's exit
    // status carries the result's numeric value; any other ending, such as a kill by signal,
    // becomes QueueResult(-1).
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        // Both the soft and the hard limit are set, so the child cannot raise the limit again.
        const struct rlimit r {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::_exit(int(body()));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? QueueResult(WEXITSTATUS(status)) : QueueResult(-1);
}

/** Another process holding the queue file's lock until the object ends. */
class LockHolder
{
public:
    // Works with two pipes. The child opens the queue file, takes an exclusive flock, and reports
    // 'L' or 'E' on the ready pipe. It then blocks reading the release pipe until the parent
    // closes its end or dies. The parent waits for that byte, so the lock is already held when the
    // constructor returns. If a pipe cannot be made, locked() stays false.
    explicit LockHolder(const QString &path)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(m_release[1]);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(m_release[0], &c, 1);  // until the parent lets go (or ends)
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_release[0]);
        char c = 0;
        m_locked = ::read(ready[0], &c, 1) == 1 && c == 'L';
        ::close(ready[0]);
    }
    // Closing the write end gives the child end-of-file, so it exits and releases the lock;
    // waitpid then reaps it.
    ~LockHolder()
    {
        ::close(m_release[1]);
        int status;
        ::waitpid(m_pid, &status, 0);
    }
    bool locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    // True only after the child reported that it took the lock.
    bool m_locked = false;
};

class SongQueueTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The queue lives in an "out" subfolder of a fresh temporary folder, so every fixture starts
    // with no queue file.
    QString path = dir.filePath(QStringLiteral("out/qv_array.qv"));
    SongQueue queue{path, 200};
};

}  // namespace

TEST_F(SongQueueTest, EachOperationOnAGoodFile)
{
    struct Case
    {
        const char *what;
        std::optional<QByteArray> before;  ///< none: no file
        std::function<QueueOutcome(SongQueue &)> run;
        QueueResult result;
        std::optional<QByteArray> after;
    };
    // Each case starts from the given bytes, or from no file when before is empty, and runs one
    // operation. It then checks the result, the bytes afterwards (or that no file exists), and
    // that nothing was left beside the queue.
    const Case cases[] = {
        {"read of no file: an empty queue", std::nullopt,
         [](SongQueue &q) { QByteArray b; return q.read_bytes(&b); }, QueueResult::Done, std::nullopt},
        {"append makes the file", std::nullopt, [](SongQueue &q) { return q.append(line(1)); }, QueueResult::Done,
         line(1)},
        {"append goes last", lines(0, 2), [](SongQueue &q) { return q.append(line(7)); }, QueueResult::Done,
         lines(0, 2) + line(7)},
        {"rewrite keeps each field's form", lines(0, 3),
         [](SongQueue &q) {
             // rewrite writes the given records, keeping each field's quoted flag (so "5" stays
             // bare), followed by the extra raw line.
             return q.rewrite({{ListField{"G:\\x.dat", true}, ListField{"5", false}, ListField{"X", true}}}, line(9));
         },
         QueueResult::Done, QByteArray("\"G:\\x.dat\",5,\"X\"\r\n") + line(9)},
        {"remove the top", lines(0, 3), [](SongQueue &q) { return q.remove(file_of(0)); }, QueueResult::Done,
         lines(1, 3)},
        {"remove further down", lines(0, 3), [](SongQueue &q) { return q.remove(file_of(1)); }, QueueResult::Done,
         line(0) + line(2)},
        {"remove the first of two equal", lines(0, 2) + line(0), [](SongQueue &q) { return q.remove(file_of(0)); },
         QueueResult::Done, line(1) + line(0)},
        {"remove without a match", lines(0, 2), [](SongQueue &q) { return q.remove(file_of(5)); },
         QueueResult::NoMatch, lines(0, 2)},
        {"remove from no file", std::nullopt, [](SongQueue &q) { return q.remove(file_of(0)); },
         QueueResult::NoMatch, std::nullopt},
        {"move to the top", lines(0, 3), [](SongQueue &q) { return q.move_to_top(file_of(2)); }, QueueResult::Done,
         line(2) + lines(0, 2)},
        {"move the top: nothing changes", lines(0, 3), [](SongQueue &q) { return q.move_to_top(file_of(0)); },
         QueueResult::Done, lines(0, 3)},
        {"move the first of two equal", lines(0, 2) + line(1), [](SongQueue &q) { return q.move_to_top(file_of(1)); },
         QueueResult::Done, line(1) + line(0) + line(1)},
        {"move past blank lines, which stay above", "   \r\n" + lines(0, 2),
         [](SongQueue &q) { return q.move_to_top(file_of(1)); }, QueueResult::Done, "   \r\n" + line(1) + line(0)},
        {"move the last line without its end", line(0) + line(1).chopped(2),
         [](SongQueue &q) { return q.move_to_top(file_of(1)); }, QueueResult::Done, line(1) + line(0)},
        {"move without a match", lines(0, 2), [](SongQueue &q) { return q.move_to_top(file_of(5)); },
         QueueResult::NoMatch, lines(0, 2)},
        {"move in no file", std::nullopt, [](SongQueue &q) { return q.move_to_top(file_of(0)); },
         QueueResult::NoMatch, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's file, so an empty before means the queue file does not exist.
        QFile::remove(path);
        if (c.before) {
            ASSERT_TRUE(write_file(path, *c.before));
        }
        const QueueOutcome got = c.run(queue);
        EXPECT_EQ(got.result, c.result) << got.reason.toStdString();
        EXPECT_EQ(QFileInfo::exists(path), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(read_file(path), *c.after);
        }
        EXPECT_EQ(beside(path), QStringList());
    }
}

TEST_F(SongQueueTest, AFileThatCannotBeReadIsNotAnEmptyQueue)
{
    // The queue's name taken by a folder, by a link that leads nowhere but round, by a pipe.
    struct Case
    {
        const char *what;
        std::function<bool()> make;
    };
    const Case cases[] = {
        {"a folder", [this] { return QDir().mkpath(path); }},
        {"a link loop", [this] { return QDir().mkpath(QFileInfo(path).absolutePath()) && QFile::link(path, path); }},
        {"a pipe",
         [this] {
             return QDir().mkpath(QFileInfo(path).absolutePath()) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Deletes the whole out folder, so the object made by the previous case is gone.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        ASSERT_TRUE(c.make());
        QByteArray bytes = "x";
        QueueOutcome got = queue.read_bytes(&bytes);
        EXPECT_EQ(got.result, QueueResult::Unreadable);
        EXPECT_FALSE(got.reason.isEmpty());
        QList<ListRecordFields> records;
        EXPECT_EQ(queue.read_records(&records).result, QueueResult::Unreadable);
        std::optional<QueueRecord> top;
        EXPECT_EQ(queue.record_at(0, &top).result, QueueResult::Unreadable);
        EXPECT_EQ(queue.append(line(1)).result, QueueResult::Unreadable);
        EXPECT_EQ(queue.rewrite(line(1)).result, QueueResult::Unreadable);
        EXPECT_EQ(queue.remove(file_of(1)).result, QueueResult::Unreadable);
    }
    // A file that cannot be made at all is a failed write.
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    // "out" is now a regular file, so no queue can be made under it; append and rewrite must
    // report WriteFailed, not Unreadable.
    ASSERT_TRUE(write_file(dir.filePath(QStringLiteral("out")), "a file, not a folder"));
    EXPECT_EQ(queue.append(line(1)).result, QueueResult::WriteFailed);
    EXPECT_EQ(queue.rewrite(line(1)).result, QueueResult::WriteFailed);
}

TEST_F(SongQueueTest, ALockHeldBeyondTheWaitIsSaidSoAndChangesNothing)
{
    ASSERT_TRUE(write_file(path, lines(0, 3)));
    {
        LockHolder player(path);
        ASSERT_TRUE(player.locked());
        QByteArray bytes;
        std::optional<QueueRecord> top;
        QList<ListRecordFields> records;
        // All seven operations run while the other process holds the lock. Each must time out and
        // name the queue path in its reason.
        const std::pair<const char *, QueueOutcome> outcomes[] = {
            {"append", queue.append(line(7))},
            {"read", queue.read_bytes(&bytes)},
            {"read records", queue.read_records(&records)},
            {"read the top", queue.record_at(0, &top)},
            {"rewrite", queue.rewrite(line(9))},
            {"remove", queue.remove(file_of(0))},
            {"move to the top", queue.move_to_top(file_of(1))},
        };
        for (const auto &[what, got] : outcomes) {
            SCOPED_TRACE(what);
            EXPECT_EQ(got.result, QueueResult::LockTimedOut);
            EXPECT_TRUE(got.reason.contains(path)) << got.reason.toStdString();
        }
        // A read of the top that times out must leave no record in top.
        EXPECT_FALSE(top.has_value());
        EXPECT_EQ(read_file(path), lines(0, 3));
    }
    // Let go: the same requests go through.
    EXPECT_EQ(queue.append(line(7)).result, QueueResult::Done);
    EXPECT_EQ(queue.remove(file_of(0)).result, QueueResult::Done);
    EXPECT_EQ(read_file(path), lines(1, 3) + line(7));
}

TEST_F(SongQueueTest, AFailedWriteKeepsTheOldFile)
{
    const QByteArray short_queue = lines(0, 3);
    // A queue longer than rewrite_limit is changed by blanking records in place rather than by
    // writing a new file.
    const QByteArray long_queue = lines(0, 3000);  // beyond the rewrite limit: blanked in place
    ASSERT_GT(long_queue.size(), SongQueue::rewrite_limit);
    struct Case
    {
        const char *what;
        QByteArray before;
        rlim_t limit;
        std::function<QueueOutcome(SongQueue &)> run;
    };
    // The cases are built so that each write fails. The rewrite's new content is larger than the
    // old size, which is the limit. The appended line needs more than the 10 spare bytes. The
    // short-queue removal cannot write its new file within 10 bytes. The last record of the long
    // queue lies in its final 100 bytes, beyond the limit, so blanking it in place fails.
    const Case cases[] = {
        {"rewrite larger than the limit", short_queue, rlim_t(short_queue.size()),
         [](SongQueue &q) { return q.rewrite(lines(0, 10)); }},
        {"append past the limit", short_queue, rlim_t(short_queue.size() + 10),
         [](SongQueue &q) { return q.append(line(12345)); }},
        {"remove from a short queue, no room for the new file", short_queue, 10,
         [](SongQueue &q) { return q.remove(file_of(1)); }},
        {"remove from a long queue, past the limit", long_queue, rlim_t(long_queue.size() - 100),
         [](SongQueue &q) { return q.remove(file_of(2999)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_file(path, c.before));
        // Runs in a forked child, so the size limit never reaches this process; the queue object
        // is the child's copy.
        const QueueResult got = under_size_limit(c.limit, [&] { return c.run(queue).result; });
        EXPECT_EQ(got, QueueResult::WriteFailed);
        // After each failure the old bytes must be intact and no temporary file may be left.
        EXPECT_EQ(read_file(path), c.before);
        EXPECT_EQ(beside(path), QStringList());
    }
}

TEST_F(SongQueueTest, RemovalFromALongQueue)
{
    constexpr int n = 3000;
    ASSERT_GT(lines(0, n).size(), SongQueue::rewrite_limit);
    ASSERT_TRUE(write_file(path, lines(0, n)));
    // The player plays from the top: each removal leaves the next record on top for both readers.
    for (int i = 0; i < 20; ++i) {
        // Each pass removes the current top and then checks that record_at(0) gives the next
        // record, with its title.
        ASSERT_EQ(queue.remove(file_of(i)).result, QueueResult::Done);
        std::optional<QueueRecord> top;
        ASSERT_EQ(queue.record_at(0, &top).result, QueueResult::Done);
        ASSERT_TRUE(top);
        EXPECT_EQ(top->file, file_of(i + 1));
        EXPECT_EQ(top->title, "Title " + QByteArray::number(i + 1));
    }
    // The file keeps its size: the removed records are blank lines, which hold no record.
    QByteArray blanked = lines(0, n);
    qint64 at = 0;
    for (int i = 0; i < 20; ++i) {
        // Builds the expected bytes: each removed record's content becomes blanks, while its CRLF
        // stays; at advances by the full line length each time.
        blanked.replace(at, line(i).size() - 2, QByteArray(line(i).size() - 2, ' '));
        at += line(i).size();
    }
    EXPECT_EQ(read_file(path), blanked);
    EXPECT_EQ(console_view(queue), files_of(20, n));
    EXPECT_TRUE(player_finds(queue, files_of(20, n)));
    // One further down goes the same way; a request appended afterwards comes last.
    ASSERT_EQ(queue.remove(file_of(100)).result, QueueResult::Done);
    // After removing a record further down, the appended request must come after every remaining
    // record.
    ASSERT_EQ(queue.append(line(n)).result, QueueResult::Done);
    QList<QByteArray> expected = files_of(20, n + 1);
    expected.removeAll(file_of(100));
    EXPECT_EQ(console_view(queue), expected);
    EXPECT_TRUE(player_finds(queue, expected));
    EXPECT_EQ(beside(path), QStringList());
    // The console's rewrite drops the blank lines.
    QList<ListRecordFields> records;
    ASSERT_EQ(queue.read_records(&records).result, QueueResult::Done);
    // Writing back the records just read produces a compact file with no blank lines: records 20
    // to 99, then 101 to 3000.
    ASSERT_EQ(queue.rewrite(records).result, QueueResult::Done);
    EXPECT_EQ(read_file(path), lines(20, 100) + lines(101, n + 1));

    // A queue whose blank top reaches half of it is written again without it.
    const QByteArray blank_line = QByteArray(34, ' ') + "\r\n";
    ASSERT_TRUE(write_file(path, blank_line.repeated(3000) + lines(0, 1000)));
    ASSERT_EQ(queue.remove(file_of(0)).result, QueueResult::Done);
    EXPECT_EQ(read_file(path), lines(1, 1000));
    EXPECT_EQ(beside(path), QStringList());
}

TEST_F(SongQueueTest, ABlankingCutShortIsFinishedByTheNextHolder)
{
    // A record across a 4 KiB boundary is blanked in two steps, announced in
    // "<queue>.cut"; a kill between them leaves half of it, which the next
    // program to take the lock finishes before it reads or writes.
    const QByteArray all = lines(0, 3000);
    ASSERT_TRUE(write_file(path, all));
    int k = 0;
    qint64 start = 0;
    // Moves start past whole lines until the first record whose content, without CRLF, runs past
    // byte 4096; k is that record.
    while (start + line(k).size() - 2 <= 4096)
        start += line(k++).size();
    ASSERT_LT(start, 4096);  // record k crosses the boundary
    const QByteArray record = line(k).chopped(2);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The announcement holds the queue file's inode number and the record's start offset on the
    // first line, then the record's bytes.
    ASSERT_TRUE(write_file(path + QStringLiteral(".cut"),
                           QByteArray::number(qulonglong(st.st_ino)) + ' ' + QByteArray::number(start) + '\n' + record));
    QByteArray half = all;
    // Only the part of record k from byte 4096 onwards is blanked, as a removal killed between its
    // two writes would leave it.
    half.replace(4096, start + record.size() - 4096, QByteArray(start + record.size() - 4096, ' '));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(4096));
        ASSERT_EQ(f.write(QByteArray(start + record.size() - 4096, ' ')), start + record.size() - 4096);
    }
    ASSERT_EQ(read_file(path), half);

    QList<QByteArray> expected = files_of(0, 3000);
    expected.removeAt(k);
    // The player's first look finishes the blanking: record k is gone for both readers, the
    // announcement is removed, and the whole record is blank.
    EXPECT_TRUE(player_finds(queue, expected));
    EXPECT_EQ(console_view(queue), expected);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".cut")));
    QByteArray blanked = all;
    blanked.replace(start, record.size(), QByteArray(record.size(), ' '));
    EXPECT_EQ(read_file(path), blanked);

    // A left announcement about another file (this one was replaced since) is dropped, the file untouched.
    ASSERT_TRUE(write_file(path + QStringLiteral(".cut"), "1 0\n" + line(0).chopped(2)));
    ASSERT_TRUE(write_file(path, all));
    EXPECT_TRUE(player_finds(queue, files_of(0, 3000)));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".cut")));
    EXPECT_EQ(read_file(path), all);

    // The removal of such a record leaves no announcement behind.
    EXPECT_EQ(queue.remove(file_of(k)).result, QueueResult::Done);
    EXPECT_EQ(read_file(path), blanked);
    EXPECT_EQ(beside(path), QStringList());
}
