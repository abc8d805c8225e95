// The player's reading of the queue file and its removal of a played record.
#include "player_fixture.h"

#include "queuefile.h"

#include <unistd.h>

using namespace player_test;
using ktv::player::read_queue_record;
using ktv::player::remove_queue_record;

class QueueFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QDir(prog() + QStringLiteral("/out")).removeRecursively(); }

    void records_are_read_from_the_top_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<QByteArray>("title");
        const QByteArray two = "\"G:\\a.dat\",\"1\",\"A\"\r\n\"H:\\b.dat\",\"2\",\"\xB8\xE8,B\"\r\n";
        QTest::newRow("top") << two << 0 << true << QByteArray("G:\\a.dat") << QByteArray("1") << QByteArray("A");
        QTest::newRow("second, comma in the title")
            << two << 1 << true << QByteArray("H:\\b.dat") << QByteArray("2") << QByteArray("\xB8\xE8,B");
        QTest::newRow("past the end") << two << 2 << false << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("blank lines do not count")
            << QByteArray("\r\n   \r\n\"G:\\a.dat\",\"1\",\"A\"\r\n") << 0 << true << QByteArray("G:\\a.dat")
            << QByteArray("1") << QByteArray("A");
        QTest::newRow("bare fields, LF only") << QByteArray("G:\\a.dat,5,A\n") << 0 << true << QByteArray("G:\\a.dat")
                                              << QByteArray("5") << QByteArray("A");
        QTest::newRow("file only, no line end") << QByteArray("\"G:\\a.dat\"") << 0 << true
                                                << QByteArray("G:\\a.dat") << QByteArray() << QByteArray();
        QTest::newRow("empty file") << QByteArray() << 0 << false << QByteArray() << QByteArray() << QByteArray();
    }
    void records_are_read_from_the_top()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, index);
        put_queue(content);
        const auto r = read_queue_record(queue_path(), index);
        QTEST(r.has_value(), "found");
        if (!r)
            return;
        QTEST(r->file, "file");
        QTEST(r->channel, "channel");
        QTEST(r->title, "title");
    }

    void a_missing_queue_file_holds_no_record()
    {
        QVERIFY(!read_queue_record(queue_path()));
        QVERIFY(remove_queue_record(queue_path(), "G:\\a.dat"));
        QVERIFY(!QFileInfo::exists(queue_path()));
    }

    void the_first_matching_record_goes_and_every_other_byte_stays_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("left");
        const QByteArray a = "\"G:\\a.dat\",\"1\",\"A\"\r\n";
        const QByteArray b = "\"H:\\b.dat\",5,\"B\"\r\n";
        QTest::newRow("top") << a + b << QByteArray("G:\\a.dat") << b;
        QTest::newRow("further down") << a + b << QByteArray("H:\\b.dat") << a;
        QTest::newRow("first of two equal") << a + b + a << QByteArray("G:\\a.dat") << b + a;
        QTest::newRow("exact case only") << a + b << QByteArray("g:\\A.DAT") << a + b;
        QTest::newRow("no match") << a + b << QByteArray("X:\\x.dat") << a + b;
        QTest::newRow("blank line and odd endings kept")
            << QByteArray("\r\n") + a + "\"H:\\b.dat\",\"5\",\"B\"" << QByteArray("G:\\a.dat")
            << QByteArray("\r\n\"H:\\b.dat\",\"5\",\"B\"");
        QTest::newRow("last one leaves an empty file") << a << QByteArray("G:\\a.dat") << QByteArray();
        QTest::newRow("empty file name") << QByteArray("\"\",\"5\",\"No file\"\r\n") + b << QByteArray() << b;
    }
    void the_first_matching_record_goes_and_every_other_byte_stays()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, file);
        put_queue(content);
        QString error;
        QVERIFY2(remove_queue_record(queue_path(), file, &error), qPrintable(error));
        QTEST(queue(), "left");
        // Nothing is left behind beside the queue.
        QCOMPARE(QDir(prog() + QStringLiteral("/out")).entryList(QDir::Files), QStringList{QStringLiteral("qv_array.qv")});
    }

    void a_queue_that_cannot_be_rewritten_says_so()
    {
        const QByteArray a = "\"G:\\a.dat\",\"1\",\"A\"\r\n";
        put_queue(a);
        QFile::setPermissions(prog() + QStringLiteral("/out"), QFile::ReadOwner | QFile::ExeOwner);
        QString error;
        const bool removed = remove_queue_record(queue_path(), "G:\\a.dat", &error);
        QFile::setPermissions(prog() + QStringLiteral("/out"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(queue_path()).isWritable() && ::geteuid() == 0)
            QSKIP("the super-user writes anywhere");
        QVERIFY(!removed);
        QVERIFY(!error.isEmpty());
        QCOMPARE(queue(), a);
    }
};

QTEST_MAIN(QueueFileTest)
#include "queuefile_test.moc"
