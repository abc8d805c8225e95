// The bar's notices and the room's bill on the console: the banner over the screen
// that is up, and "消费清单" in the drink menu, over the real protocol server.

#include "desk_fixture.h"

#include "drinks/bill_page.h"
#include "drinks/jiu_dan.h"
#include "notice/notice_banner.h"
#include "song_list/sele_a_song.h"

#include "wire/barlink.h"
#include "wire/bartalk.h"
#include "wire/roomserver.h"

#include <QPointer>
#include <QTcpServer>

#include <memory>

using namespace desk_test;
using ktv::wire::BarTalk;
using ktv::wire::RoomServer;

namespace {

/** The bar as the room sees it: room 5 open with a bill of two lines, the others closed. */
struct Station : ktv::wire::RoomHandler
{
    bool serving() const override { return true; }
    int room_count() const override { return 20; }
    bool room_open(int room) const override { return room == 5; }
    std::optional<QString> room_address(int) override { return QString(); }
    QString alert_sound(ktv::wire::Command) const override { return QString(); }
    bool call_arrived(const ktv::wire::Call &) override { return true; }
    void show_status(const QString &) override {}
    ktv::wire::RoomBill room_bill(int room) override
    {
        ktv::wire::RoomBill bill;
        bill.room = room;
        if (room == 5) {
            bill.state = ktv::wire::RoomBill::State::Open;
            bill.bill.items = {{QStringLiteral(u"燕京啤酒"), 2, ktv::Money::from_whole(24)},
                               {QStringLiteral(u"果盘"), 1, ktv::Money::from_whole(30)}};
            bill.bill.total = ktv::Money::from_whole(54);
        }
        return bill;
    }
};

NoticeBanner *banner()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *b = qobject_cast<NoticeBanner *>(w))
            return b;
    }
    return nullptr;
}

}  // namespace

class NoticeTest : public QObject
{
    Q_OBJECT

private:
    Watch *watch = nullptr;
    Station station;
    std::unique_ptr<RoomServer> server;

    /** The console of room \a room linked to the test's bar, as at start-up. */
    void start_talk(const QString &room_text)
    {
        room().values().room_no_text = room_text;
        room().start_bar_talk(server->port());
        QTRY_VERIFY(server->announcing_slot(room_text.toInt(), ktv::wire::understands_notes) != 0);
    }

private Q_SLOTS:
    void initTestCase() { ktv::ui::install_font_substitutions(); }

    void init()
    {
        watch = fresh_console();
        settings("BOXSVR", "REDOZAZIP", QStringLiteral("127.0.0.1"));
        server = std::make_unique<RoomServer>(&station, 4);
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    }

    void cleanup()
    {
        room().bar_talk().stop();
        room().bar_talk().clear_notice();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<Jiu_dan *>(w))
                delete w;
        }
        delete watch;
        watch = nullptr;
        server.reset();
    }

    void a_notice_shows_over_the_song_list_and_leaves_the_keys_to_it()
    {
        start_talk(QStringLiteral("05"));
        roomdesk *menu = shown_menu();
        put(QStringLiteral("out/w4.txt"), numbered_list(25));
        menu->hide();
        auto *list = qobject_cast<sele_a_song *>(room().open(*room().song_list_request(QStringLiteral("w"), 4, 1, 0)));
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());

        QVERIFY(server->send_note(5, QStringLiteral(u"本店将于30分钟后打烊")));
        QTRY_VERIFY(banner() && banner()->isVisible());
        NoticeBanner *b = banner();
        QCOMPARE(b->l_text->text(), QStringLiteral(u"本店将于30分钟后打烊"));
        QVERIFY(b->geometry().intersects(list->geometry()));  // over the screen that is up
        QVERIFY(b->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(b->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QCOMPARE(b->l_text->textFormat(), Qt::PlainText);  // a notice is text, never markup

        // The guests' keys still go to the song list: a digit picks a song.
        type(list, QStringLiteral("2"));
        QVERIFY(list->choosing());

        // A new notice replaces the old; the banner goes when the notice ends.
        QVERIFY(server->send_note(5, QStringLiteral(u"欢迎光临")));
        QTRY_COMPARE(b->l_text->text(), QStringLiteral(u"欢迎光临"));
        QCOMPARE(banner(), b);
        room().bar_talk().clear_notice();
        QVERIFY(!b->isVisible());
    }

    void the_bill_entry_shows_the_rooms_bill_or_says_why_not_data()
    {
        QTest::addColumn<QString>("room_text");
        QTest::addColumn<bool>("bar_answers");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an open room: the bar's lines")
            << QStringLiteral("05") << true
            << QStringLiteral(u"包房5  消费明细\n\n燕京啤酒* 2 =  24\n果盘* 1 =  30\n\n总计金额：  54");
        QTest::newRow("a closed room") << QStringLiteral("07") << true << QStringLiteral(u"包房尚未开房，没有消费记录");
        QTest::newRow("a bar that does not answer") << QStringLiteral("05") << false
                                                  << QStringLiteral(u"吧台没有回答，请稍后再试");
    }

    void the_bill_entry_shows_the_rooms_bill_or_says_why_not()
    {
        QFETCH(QString, room_text);
        QFETCH(bool, bar_answers);
        QFETCH(QString, shown);
        QTcpServer mute;  // accepts and never says a word
        quint16 port = server->port();
        if (!bar_answers) {
            QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
            port = mute.serverPort();
            room().values().room_no_text = room_text;
            room().start_bar_talk(port);
            QTRY_VERIFY(room().bar_link().connected());
        } else {
            start_talk(room_text);
        }
        auto *menu = new Jiu_dan(room(), &room().bar_link(), port);
        QPointer<Jiu_dan> guard(menu);
        menu->open_menu();
        press(menu, Qt::Key_Up);  // round to "消费清单"
        press(menu, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(menu->bill_page() != nullptr, 3000);
        BillPage *page = menu->bill_page();
        QTRY_COMPARE_WITH_TIMEOUT(page->l_lines->text(), shown, 4000);
        QCOMPARE(menu->L_MSG->text(), QStringLiteral("消费清单"));
        // The page closes with its key and gives the menu back.
        press(page, Qt::Key_Escape);
        QTRY_VERIFY(menu->bill_page() == nullptr);
        QVERIFY(guard);
    }
};

QTEST_MAIN(NoticeTest)
#include "notice_test.moc"
