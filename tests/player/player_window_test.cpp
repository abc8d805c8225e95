// The player's window shows the player's state: the idle picture while the
// queue is empty, the video while a song plays, a short error when a song
// cannot be played, and the on-screen display's text.
#include "player_fixture.h"

#include "playercore.h"
#include "window/playerwindow.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/paths.h"

using namespace player_test;
using ktv::player::PlayerCore;
using ktv::player::PlayerWindow;

class PlayerWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (ktv::library::ffmpeg_program().isEmpty())
            QSKIP("ffmpeg is needed to make the clips");
        QVERIFY(make_song(QStringLiteral("long.dat"), 30, ktv::library::VocalLayout::SecondTrack));
    }

    void a_window_goes_where_it_is_placed()
    {
        PlayerCore core;
        PlayerWindow window(&core);
        window.show_on_screen(true, QRect(0, 370, 480, 360));
        QCOMPARE(window.geometry(), QRect(0, 370, 480, 360));
        QVERIFY(!window.isFullScreen());
    }

    void the_idle_picture_shows_the_consoles_phone_page_as_a_qr_code()
    {
        const QString file = ktv::platform::runtime_dir() + QStringLiteral("/phone_url");
        QFile::remove(file);
        PlayerCore core;
        PlayerWindow window(&core);
        window.show_on_screen(true, QRect(0, 0, 640, 480));
        QCOMPARE(window.idle->phone_url(), QString());
        const QString url = QStringLiteral("http://192.168.1.23:8080/0123456789abcdef0123456789abcdef/");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(url.toUtf8() + '\n');
        }
        QTRY_COMPARE(window.idle->phone_url(), url);  // a new token reaches the picture as well
        // A camera reads the address from the picture.
        QTemporaryDir tmp;
        const QString picture = tmp.filePath(QStringLiteral("idle.png"));
        QVERIFY(window.idle->grab().toImage().save(picture));
        if (const QByteArray shots = qgetenv("KTV_PHONE_SHOTS"); !shots.isEmpty())
            window.idle->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/player-idle-phone.png"));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--nodbus"), QStringLiteral("-q"), QStringLiteral("--raw"), picture});
        QVERIFY(zbar.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), url);
        QFile::remove(file);  // the console ended
        QTRY_COMPARE(window.idle->phone_url(), QString());
    }

    void the_window_follows_the_queue()
    {
        put_queue(record(QStringLiteral("G:\\songs\\gone.dat"), QStringLiteral("5"), QStringLiteral("Gone")));
        PlayerCore core;
        PlayerWindow window(&core);
        PlayerCore::Options options;
        options.engine.null_output = true;
        options.link_wait_ms = 0;
        window.show_on_screen(true);
        QString error;
        QVERIFY2(core.start(options, &error), qPrintable(error));
        QVERIFY(window.windowTitle().contains(QLatin1String("DAR_ARE")));

        // The missing song went by: its error shows over the idle picture.
        QTRY_VERIFY(window.message->isVisible());
        QVERIFY(window.message->text().contains(QStringLiteral("找不到歌曲文件")));
        QVERIFY(window.message->text().contains(QLatin1String("G:\\songs\\gone.dat")));
        QVERIFY(window.idle->isVisible());
        QVERIFY(!window.video->isVisible());
        QCOMPARE(core.osd_text(), QString());
        QCOMPARE(queue(), QByteArray());

        put_queue(record(QStringLiteral("G:\\songs\\long.dat"), QStringLiteral("5"), QStringLiteral("长歌 {x}")));
        core.handle_command("newin");
        QTRY_VERIFY(window.video->isVisible());
        QVERIFY(!window.idle->isVisible());
        QTRY_VERIFY(core.state().first_frame_ms > 0);
        QString osd = core.osd_text();
        QVERIFY2(osd.contains(QStringLiteral("长歌 (x)")), qPrintable(osd));  // no ASS codes from a title
        QVERIFY2(osd.contains(QStringLiteral("原唱")) && osd.contains(QStringLiteral("音量 80")), qPrintable(osd));
        QVERIFY2(osd.contains(QLatin1String(" / 00:30")), qPrintable(osd));
        core.handle_command("chc");
        core.handle_command("xs");
        core.handle_command("PAUSE");
        osd = core.osd_text();
        QVERIFY2(osd.contains(QStringLiteral("伴唱")) && osd.contains(QStringLiteral("音量 75"))
                     && osd.contains(QStringLiteral("暂停")),
                 qPrintable(osd));

        core.handle_command("stp");
        QTRY_VERIFY(window.idle->isVisible());
        QCOMPARE(queue(), QByteArray());
    }
};

QTEST_MAIN(PlayerWindowTest)
#include "player_window_test.moc"
