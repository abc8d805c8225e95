/*
 * Drives the drink menu (Jiu_dan) and its item page (JIUSHUI) with key presses against a real
 * RoomServer listening on a free local port, whose Station handler records every call's entry
 * text. Before each test, init builds a fresh console with room text "05", opens rooms 5 and 12,
 * points the host setting at the local machine and writes a catalogue of four tables. The
 * slot_taken spy counts the connections the server accepts, which shows whether a link was reused
 * or opened again. Keys go through press_keys, which waits for any flash to end. cleanup deletes
 * the drink screens before the Watch and the spy before the server.
 */
#include "desk_fixture.h"

#include "drinks/jiu_dan.h"
#include "drinks/jiushui.h"

#include "store/database.h"
#include "store/drinklist.h"
#include "wire/barlink.h"
#include "wire/roomserver.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSet>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace desk_test;
using ktv::wire::BarLink;
using ktv::wire::RoomServer;

namespace {

/** The bar station as the room sees it: the real protocol server over a board of open rooms. */
struct Station : ktv::wire::RoomHandler
{
    bool is_serving = true;
    // Rooms whose calls the handler treats as open; a room left out gets no answer, as the test
    // with an empty set shows.
    QSet<int> open;
    // The entry text of each call that arrived, in order of arrival; tests compare it with the
    // expected "name|1|[room]..." entries.
    QStringList calls;

    bool serving() const override { return is_serving; }
    int room_count() const override { return 20; }
    bool room_open(int room) const override { return open.contains(room); }
    std::optional<QString> room_address(int) override { return QString(); }
    QString alert_sound(ktv::wire::Command) const override { return QString(); }
    // Every call that reaches the handler is taken and reported as accepted.
    bool call_arrived(const ktv::wire::Call &call) override { calls.append(call.entry); return true; }
    void show_status(const QString &) override {}
};

/** Items "<table> <n>" priced n * 10 for each table, \a counts[table] items each; ID 1 upward. */
void make_catalogue(const QMap<QString, int> &counts, const QString &password = QStringLiteral("qetrz480315"))
{
    // The old copy is removed first so that create starts from nothing. The default password is
    // the one the console opens the catalogue with when no DATABASE setting names another.
    QFile::remove(prog() + QStringLiteral("/value1.mdb"));
    QString error;
    auto db = ktv::store::Database::create(prog() + QStringLiteral("/value1.mdb"), ktv::store::Schema::Rooms,
                                           password, &error);
    QVERIFY2(db, qPrintable(error));
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        auto table = db->open_table(it.key());
        QVERIFY(table);
        // Numbers run from 1, so "wine 3" costs 30; the tests' item IDs in "(n)" follow the same
        // numbering.
        for (int n = 1; n <= it.value(); ++n) {
            table->add_new();
            table->set_field(QStringLiteral("name"), QStringLiteral("%1 %2").arg(it.key()).arg(n));
            table->set_field(QStringLiteral("price"), n * 10);
            QVERIFY2(table->update(), qPrintable(table->error()));
        }
    }
}

/** "a|b|c" as a list of texts. */
QStringList words(const char *joined)
{
    // Expected label rows are written as one "|"-joined literal and split here.
    return QString::fromUtf8(joined).split(u'|');
}

}  // namespace

class DrinksTest : public QObject
{
    Q_OBJECT

private:
    Watch *watch = nullptr;
    Station station;
    // Reset in cleanup after the spy that watches it.
    std::unique_ptr<RoomServer> server;
    // One signal per connection the server accepts; a count that stays at 1 proves a reopened menu
    // used the existing socket.
    std::unique_ptr<QSignalSpy> taken;
    // Parented to the Watch, so deleting the Watch deletes it; the pointer is only cleared in
    // cleanup.
    BarLink *link = nullptr;
    // Becomes null once a closed menu has been deleted, so tests wait for "!menu".
    QPointer<Jiu_dan> menu;

    /** A menu on the test's link, opened as the main screen opens it. */
    Jiu_dan *open_menu()
    {
        // The menu gets the test server's port; the host comes from the BOXSVR setting that init
        // writes.
        menu = new Jiu_dan(room(), link, server->port());
        menu->open_menu();
        return menu;
    }

