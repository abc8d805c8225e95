// Closing windows by title on a real X server of the test's own.
#include "player_link/killit.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class KillItTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windows_holding_the_text_in_their_title_are_asked_to_close()
    {
        QCOMPARE(ktv::desk::close_x11_windows_titled(QStringLiteral("DAR_ARE")), 0);  // no display, nothing to do

        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString xmessage = QStandardPaths::findExecutable(QStringLiteral("xmessage"));
        if (xvfb.isEmpty() || xmessage.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            QSKIP("Xvfb, xmessage and xwininfo are needed");
        // The server picks a free display number and writes it to its output.
        QProcess server;
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("320x240x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10000);
        const QByteArray display = ":" + server.readLine().trimmed();
        qputenv("DISPLAY", display);
        // The server is ready once a client can ask it something.
        const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
        bool ready = false;
        QTRY_VERIFY_WITH_TIMEOUT(ready || (ready = QProcess::execute(xwininfo, {QStringLiteral("-root")}) == 0), 10000);

        auto window = [&](const QString &title) {
            auto *p = new QProcess(this);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(xmessage, {QStringLiteral("-title"), title, QStringLiteral("x")});
            return p;
        };
        QProcess *player = window(QStringLiteral("the DAR_ARE player"));
        QProcess *other = window(QStringLiteral("dar_are in lower case"));
        QVERIFY(player->waitForStarted() && other->waitForStarted());
        // Both windows are mapped before anything is asked to close.
        for (const char *title : {"the DAR_ARE player", "dar_are in lower case"}) {
            bool shown = false;
            QDeadlineTimer deadline(10000);
            while (!shown && !deadline.hasExpired()) {
                shown = QProcess::execute(xwininfo, {QStringLiteral("-name"), QString::fromLatin1(title)}) == 0;
                if (!shown)
                    QTest::qWait(50);
            }
            QVERIFY2(shown, (player->readAll() + other->readAll()).constData());
        }
        // Asked as soon as the windows are there; the case of the text counts.
        QCOMPARE(ktv::desk::close_x11_windows_titled(QStringLiteral("DAR_ARE")), 1);
        QVERIFY(player->waitForFinished(5000));
        QCOMPARE(other->state(), QProcess::Running);
        QCOMPARE(ktv::desk::close_x11_windows_titled(QStringLiteral("in lower")), 1);
        QVERIFY(other->waitForFinished(5000));

        qunsetenv("DISPLAY");
        server.terminate();
        server.waitForFinished(5000);
    }
};

QTEST_MAIN(KillItTest)
#include "killit_test.moc"
