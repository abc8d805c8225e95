/*
 * Tests the queue screen now_array, which reads the request queue file out/qv_array.qv, shows it
 * ten entries a page and writes it back when it closes. Each test starts from a fresh console and
 * a shown main menu. It writes the queue file with put, opens the screen and waits for its page,
 * then drives it with key presses and reads the file back with get. The helpers build records of
 * the form "G:\songs\<i>.dat",<second>,"Title <i>", so expected file contents can be put together
 * line by line. Besides keys, the tests feed played reports through PlayerLink and new requests
 * through the room, and check how these mix with the entries the screen rewrites.
 */
#include "desk_fixture.h"

#include "main_menu/roomdesk.h"
#include "room/playerlink.h"
#include "queue/now_array.h"
#include "room/request_queue.h"
#include "main_menu/msg.h"
#include "shutdown/shut_cpu.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

using namespace desk_test;

namespace {

// One queue record for song i, with the second field "5" unless given. song(i) is the matching
// ListRecord, so a request for song(i) appends exactly queue_line(i) to the file.
QByteArray queue_line(int i, const QString &second = QStringLiteral("\"5\""))
{
    return g(QStringLiteral("\"G:\\songs\\%1.dat\",%2,\"Title %1\"\r\n").arg(i).arg(second));
}

/** The song whose request record is queue_line(i). */
ktv::listfile::ListRecord song(int i)
{
    return {QByteArray::number(i), "G:\\songs\\" + QByteArray::number(i) + ".dat", "Title " + QByteArray::number(i), "5"};
}

// Records 0 to n-1 in order; for example, queue_of(3) is the lines for songs 0, 1 and 2.
QByteArray queue_of(int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += queue_line(i);
    return out;
}

}  // namespace

class QueueTest : public QObject
{
    Q_OBJECT

private:
    // Collects the commands sent to the player. It is made anew in init and deleted in cleanup, so
    // one test's commands never reach the next.
    Watch *watch = nullptr;
    roomdesk *menu = nullptr;

    // The file is written first because the screen reads it while opening. Returns null when the
    // page does not show within the wait.
    now_array *open_queue(const QByteArray &content)
    {
        put(QStringLiteral("out/qv_array.qv"), content);
        return shown_queue();
    }

    /** The queue screen opened, once its page shows (after the opening's wait). */
    now_array *shown_queue()
    {
        // open_screen can return before the page is filled, so the test waits up to 3000 ms for
        // shown() before touching any row.
        now_array *q = now_array::open_screen(room());
        if (!QTest::qWaitFor([q] { return q->shown(); }, 3000))
            return nullptr;
        return q;
    }

private Q_SLOTS:
    void initTestCase() { ktv::ui::install_font_substitutions(); }

    void init()
    {
        watch = fresh_console();
        menu = shown_menu();
    }

    void cleanup()
    {
        delete watch;
        watch = nullptr;
    }

    void shows_the_queue_ten_a_page_at_the_top_right()
    {
        now_array *q = open_queue(queue_of(25));
        QCOMPARE(q->n(), 25);
        // The screen is 225 pixels wide and placed flush with the right edge and the top; for a
        // display 1920 wide it sits at x 1695.
        QCOMPARE(q->size(), QSize(225, 325));
        const int display_w = QGuiApplication::primaryScreen()->geometry().width();
        QCOMPARE(q->pos(), QPoint(display_w - 225, 0));
        QCOMPARE(q->sname[3]->geometry(), QRect(6, 99, 257, 31));
        QCOMPARE(texts(q->sname).first(), QStringLiteral("Title 0"));
        // 25 songs at ten a page need pages 0, 1 and 2, so the scroll bar's maximum is 2; the
        // first row starts selected.
        QCOMPARE(q->VS1->maximum(), 2);
        QVERIFY(q->sname[0]->property("selected").toBool());
        QVERIFY(menu->isVisible());  // the menu stays beside it
    }

