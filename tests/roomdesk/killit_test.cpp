// Closing windows by title on a real X server of the test's own.
#include "room/killit.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

/** How long a window or the X server gets to appear. */
constexpr int appear_ms = 10000;

}  // namespace

class KillItTest : public QObject
{
    Q_OBJECT

private:
    QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QString xmessage = QStandardPaths::findExecutable(QStringLiteral("xmessage"));
    QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));

    std::unique_ptr<QProcess> window(const QString &title)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(xmessage, {QStringLiteral("-title"), title, QStringLiteral("x")});
        return p;
    }

    /** True once the process has ended; it may have ended while the closing call waited. */
    static bool ended(QProcess &p) { return p.state() == QProcess::NotRunning || p.waitForFinished(5000); }

    bool mapped(const QString &title)
    {
        return QTest::qWaitFor([&] { return QProcess::execute(xwininfo, {QStringLiteral("-name"), title}) == 0; },
                               appear_ms);
    }

private Q_SLOTS:
    void windows_holding_the_text_in_their_title_are_asked_to_close()
    {
        QCOMPARE(ktv::desk::close_x11_windows_titled(QStringLiteral("DAR_ARE")), 0);  // no display, nothing to do
        if (xvfb.isEmpty() || xmessage.isEmpty() || xwininfo.isEmpty())
            QSKIP("Xvfb, xmessage and xwininfo are needed");

        // Displays are shared with everything else on the machine: when another
        // server takes the number meanwhile, the scene is set up again.
        QString failure;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QProcess server;
            server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("320x240x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")});
            if (!server.waitForStarted() || !QTest::qWaitFor([&] { return server.canReadLine(); }, appear_ms))
                QFAIL("Xvfb does not start");
            qputenv("DISPLAY", ":" + server.readLine().trimmed());
            auto player = window(QStringLiteral("the DAR_ARE player"));
            auto other = window(QStringLiteral("dar_are in lower case"));
            if (!mapped(QStringLiteral("the DAR_ARE player")) || !mapped(QStringLiteral("dar_are in lower case"))) {
                failure = QString::fromLocal8Bit(player->readAll() + other->readAll());
                qunsetenv("DISPLAY");
                continue;
            }
            // Only the title holding the text in the same case is asked to close,
            // and the call returns once that window has gone.
            QCOMPARE(ktv::desk::close_x11_windows_titled(QStringLiteral("DAR_ARE")), 1);
            QVERIFY(QProcess::execute(xwininfo, {QStringLiteral("-name"), QStringLiteral("the DAR_ARE player")}) != 0);
            QVERIFY(ended(*player));
            QCOMPARE(other->state(), QProcess::Running);
            QCOMPARE(ktv::desk::close_x11_windows_titled(QStringLiteral("in lower")), 1);
            QVERIFY(ended(*other));
            qunsetenv("DISPLAY");
            server.terminate();
            server.waitForFinished(5000);
            return;
        }
        QFAIL(qPrintable(QStringLiteral("the test windows never appeared: ") + failure));
    }
};

QTEST_MAIN(KillItTest)
#include "killit_test.moc"
