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

    void a_first_run_mark_that_cannot_be_written_ends_the_console_data()
    {
        QTest::addColumn<QString>("debug");  // null: the setting is missing
        QTest::addColumn<bool>("console_ends");
        QTest::newRow("DEBUG missing: the console ends") << QString() << true;
        QTest::newRow("DEBUG 1: the console ends") << QStringLiteral("1") << true;
        QTest::newRow("DEBUG 0: the computer is switched off") << QStringLiteral("0") << false;
    }
    void a_first_run_mark_that_cannot_be_written_ends_the_console()
    {
        QFETCH(QString, debug);
        QFETCH(bool, console_ends);
        const QString prog = ktv::platform::program_dir();
        QDir(prog).removeRecursively();
        QDir().mkpath(prog + QStringLiteral("/sys"));
        if (!debug.isNull()) {
            QFile ini(prog + QStringLiteral("/sys/roomdesk.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[SYSTEM]\r\nDEBUG=" + debug.toLatin1() + "\r\n");
        }
        QFile player(prog + QStringLiteral("/sys/qv_mainplay"));
        QVERIFY(player.open(QIODevice::WriteOnly));
        player.close();
        // The system profile's folder is a plain file: the mark cannot be written.
        const QString work = qEnvironmentVariable("KTV_TEST_TMP");
        const QString blocked = QDir(work).filePath(QStringLiteral("blocked"));
        QFile(blocked).open(QIODevice::WriteOnly);
        // The shutdown command only leaves a file behind.
        const QString record = QDir(work).filePath(QStringLiteral("switched-off"));
        QFile::remove(record);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KTV_SYSTEM_PROFILE"), blocked + QStringLiteral("/win.ini"));
        env.insert(QStringLiteral("KTV_SHUTDOWN_CMD"), QStringLiteral("/usr/bin/touch ") + record);
        QProcess console;
        console.setProcessEnvironment(env);
        console.setProgram(program());
        console.start();
        QVERIFY(console.waitForStarted());
        if (console_ends) {
            QVERIFY(console.waitForFinished(10000));
            QCOMPARE(console.exitStatus(), QProcess::NormalExit);
            QCOMPARE(console.exitCode(), 0);
            QVERIFY(!QFileInfo::exists(record));
        } else {
            // The computer is being switched off; the console stays on screen meanwhile.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 10000);
            QCOMPARE(console.state(), QProcess::Running);
            console.terminate();
            QVERIFY(console.waitForFinished(5000));
        }
        // Either way the player's working copy went with the player.
        QVERIFY(!QFileInfo::exists(prog + QStringLiteral("/sys/qv_mainplay")));
    }
};

QTEST_MAIN(ConsoleProcessTest)
#include "console_process_test.moc"