    // Each row lists the page seen after every press. PageDown on the last page wraps to page 0,
    // while PageUp on page 0 stays there. With 20 songs page 2 still exists but holds no song.
    void paging_wraps_forward_and_stops_at_the_first_page_data()
    {
        QTest::addColumn<int>("songs");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("last_first_row");
        // PageDown three times, then PageUp twice.
        QTest::newRow("25 songs") << 25 << QList<int>{1, 2, 0, 0, 0} << QStringLiteral("Title 0");
        QTest::newRow("20 songs: an empty third page") << 20 << QList<int>{1, 2, 0, 0, 0} << QStringLiteral("Title 0");
    }
    void paging_wraps_forward_and_stops_at_the_first_page()
    {
        QFETCH(int, songs);
        QFETCH(QList<int>, pages);
        now_array *q = open_queue(queue_of(songs));
        QList<int> seen;
        for (int i = 0; i < 3; ++i) {
            press(q, Qt::Key_PageDown);
            seen.append(q->pagex());
            // Only page 2 differs between the rows: it starts at Title 20 for 25 songs and is
            // blank for 20.
            if (q->pagex() == 2)
                QCOMPARE(texts(q->sname).first(), songs == 25 ? QStringLiteral("Title 20") : QString());
        }
        for (int i = 0; i < 2; ++i) {
            press(q, Qt::Key_PageUp);
            seen.append(q->pagex());
        }
        QCOMPARE(seen, pages);
        // Back on page 0, the scroll bar is at 0 as well.
        QCOMPARE(q->VS1->value(), 0);
        QTEST(texts(q->sname).first(), "last_first_row");
    }

    void move_to_top_shifts_the_songs_above_down()
    {
        now_array *q = open_queue(queue_of(25));
        press(q, Qt::Key_Insert);  // ChaB on the first entry: nothing
        QCOMPARE(q->entries().first().title, QByteArray("Title 0"));
        // PageDown shows entries 10 to 19; the three Downs then select row 3, which holds entry
        // 13.
        press(q, Qt::Key_PageDown);
        for (int i = 0; i < 3; ++i)
            press(q, Qt::Key_Down);
        // Insert moves entry 13 to the top and shifts entries 0 to 12 down by one. Index 13 then
        // holds Title 12, while index 14 keeps Title 14.
        press(q, Qt::Key_Insert);
        QCOMPARE(q->entries().at(0).title, QByteArray("Title 13"));
        QCOMPARE(q->entries().at(1).title, QByteArray("Title 0"));
        QCOMPARE(q->entries().at(13).title, QByteArray("Title 12"));
        QCOMPARE(q->entries().at(14).title, QByteArray("Title 14"));
        // The selection stays on row 3 of page 1, which now shows the shifted Title 12.
        QCOMPARE(q->selected_row(), 3);
        QCOMPARE(texts(q->sname).at(3), QStringLiteral("Title 12"));
        // Escape closes the screen and writes the new order to the file.
        press(q, Qt::Key_Escape);
        QVERIFY(get(QStringLiteral("out/qv_array.qv")).startsWith(queue_line(13) + queue_line(0)));
    }

