// The console program itself: it starts on an empty program folder, serves
// the command channel, and a second start brings the first to the front and ends.
#include "platform/link.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

class ConsoleProcessTest : public QObject
{
    Q_OBJECT

private:
    QString program() const { return QStringLiteral(KTV_BIN_DIR "/roomdesk"); }

private Q_SLOTS:
    void a_second_console_hands_over_to_the_first_and_ends()
    {
        QDir().mkpath(ktv::platform::program_dir() + QStringLiteral("/sys"));
        QProcess first;
        first.setProgram(program());
        first.start();
        QVERIFY(first.waitForStarted());
        // The command channel is up once the console has loaded.
        const QString socket = ktv::platform::link_socket_path(QStringLiteral("roomdesk"), QStringLiteral("playcommand"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);
        QLocalSocket probe;
        probe.connectToServer(socket);
        QVERIFY(probe.waitForConnected(2000));

        QProcess second;
        second.setProgram(program());
        second.start();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(5000));
    }

    void a_first_run_mark_that_cannot_be_written_ends_the_console()
    {
        QDir().mkpath(ktv::platform::program_dir() + QStringLiteral("/sys"));
        // The system profile's folder is a plain file: the mark cannot be written.
        const QString blocked = QDir(qEnvironmentVariable("KTV_TEST_TMP")).filePath(QStringLiteral("blocked"));
        QVERIFY(QFile(blocked).open(QIODevice::WriteOnly));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KTV_SYSTEM_PROFILE"), blocked + QStringLiteral("/win.ini"));
        QProcess console;
        console.setProcessEnvironment(env);
        console.setProgram(program());
        console.start();
        QVERIFY(console.waitForStarted());
        QVERIFY(console.waitForFinished(10000));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 0);
    }
};

QTEST_MAIN(ConsoleProcessTest)
#include "console_process_test.moc"