    /** The drink screen in front: the page while it is open, else the menu. */
    QWidget *front() const
    {
        if (menu && menu->page())
            return menu->page();
        return menu;
    }

    bool flashing() const
    {
        // A selection flashes for a while (900 ms for the waiter item) before it acts, on either
        // the menu or the page.
        return menu && (menu->flashing() || (menu->page() && menu->page()->flashing()));
    }

    /** Presses the keys one by one on the screen in front, each after the last flash has ended. */
    void press_keys(const QList<Qt::Key> &keys)
    {
        for (Qt::Key key : keys) {
            // Each key waits up to 3 s for the previous flash, so a key is never pressed into a
            // running flash.
            QTRY_VERIFY_WITH_TIMEOUT(!flashing(), 3000);
            QVERIFY2(front(), "no drink screen is open");
            QTest::keyClick(front(), key);
        }
        // A final wait lets the last key's action finish before the caller checks its result.
        QTRY_VERIFY_WITH_TIMEOUT(!flashing(), 3000);
    }

    void connected_menu()
    {
        open_menu();
        QTRY_VERIFY(link->connected());
        // Exactly one accepted connection before the test goes on.
        QTRY_COMPARE(taken->size(), 1);
    }

private Q_SLOTS:
    void initTestCase() { ktv::ui::install_font_substitutions(); }

    void init()
    {
        watch = fresh_console();
        room().values().room_no_text = QStringLiteral("05");
        station = Station{};
        // Rooms 5 and 12 are the room numbers the order rows use.
        station.open = {5, 12};
        server = std::make_unique<RoomServer>(&station, 4);
        // Port 0 makes the system choose a free port, which server->port() then reports.
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
        taken = std::make_unique<QSignalSpy>(server.get(), &RoomServer::slot_taken);
        settings("BOXSVR", "REDOZAZIP", QStringLiteral("127.0.0.1"));
        link = new BarLink(watch);
        // The counts drive the paging tests. Ten wines wrap unevenly over pages of four rows, two
        // cafe items fill four rows twice, and the eight discs give two full pages.
        make_catalogue({{QStringLiteral("wine"), 10}, {QStringLiteral("disc"), 8}, {QStringLiteral("cafe"), 2},
                        {QStringLiteral("coco"), 5}});
    }