    void strike_flips_and_struck_songs_leave_the_file_on_close()
    {
        now_array *q = open_queue(queue_of(3));
        const QImage plain = q->sname[0]->grab().toImage();
        // Delete toggles the strike of the selected entry: struck is -1 when struck and 0 when
        // not, as the second Delete shows.
        press(q, Qt::Key_Delete);
        QVERIFY(q->sname[0]->property("struck").toBool());
        QVERIFY(q->sname[0]->grab().toImage() != plain);  // the line is drawn
        press(q, Qt::Key_Delete);
        QVERIFY(!q->sname[0]->property("struck").toBool());
        QCOMPARE(q->entries().at(0).struck, 0);
        // Row 1 is struck here and stays struck up to the close.
        press(q, Qt::Key_Down);
        press(q, Qt::Key_Delete);
        QCOMPARE(q->entries().at(1).struck, -1);
        // Rows without a song cannot be struck.
        for (int i = 0; i < 5; ++i)
            press(q, Qt::Key_Down);
        press(q, Qt::Key_Delete);
        press(q, Qt::Key_F2);  // GeD closes the screen
        QCOMPARE(room().screens().find<now_array>(), nullptr);
        // Closing drops the struck entry 1, so only songs 0 and 2 remain; the Delete on an empty
        // row changed nothing.
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), queue_line(0) + queue_line(2));
        QVERIFY(menu->isVisible());
    }

    void fields_are_written_back_as_they_were_read()
    {
        // The first record has an unquoted second field; the second record has no quotes at all
        // and spaces around its commas.
        const QByteArray content = g(QStringLiteral("\"G:\\a.dat\",3,\"甲\"\r\nG:\\b.dat , \"7\" ,乙\r\n"));
        now_array *q = open_queue(content);
        QCOMPARE(q->n(), 2);
        // Home leaves the screen, which rewrites the file. The unquoted 3 stays unquoted, while
        // the second record's fields come back trimmed and quoted.
        press(q, Qt::Key_Home);
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")),
                 g(QStringLiteral("\"G:\\a.dat\",3,\"甲\"\r\n\"G:\\b.dat\",\"7\",\"乙\"\r\n")));
    }

    void a_played_report_strikes_the_first_of_two_equal_entries()
    {
        // Song 1 is queued twice, at index 0 and index 2.
        now_array *q = open_queue(queue_line(1) + queue_line(2) + queue_line(1));
        PlayerLink *reply = &room().player();
        // A reply starting with ! reports the named file as played; only the first of the two
        // equal entries, index 0, is struck.
        reply->handle_reply("!G:\\songs\\1.dat");
        QCOMPARE(q->entries().at(0).struck, -1);
        QCOMPARE(q->entries().at(2).struck, 0);
        QVERIFY(q->sname[0]->property("struck").toBool());
        // A name that matches no entry strikes nothing.
        reply->handle_reply("!G:\\songs\\none.dat");
        reply->handle_reply("!g:\\songs\\2.dat");  // file names are compared exactly
        QCOMPARE(q->entries().at(1).struck, 0);
        press(q, Qt::Key_Escape);
        // Index 0 is dropped on close, leaving song 2 and the second song 1.
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), queue_line(2) + queue_line(1));

        // With the queue screen closed a report changes nothing.
        reply->handle_reply("!G:\\songs\\2.dat");
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), queue_line(2) + queue_line(1));
    }

    void a_report_over_the_players_reply_channel_strikes_the_song()
    {
        now_array *q = open_queue(queue_line(1) + queue_line(2));
        // A link server under the name DAR_ARE and topic returncommand, to which the room's player
        // link connects for replies.
        ktv::platform::LinkServer player(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"));
        QVERIFY(player.listen());
        QVERIFY(room().player().link_replies());
        // Items are set only after the link has linked to txtReturn.
        QTRY_COMPARE(player.linked_clients("txtReturn"), 1);
        QSignalSpy replies(&room().player(), &PlayerLink::reply);
        QSignalSpy played(&room().player(), &PlayerLink::played);
        // Both values arrive as replies, so replies counts 2. Only the value starting with ! is a
        // played report, and it is passed on without the !.
        QVERIFY(player.set_item("txtReturn", "allPlayed"));
        QVERIFY(player.set_item("txtReturn", "!G:\\songs\\2.dat"));
        QTRY_COMPARE(q->entries().at(1).struck, -1);
        QCOMPARE(q->entries().at(0).struck, 0);
        QCOMPARE(replies.count(), 2);
        QCOMPARE(played.count(), 1);
        QCOMPARE(played.first().first().toByteArray(), QByteArray("G:\\songs\\2.dat"));
    }

    void a_missing_queue_reads_empty_and_closing_writes_an_empty_file()
    {
        // No queue file was written, so the screen opens with no entries, and Delete, Insert and
        // PageDown have nothing to act on.
        now_array *q = shown_queue();
        QCOMPARE(q->n(), 0);
        press(q, Qt::Key_Delete);
        press(q, Qt::Key_Insert);
        press(q, Qt::Key_PageDown);
        QCOMPARE(q->pagex(), 0);
        press(q, Qt::Key_Escape);
        // Closing still creates the file, empty.
        QVERIFY(QFileInfo::exists(prog() + QStringLiteral("/out/qv_array.qv")));
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), QByteArray());
    }

    void a_queue_longer_than_the_screen_can_page_loses_nothing()
    {
        // Three records more than the screen holds. The extra ones are not shown, yet the close
        // writes the whole content back unchanged.
        const QByteArray content = queue_of(now_array::max_entries + 3);
        now_array *q = open_queue(content);
        QCOMPARE(q->n(), now_array::max_entries);
        press(q, Qt::Key_Escape);
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), content);
    }

    void a_request_made_while_the_screen_is_open_survives_the_rewrite()
    {
        // Entry 0 is struck, then song 7 is requested through the room while the screen is open.
        // The close drops song 0 and keeps the new request after the shown entries.
        now_array *q = open_queue(queue_of(3));
        press(q, Qt::Key_Delete);
        QVERIFY(room().request_song(song(7)));
        press(q, Qt::Key_Escape);
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), queue_line(1) + queue_line(2) + queue_line(7));
    }

    void player_keys_on_the_queue_screen()
    {
        now_array *q = open_queue(queue_of(1));
        // O sends chc and ] sends ds; the screen stays open throughout.
        press(q, Qt::Key_O);
        press(q, Qt::Key_BracketRight, Qt::ShiftModifier);  // DaS with Shift: no word
        press(q, Qt::Key_BracketRight);
        QTRY_COMPARE(watch->commands, QStringList({QStringLiteral("chc"), QStringLiteral("ds")}));
        QVERIFY(q->isVisible());
    }

    void the_queue_key_pressed_twice_at_once_closes_the_screen_it_opened()
    {
        // The second press comes while the first opening still waits to show its page.
        put(QStringLiteral("out/qv_array.qv"), queue_of(3));
        // QPointer turns null when the screen object is deleted, which shows that the closed
        // screen did not linger.
        QPointer<now_array> first;
        bool pressed_again = false;
        // Fires 50 ms into the opening, while the page is still pending, and presses F2 on the
        // screen it finds.
        QTimer::singleShot(50, this, [&] {
            first = room().screens().find<now_array>();
            if (first) {
                pressed_again = true;
                QTest::keyClick(first, Qt::Key_F2);  // GeD again: the screen closes
            }
        });
        press(menu, Qt::Key_F2);  // GeD: the queue screen opens
        QTRY_VERIFY(pressed_again);
        QTRY_VERIFY(first.isNull());  // gone, and nothing of it ran on
        QCOMPARE(room().screens().find<now_array>(), nullptr);
        // Closing before the page showed leaves the file exactly as it was written.
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), queue_of(3));
        QVERIFY(menu->isVisible());
        // A later opening waits past the moment the closed screen's page was due.
        now_array *again = shown_queue();
        QVERIFY(again);
        QCOMPARE(again->n(), 3);
        QCOMPARE(again->sname[2]->text(), QStringLiteral("Title 2"));
    }

    void an_opened_queue_screen_is_only_brought_to_the_front()
    {
        now_array *q = open_queue(queue_of(2));
        // The file now holds five songs, but open_screen returns the open screen as it is, with
        // its two entries, so opening again does not reread the file.
        put(QStringLiteral("out/qv_array.qv"), queue_of(5));
        QCOMPARE(now_array::open_screen(room()), q);
        QCOMPARE(q->n(), 2);
    }

    void deleting_the_queue_then_requesting_gives_one_record()
    {
        // Four queued songs, which the shutdown box deletes.
        put(QStringLiteral("out/qv_array.qv"), queue_of(4));
        // The shutdown box deletes the queue when the guest agrees.
        shut_CPU box(room());
        box.show();
        // The default password followed by Return brings up the question; the second Return
        // answers yes.
        type(&box, QStringLiteral("830947"));
        press(&box, Qt::Key_Return);
        QVERIFY(box.question_shown());
        press(&box, Qt::Key_Return);
        QVERIFY(!QFileInfo::exists(queue_file_path()));
        // After the deletion, a request creates a new file holding only song 9.
        QVERIFY(room().request_song(song(9)));
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), queue_line(9));
        // PAUSE follows the accepted password and newin follows the request.
        QTRY_COMPARE(watch->commands, (QStringList{QStringLiteral("PAUSE"), QStringLiteral("newin")}));
    }

    void the_lookup_hands_the_song_over_as_a_value()
    {
        // A list with codes 10001 and 20158; the second one is on channel 2.
        put(QStringLiteral("out/num_of_song.txt"), list_line(10001, QStringLiteral("甲")) + list_line(20158, QStringLiteral("乙"), QStringLiteral("2")));
        // look_up_request returns the found record by value, or no value for a code that is not in
        // the list, as 30000 shows.
        const std::optional<ktv::listfile::ListRecord> found = look_up_request(prog() + QStringLiteral("/out/num_of_song.txt"), 20158);
        QVERIFY(found);
        QCOMPARE(found->title, g(QStringLiteral("乙")));
        QCOMPARE(found->channel, QByteArray("2"));
        // Outside programs still find the lookup's result; the console no longer reads it back.
        QCOMPARE(get(QStringLiteral("dat_file.txt")), g(QStringLiteral("\"G:\\songs\\20158.dat\",\"2\",\"乙\"\r\n")));
        // Overwriting dat_file.txt after the lookup does not change what request_song queues,
        // since it is given the returned record.
        put(QStringLiteral("dat_file.txt"), "\"other\",\"9\",\"x\"\r\n");
        QVERIFY(room().request_song(*found));
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), g(QStringLiteral("\"G:\\songs\\20158.dat\",\"2\",\"乙\"\r\n")));
        QVERIFY(!look_up_request(prog() + QStringLiteral("/out/num_of_song.txt"), 30000));
    }

    void a_request_without_a_lookup_result_changes_nothing()
    {
        // No list, or a code the list does not hold: no song to queue, and dat_file.txt stays as it was.
        put(QStringLiteral("dat_file.txt"), "\"only\",\"two\"\r\n");
        // With no list file yet, the lookup finds nothing.
        QVERIFY(!look_up_request(prog() + QStringLiteral("/out/num_of_song.txt"), 10001));
        put(QStringLiteral("out/num_of_song.txt"), list_line(10001, QStringLiteral("甲")));
        QVERIFY(!look_up_request(prog() + QStringLiteral("/out/num_of_song.txt"), 10002));
        QCOMPARE(get(QStringLiteral("dat_file.txt")), QByteArray("\"only\",\"two\"\r\n"));
        QVERIFY(!QFileInfo::exists(queue_file_path()));

        // A song the queue file cannot take: nothing is shown or sent either.
        QDir(prog() + QStringLiteral("/out")).removeRecursively();
        // The out folder is a plain file: the queue file cannot be made.
        put(QStringLiteral("out"), "not a folder");
        // request_song returns false and opens no msg screen; even after pending events run, no
        // newin was sent.
        QVERIFY(!room().request_song(song(1)));
        QVERIFY(!QFileInfo(queue_file_path()).isFile());
        QCOMPARE(room().screens().find<msg>(), nullptr);
        QCoreApplication::processEvents();
        QVERIFY(!watch->commands.contains(QStringLiteral("newin")));
    }
};

QTEST_MAIN(QueueTest)
#include "queue_test.moc"
