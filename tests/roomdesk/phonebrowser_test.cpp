// A guest's phone in a real browser: the address is read from the QR code on
// the TV's main screen (decoded from a picture of it, as a camera would), the
// song is queued and the drink ordered on the page in headless Chromium, and
// the queue file, the TV's queue screen and a real station show them.

#include "phone_fixture.h"

#include "queue/now_array.h"
#include "room/request_queue.h"
#include "wire/bartalk.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace phone_test;
using ktv::desk::WebFront;
using ktv::desk::WebOptions;
using ktv::wire::RoomServer;

class PhoneBrowserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ktv::ui::install_font_substitutions(); }

    void a_guest_queues_a_song_and_orders_drinks_from_the_qr_code()
    {
        std::unique_ptr<Watch> watch(fresh_console());
        room().values().room_no_text = QStringLiteral("05");
        make_library();
        make_catalogue();
        settings("BOXSVR", "REDOZAZIP", QStringLiteral("127.0.0.1"));
        Station station;
        RoomServer server(&station, 4);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        auto *web = new WebFront(room(), watch.get());
        web->bar().set_port(server.port());
        QVERIFY(web->start(WebOptions{QHostAddress::LocalHost, 0, QStringLiteral("127.0.0.1")}));
        // The room's talk with the bar, as from start-up: the bill comes from the bar's journal.
        write_bar_journal(station, prog() + QStringLiteral("/bar_detail.mdb"));
        room().start_bar_talk(server.port());
        QTRY_VERIFY(server.announcing_slot(5, ktv::wire::understands_notes) != 0);

        // The main screen's QR code, read from a picture of the screen.
        auto *main = shown_menu();
        QTemporaryDir tmp;
        const QString picture = tmp.filePath(QStringLiteral("tv.png"));
        QVERIFY(main->grab().toImage().scaled(main->size() * 2).save(picture));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--nodbus"), QStringLiteral("-q"), QStringLiteral("--raw"), picture});
        QVERIFY(zbar.waitForFinished(60000));
        const QString url = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
        QCOMPARE(url, web->url());

        const QByteArray shots_dir = qgetenv("KTV_PHONE_SHOTS");
        if (!shots_dir.isEmpty())
            main->grab().save(QString::fromLocal8Bit(shots_dir) + QStringLiteral("/phone-qr-on-the-tv.png"));

        auto *tv = ktv::desk::now_array::open_screen(room());
        QTRY_VERIFY(tv->shown());

        const QByteArray shots_env = qgetenv("KTV_PHONE_SHOTS");
        QProcess browser;
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(KTV_SOURCE_DIR "/scripts/phone_browser.py"), url,
                       shots_env.isEmpty() ? tmp.path() : QString::fromLocal8Bit(shots_env)});
        QVERIFY(browser.waitForStarted(30000));
        QEventLoop loop;
        connect(&browser, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(240000, &loop, &QEventLoop::quit);
        loop.exec();  // the room answers the browser meanwhile
        const QString steps = QString::fromUtf8(browser.readAllStandardOutput());
        QCOMPARE(browser.state(), QProcess::NotRunning);
        QCOMPARE(steps.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("found"), QStringLiteral("queued"), QStringLiteral("voice"),
                              QStringLiteral("ordered"), QStringLiteral("bill"), QStringLiteral("refused")}));
        QCOMPARE(browser.exitCode(), 0);

        QCOMPARE(read_queue().size(), 1);
        QCOMPARE(ktv::gbk::to_unicode(read_queue().at(0).value(2).text), QStringLiteral("青花瓷"));
        QCOMPARE(tv->sname[0]->text(), QStringLiteral("青花瓷"));
        QVERIFY(watch->commands.contains(QStringLiteral("newin")));
        QVERIFY(watch->commands.contains(QStringLiteral("chc")));
        QCOMPARE(station.calls.size(), 1);
        QVERIFY2(station.calls.at(0).endsWith(QStringLiteral("[05]BB(1)2")), qPrintable(station.calls.at(0)));
        QCOMPARE(station.bills_asked, 1);
        room().bar_talk().stop();
        room().bar_link().close();
    }
};

QTEST_MAIN(PhoneBrowserTest)
#include "phonebrowser_test.moc"