    void cleanup()
    {
        // Drink screens first: a menu may be a window of the main screen, and
        // each page is a window of its menu, so deleting them in the order of
        // the top-level list could delete a child twice.
        QList<QPointer<QWidget>> menus;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<Jiu_dan *>(w))
                menus.append(w);
        }
        for (const QPointer<QWidget> &w : menus)
            delete w.data();
        delete watch;  // the link and every screen with it
        watch = nullptr;
        link = nullptr;
        // The spy goes first because it is connected to the server that is reset next.
        taken.reset();
        server.reset();
    }

    void calls_and_orders_reach_the_bar_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QList<Qt::Key>>("keys");
        QTest::addColumn<QString>("entry");
        using K = QList<Qt::Key>;
        QTest::newRow("room 5 calls a waiter") << QStringLiteral("05") << K{Qt::Key_Return} << QStringLiteral("服务员|1|[05]AA()0");
        // Disc has 8 items. PageDown shows items 5-8, Down Down selects row 2 (item 7), and Right
        // Right raises the quantity from 1 to 3, which gives "(7)3".
        QTest::newRow("room 12 orders three of snack item 7")
            << QStringLiteral("12")
            << K{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return,  // 小碟
                 Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return}
            << QStringLiteral("小碟项|1|[12]CC(7)3");
        // Up from row 0 wraps to row 3 (wine 4), and two Lefts leave the quantity at 1, which
        // gives "(4)1".
        QTest::newRow("drinks, the quantity never below 1")
            << QStringLiteral("05") << K{Qt::Key_Down, Qt::Key_Return, Qt::Key_Up, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return}
            << QStringLiteral("酒水项|1|[05]BB(4)1");
        // Up four times goes round the menu from the top item. On the five-item page, Down selects
        // item 2 and Right makes it 2, which gives "(2)2".
        QTest::newRow("soft drinks upward through the menu")
            << QStringLiteral("05")
            << K{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Return, Qt::Key_Down, Qt::Key_Right,
                 Qt::Key_Return}
            << QStringLiteral("饮料碟项|1|[05]DD(2)2");
        // PageUp on a two-item table shows the same rows, so Down selects cafe 2, which gives
        // "(2)1".
        QTest::newRow("coffee from the last page, going round")
            << QStringLiteral("05") << K{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return, Qt::Key_PageUp, Qt::Key_Down,
                         Qt::Key_Return}
            << QStringLiteral("咖啡项|1|[05]EE(2)1");
    }

    void calls_and_orders_reach_the_bar()
    {
        QFETCH(QString, room);
        QFETCH(QList<Qt::Key>, keys);
        QFETCH(QString, entry);
        // Qualified because the local "room" hides the fixture's function.
        desk_test::room().values().room_no_text = room;
        connected_menu();
        press_keys(keys);
        QTRY_COMPARE(station.calls, QStringList{entry});
        // The success text shows once the station has taken the call.
        QTRY_COMPARE(menu->L_MSG->text(), QStringLiteral("信息发送成功！"));
    }

    void the_page_shows_four_rows_pages_and_counts()
    {
        connected_menu();
        press_keys({Qt::Key_Down, Qt::Key_Return});
        QTRY_VERIFY(menu->page());
        JIUSHUI *page = menu->page();
        QCOMPARE(page->curr_TYPE(), QStringLiteral("wine"));
        QCOMPARE(texts(page->l_name), words("wine 1|wine 2|wine 3|wine 4"));
        QCOMPARE(texts(page->l_price), words("10|20|30|40"));
        QCOMPARE(texts(page->l_num), words("1|1|1|1"));
        QVERIFY(page->l_msg->isHidden());

        struct Step
        {
            QList<Qt::Key> keys;
            QStringList names;
            QStringList quantities;
            int row;
        };
        // Traced from wine 1-4 at row 0: Down Down from row 3 wraps to 0 and then 1. PageDown
        // moves by four and wraps (9,10,1,2). PageUp from 1-4 wraps back to 7-10.
        const Step steps[] = {
            {{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, words("wine 1|wine 2|wine 3|wine 4"), words("4|1|1|1"), 0},
            {{Qt::Key_Left}, words("wine 1|wine 2|wine 3|wine 4"), words("3|1|1|1"), 0},
            {{Qt::Key_Up}, words("wine 1|wine 2|wine 3|wine 4"), words("3|1|1|1"), 3},
            {{Qt::Key_Down, Qt::Key_Down}, words("wine 1|wine 2|wine 3|wine 4"), words("3|1|1|1"), 1},
            // Paging loads four rows with quantities 1 and keeps the highlight.
            {{Qt::Key_PageDown}, words("wine 5|wine 6|wine 7|wine 8"), words("1|1|1|1"), 1},
            {{Qt::Key_PageDown}, words("wine 9|wine 10|wine 1|wine 2"), words("1|1|1|1"), 1},
            {{Qt::Key_PageUp}, words("wine 5|wine 6|wine 7|wine 8"), words("1|1|1|1"), 1},
            {{Qt::Key_PageUp, Qt::Key_PageUp}, words("wine 7|wine 8|wine 9|wine 10"), words("1|1|1|1"), 1},
            {{Qt::Key_PageDown}, words("wine 1|wine 2|wine 3|wine 4"), words("1|1|1|1"), 1},
        };
        for (const Step &s : steps) {
            press_keys(s.keys);
            QCOMPARE(texts(page->l_name), s.names);
            QCOMPARE(texts(page->l_num), s.quantities);
            QCOMPARE(page->list().row_index(), s.row);
            for (int r = 0; r < 4; ++r) {
                // The selected row is red and every other row is blue, both for names and for
                // quantities.
                const QString want = r == s.row ? QStringLiteral("#FF0000") : QStringLiteral("#0000FF");
                QVERIFY2(page->l_name[r]->styleSheet().contains(want), qPrintable(page->l_name[r]->styleSheet()));
                QVERIFY(page->l_num[r]->styleSheet().contains(want));
            }
        }
        // Many presses keep counting: no upper limit.
        for (int i = 0; i < 120; ++i)
            QTest::keyClick(page, Qt::Key_Right);
        // Row 1 starts at 1, so 120 presses give 121.
        QCOMPARE(page->l_num[1]->text(), QStringLiteral("121"));
        // Back to the menu with the close keys.
        press_keys({Qt::Key_Escape});
        // Escape closes only the page; the menu stays.
        QTRY_VERIFY(!menu->page());
        QVERIFY(menu->isVisible());
    }

    void a_two_item_table_is_shown_twice()
    {
        connected_menu();
        press_keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        QTRY_VERIFY(menu->page());
        // Opening a category puts its name in the menu's message line.
        QCOMPARE(menu->L_MSG->text(), QStringLiteral("咖啡"));
        const QStringList twice = words("cafe 1|cafe 2|cafe 1|cafe 2");
        QCOMPARE(texts(menu->page()->l_name), twice);
        for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
            press_keys({key});
            QCOMPARE(texts(menu->page()->l_name), twice);
        }
        // Rows 0 and 2 are the same item: both order item 1.
        press_keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        QTRY_COMPARE(station.calls, QStringList{QStringLiteral("咖啡项|1|[05]EE(1)1")});
    }

    void reopening_while_connected_makes_no_new_connection()
    {
        connected_menu();
        const quint16 local_port = link->socket()->localPort();
        // All three keys close the menu, and each reopening starts with item 0 highlighted yellow.
        for (Qt::Key close_key : {Qt::Key_Escape, Qt::Key_F3, Qt::Key_Home}) {
            press_keys({close_key});
            QTRY_VERIFY(!menu);
            open_menu();
            QCOMPARE(menu->now_Server(), 0);
            QVERIFY(menu->items[0]->styleSheet().contains(QStringLiteral("#FFFF00")));
            QVERIFY(link->connected());
        }
        QTest::qWait(100);
        // After a short wait the count is still 1 and the local port is unchanged: the same
        // connection is used.
        QCOMPARE(taken->size(), 1);
        QCOMPARE(link->socket()->localPort(), local_port);
        press_keys({Qt::Key_Return});
        QTRY_COMPARE(station.calls.size(), 1);
    }

    void the_bar_stopping_closes_both_screens_after_half_a_second()
    {
        connected_menu();
        press_keys({Qt::Key_Down, Qt::Key_Return});
        QTRY_VERIFY(menu->page());
        QPointer<JIUSHUI> page = menu->page();
        QElapsedTimer clock;
        clock.start();
        server->stop_all();
        QTRY_COMPARE(menu->L_MSG->text(), QStringLiteral("吧台不在服务中"));
        QCOMPARE(link->state(), BarLink::Closed);
        // The screens are only checked as still open when the check runs early enough, since a
        // slow run could reach it after the close.
        if (clock.elapsed() < 300) {
            QVERIFY(page && page->isVisible());
            QVERIFY(menu->isVisible());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!menu && !page, 3000);
        // Both screens close no sooner than about half a second after the bar stopped.
        QVERIFY(clock.elapsed() >= 450);

        // The next opening connects again.
        open_menu();
        QTRY_VERIFY(link->connected());
        // A new menu after the close makes a second connection.
        QTRY_COMPARE(taken->size(), 2);
    }

    void replies_show_while_flashing_and_under_the_page()
    {
        // A plain TCP server plays the bar by hand, so the test chooses each reply byte by byte.
        QTcpServer bare;
        QVERIFY(bare.listen(QHostAddress::LocalHost, 0));
        QVERIFY(link->open(QStringLiteral("127.0.0.1"), bare.serverPort()));
        QTRY_VERIFY(bare.hasPendingConnections());
        std::unique_ptr<QTcpSocket> peer(bare.nextPendingConnection());
        QTRY_VERIFY(link->connected());
        open_menu();

        QTest::keyClick(menu, Qt::Key_Return);  // the waiter item flashes for 900 ms
        QVERIFY(menu->flashing());
        peer->write("_WAIT");
        peer->flush();
        // A reply shows while the item is still flashing.
        QTRY_COMPARE(menu->L_MSG->text(), QStringLiteral("服务员马上为您服务!"));
        QVERIFY(menu->flashing());
        QTRY_VERIFY(!menu->flashing());
        QByteArray sent;
        // Reads accumulate because one readAll may return only part of the request.
        QTRY_VERIFY((sent += peer->readAll()) == "WAITE[05]AA()0");

        press_keys({Qt::Key_Down, Qt::Key_Return});
        QTRY_VERIFY(menu->page());
        peer->write("ENTER_WINE");  // two replies at once: the answer changes nothing
        peer->flush();
        QTRY_COMPARE(menu->L_MSG->text(), QStringLiteral("信息发送成功！"));
        // A reply split over two writes shows nothing after its first half ("EN") and shows the
        // success text once "TER" completes it.
        peer->write("EN");
        peer->flush();
        menu->L_MSG->clear();
        QTest::qWait(50);
        QCOMPARE(menu->L_MSG->text(), QString());
        peer->write("TER");
        peer->flush();
        QTRY_COMPARE(menu->L_MSG->text(), QStringLiteral("信息发送成功！"));
        // The lower-case form is not taken as a reply.
        peer->write("enter");
        peer->flush();
        menu->L_MSG->clear();
        QTest::qWait(50);
        QCOMPARE(menu->L_MSG->text(), QString());
        QVERIFY(menu->page());
    }

    void failures_leave_the_console_usable_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("catalogue");  // "ok", "missing", "empty", "password"
        QTest::addColumn<QList<Qt::Key>>("keys");
        QTest::addColumn<bool>("menu_open");
        QTest::addColumn<bool>("link_up");
        QTest::addColumn<QString>("message");
        using K = QList<Qt::Key>;
        QTest::newRow("empty host") << QString() << QStringLiteral("ok") << K{} << true << false << QStringLiteral("未连上吧台服务器");
        QTest::newRow("empty host, confirm")
            << QString() << QStringLiteral("ok") << K{Qt::Key_Return} << true << false << QStringLiteral("没接通吧台服务");
        // The bill entry sits above the waiter item (Up wraps to it); it only shows a text and
        // opens no page.
        QTest::newRow("bill entry") << QStringLiteral("127.0.0.1") << QStringLiteral("ok") << K{Qt::Key_Up, Qt::Key_Return} << true << true
                                    << QStringLiteral("消费清单");
        QTest::newRow("missing catalogue copy")
            << QStringLiteral("127.0.0.1") << QStringLiteral("missing") << K{Qt::Key_Down, Qt::Key_Return} << false << false << QString();
        // Only the disc table exists, so the wine category that Down Return opens has no table.
        QTest::newRow("empty category")
            << QStringLiteral("127.0.0.1") << QStringLiteral("empty") << K{Qt::Key_Down, Qt::Key_Return} << false << false << QString();
        QTest::newRow("catalogue of another password")
            << QStringLiteral("127.0.0.1") << QStringLiteral("password") << K{Qt::Key_Down, Qt::Key_Return} << false << false << QString();
    }

    void failures_leave_the_console_usable()
    {
        QFETCH(QString, host);
        QFETCH(QString, catalogue);
        QFETCH(QList<Qt::Key>, keys);
        QFETCH(bool, menu_open);
        QFETCH(bool, link_up);
        QFETCH(QString, message);
        settings("BOXSVR", "REDOZAZIP", host);
        // "ok" keeps the catalogue that init wrote.
        if (catalogue == u"missing")
            QVERIFY(QFile::remove(prog() + QStringLiteral("/value1.mdb")));
        else if (catalogue == u"empty")
            make_catalogue({{QStringLiteral("disc"), 3}});
        else if (catalogue == u"password")
            make_catalogue({{QStringLiteral("wine"), 3}}, QStringLiteral("another"));
        open_menu();
        // With an empty host there is no connection to wait for.
        if (!host.isEmpty())
            QTRY_VERIFY(link->connected());
        press_keys(keys);
        if (menu_open) {
            QVERIFY(menu);
            QCOMPARE(menu->L_MSG->text(), message);
            QVERIFY(!menu->page());
        } else {
            // A catalogue failure closes the menu, and the link goes down with it.
            QTRY_VERIFY(!menu);
        }
        QCOMPARE(link->connected(), link_up);
        // No failure case sends anything to the bar.
        QVERIFY(station.calls.isEmpty());
    }

    void the_catalogue_password_is_a_setting()
    {
        make_catalogue({{QStringLiteral("wine"), 3}}, QStringLiteral("venue-own"));
        settings("DATABASE", "VALUE1_PWD", QStringLiteral("venue-own"));
        connected_menu();
        press_keys({Qt::Key_Down, Qt::Key_Return});
        QTRY_VERIFY(menu->page());
        // Three wines fill four rows as 1,2,3,1, so row 3 shows wine 1.
        QCOMPARE(menu->page()->l_name[3]->text(), QStringLiteral("wine 1"));
    }

    void an_order_with_the_bar_gone_shows_on_the_page()
    {
        connected_menu();
        press_keys({Qt::Key_Down, Qt::Key_Return});
        QTRY_VERIFY(menu->page());
        JIUSHUI *page = menu->page();
        // With the link closed before the order, the page shows the error itself, and paging hides
        // it again.
        link->close();
        press_keys({Qt::Key_Return});
        QVERIFY(page->l_msg->isVisible());
        QCOMPARE(page->l_msg->text(), QStringLiteral("吧台不在服务中"));
        press_keys({Qt::Key_PageDown});
        QVERIFY(page->l_msg->isHidden());
        QVERIFY(station.calls.isEmpty());
    }

    void an_order_from_a_room_that_is_not_open_gets_no_answer()
    {
        station.open.clear();
        connected_menu();
        menu->L_MSG->setText(QStringLiteral("before"));
        press_keys({Qt::Key_Down, Qt::Key_Return, Qt::Key_Return});
        // The wait gives any answer time to arrive; the message line keeps "before" and the link
        // stays up.
        QTest::qWait(200);
        QCOMPARE(menu->L_MSG->text(), QStringLiteral("before"));
        QVERIFY(station.calls.isEmpty());
        QVERIFY(link->connected());
    }

    void both_screens_sit_on_the_consoles_display()
    {
        room().values().screen_left = 1024;  // the console on the second display
        connected_menu();
        // Positions are offset by screen_left. The page spans x 159 to 392 and the menu starts at
        // 400, so they do not overlap.
        QCOMPARE(menu->geometry(), QRect(1024 + 400, 70, 188, 324));
        press_keys({Qt::Key_Down, Qt::Key_Return});
        QTRY_VERIFY(menu->page());
        QCOMPARE(menu->page()->geometry(), QRect(1024 + 159, 70, 233, 339));
        QVERIFY(!menu->page()->geometry().intersects(menu->geometry()));
    }

    void the_main_screens_drink_key_opens_the_menu_and_waits()
    {
        // With the seam cleared, the main screen opens the real menu through the room.
        room().seams().open_drink_menu = nullptr;  // the real menu, through the room
        auto *main = shown_menu();
        // The console's own link goes to the test station through the settings' host; the port is the test's.
        BarLink *own = (&room().bar_link());
        own->open(QStringLiteral("127.0.0.1"), server->port());
        QTRY_VERIFY(own->connected());
        bool seen = false;
        QPointer<Jiu_dan> opened;
        // F3 blocks until the modal menu closes, so the checks and the keys run from a timer
        // inside that wait.
        QTimer::singleShot(100, this, [&] {
            auto *shown = room().screens().find<Jiu_dan>();
            opened = shown;
            seen = shown && shown->isVisible() && shown->windowModality() == Qt::ApplicationModal;
            QRect place = shown ? shown->geometry() : QRect();
            seen = seen && place.topLeft() == QPoint(Jiu_dan::left_px, Jiu_dan::top_px);
            if (shown) {
                // Escape comes 1.5 s later, after the waiter item's 900 ms flash, so the call has
                // been sent by then.
                QTest::keyClick(shown, Qt::Key_Return);
                QTimer::singleShot(1500, shown, [shown] { QTest::keyClick(shown, Qt::Key_Escape); });
            }
        });
        QTest::keyClick(main, Qt::Key_F3);  // returns when the menu has closed
        QVERIFY(seen);
        QVERIFY(!room().screens().find<Jiu_dan>());
        QVERIFY(opened && opened->parentWidget() == main);  // kept above the main screen
        // The closed menu is deleted later, not at once.
        QTRY_VERIFY(!opened);
        QCOMPARE(station.calls, QStringList{QStringLiteral("服务员|1|[05]AA()0")});
        own->close();  // the room keeps its link; the next test starts without a connection
    }
};

QTEST_MAIN(DrinksTest)
#include "drinks_test.moc"
