/*
 * Drives the song list screen sele_a_song through the room fixture. Each test writes a list file
 * under out/, asks room().song_list_request for a request, opens it, presses keys, then checks
 * several results: the labels, the queued-song file out/qv_array.qv, the Watch's commands and
 * messages, and the disp_py strip. init gives every test a fresh console and a shown menu, and
 * cleanup deletes the Watch. The test values show numbered_list titles rows Song 0, Song 1, and so
 * on, with codes counting up from 10001, so Song 13 has code 10014. Pages hold ten rows, and both
 * paging and the initials strip wrap around.
 */
#include "desk_fixture.h"

#include "main_menu/msg.h"
#include "main_menu/roomdesk.h"
#include "queue/now_array.h"
#include "singer/sele_star.h"
#include "song_list/disp_py.h"
#include "song_list/sele_a_song.h"

#include "text/gbk.h"
#include "text/initials.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

using namespace desk_test;

namespace {

// Counts the visible labels in l_dh. On a last page holding five songs the paging test expects 5
// here, and on a three-song list it expects 3.
int digits_shown(sele_a_song *s)
{
    // Counts only labels that are visible, so hidden ones on a short page are not added.
    int n = 0;
    for (QLabel *l : s->l_dh)
        n += l->isVisible() ? 1 : 0;
    return n;
}

/** 12 titles starting with 啊 (A), 10 with 擦 (C), 8 with 哈 (H), in that order. */
QByteArray grouped_list()
{
    // Codes run on from 30001, so the A titles take 30001..30012, the C titles 30013..30022 and
    // the H titles 30023..30030. The first C title is at index 12 and the first H title at index
    // 22.
    QByteArray out;
    int code = 30001;
    for (int i = 0; i < 12; ++i)
        out += list_line(code++, QStringLiteral("啊%1").arg(i));
    for (int i = 0; i < 10; ++i)
        out += list_line(code++, QStringLiteral("擦%1").arg(i));
    for (int i = 0; i < 8; ++i)
        out += list_line(code++, QStringLiteral("哈%1").arg(i));
    return out;
}

/** Song list screens that exist but are not loaded (built ahead, or closed and not yet deleted). */
QList<sele_a_song *> find_unloaded_lists()
{
    // Every top-level sele_a_song except the one the screen registry reports as loaded, so the
    // open list is never counted.
    QList<sele_a_song *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<sele_a_song *>(w); s && room().screens().find<sele_a_song>() != s)
            found.append(s);
    return found;
}

}  // namespace

// Each slot runs against the shared room(). Lists are opened through open_list, or directly
// through song_list_request and room().open where the request itself is under test.
class SongListTest : public QObject
{
    Q_OBJECT

private:
    Watch *watch = nullptr;
    roomdesk *menu = nullptr;

    // Writes the list file out/<prefix><n>.txt before building the request, because the request is
    // built from that file. Returns null when no request comes back or when its from_star differs
    // from what the caller expects, so a wrong list kind fails the test's QVERIFY and the test
    // does not go on with it. The menu is hidden before the list screen opens.
    sele_a_song *open_list(const QString &prefix, int n, int kind, bool from_star, const QByteArray &content)
    {
        put(QStringLiteral("out/%1%2.txt").arg(prefix).arg(n), content);
        const std::optional<SongListRequest> request = room().song_list_request(prefix, n, kind, 0);
        if (!request || request->from_star() != from_star)
            return nullptr;
        menu->hide();
        return qobject_cast<sele_a_song *>(room().open(*request));
    }

private Q_SLOTS:
    // Font substitutions are installed once for the whole run, so label geometry such as the row
    // rectangle checked below comes out the same on every machine.
    void initTestCase() { ktv::ui::install_font_substitutions(); }

    void init()
    {
        // A fresh console and a newly shown menu for each test, so queue files, commands and
        // screens from one test cannot leak into the next.
        watch = fresh_console();
        menu = shown_menu();
    }

    void cleanup()
    {
        // The Watch is deleted after each test and the pointer reset, so init can make a new one.
        delete watch;
        watch = nullptr;
    }

    void pages_of_ten_wrap_both_ways()
    {
        // 25 songs in pages of ten give pages of 10, 10 and 5 rows, so 3 pages in all.
        sele_a_song *s = open_list(QStringLiteral("w"), 4, 1, false, numbered_list(25));
        QVERIFY(s);
        QCOMPARE(s->page_count(), 3);
        QCOMPARE(s->l_status->text(), QStringLiteral("共3页 第1页"));
        // The status label sits at y 400, centred across the screen's width.
        QCOMPARE(s->l_status->y(), 400);
        QCOMPARE(s->l_status->x(), (s->width() - s->l_status->width()) / 2);
        // Lists of this kind open just below the disp_py strip, at its height.
        QCOMPARE(s->pos(), QPoint(0, disp_py::height_px));
        QCOMPARE(s->l_SongName[2]->geometry(), QRect(76, 135, 388, 28));
        press(s, Qt::Key_PageUp);  // SanY on page 1
        QCOMPARE(s->current_page(), 3);
        // Page 3 starts at index 20, so its first title is Song 20, and only 5 of its rows hold a
        // song.
        QCOMPARE(texts(s->l_SongName).first(), QStringLiteral("Song 20"));
        QCOMPARE(digits_shown(s), 5);
        press(s, Qt::Key_PageDown);  // XiaY on page 3
        QCOMPARE(s->current_page(), 1);
        // On page 1, Down moves to page 2 just as PageDown does, and the status label follows.
        press(s, Qt::Key_Down);
        QCOMPARE(s->current_page(), 2);
        QCOMPARE(s->l_status->text(), QStringLiteral("共3页 第2页"));
    }

    void choosing_a_song_blinks_and_queues_it()
    {
        sele_a_song *s = open_list(QStringLiteral("w"), 4, 1, false, numbered_list(25));
        press(s, Qt::Key_Down);
        // Page 2 covers indexes 10..19, so digit 3 picks index 13: Song 13, code 10001 + 13 =
        // 10014.
        type(s, QStringLiteral("3"));  // Song 13, code 10014
        QTRY_VERIFY(!s->choosing());  // the row blinks 450 ms, then the song is queued
        // Once the blink is over, the chosen row keeps the yellow background.
        QCOMPARE(s->l_SongName[3]->property("background").toString(), QStringLiteral("#FFFF00"));
        // The queue file holds exactly one record for the chosen song. g() gives the bytes as the
        // code page encodes them.
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), g(QStringLiteral("\"G:\\songs\\10014.dat\",\"5\",\"Song 13\"\r\n")));
        QTRY_COMPARE(watch->commands, QStringList{QStringLiteral("newin")});
        auto *box = room().screens().find<msg>();
        QVERIFY(box);
        QCOMPARE(box->Label1->text(), QStringLiteral("Song 13\n 加入排队完毕"));
        // The confirmation box closes by itself within three seconds, and the list stays shown
        // afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(room().screens().find<msg>() == nullptr, 3000);
        QVERIFY(s->isVisible());
    }

    void digits_without_a_song_or_during_a_blink_are_ignored()
    {
        sele_a_song *s = open_list(QStringLiteral("w"), 4, 1, false, numbered_list(25));
        press(s, Qt::Key_PageUp);  // page 3: rows 0..4
        // Page 3 has rows 0..4 only, so digit 5 points at no song and nothing is written to the
        // queue.
        type(s, QStringLiteral("5"));
        QVERIFY(!QFileInfo::exists(prog() + QStringLiteral("/out/qv_array.qv")));
        bool fired = false;
        // Fires 50 ms into the blink that digit 1 starts. While choosing() is true it presses 2,
        // and that press must change nothing.
        QTimer::singleShot(50, s, [s, &fired] {
            fired = true;
            QVERIFY(s->choosing());
            QTest::keyClick(s, '2');
        });
        type(s, QStringLiteral("1"));
        QTRY_VERIFY(!s->choosing());  // the blink runs on the screen's timer
        QVERIFY(fired);
        // Only Song 21 (index 20 + 1, code 10022) is queued, which shows the 2 pressed during the
        // blink was dropped.
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), g(QStringLiteral("\"G:\\songs\\10022.dat\",\"5\",\"Song 21\"\r\n")));
        QVERIFY(!s->choosing());
    }

    void a_list_closed_during_the_blink_still_queues_the_chosen_song_data()
    {
        // Home leaves through MuLu. The value 0 stands for opening list w5 on top of the current
        // list instead.
        QTest::addColumn<int>("key");
        QTest::newRow("MuLu: back to the menu") << int(Qt::Key_Home);
        QTest::newRow("another list replaces it") << 0;
    }
    void a_list_closed_during_the_blink_still_queues_the_chosen_song()
    {
        QFETCH(int, key);
        sele_a_song *s = open_list(QStringLiteral("w"), 4, 1, false, numbered_list(25));
        // QPointer goes null once the closed list is deleted. The test checks this below to show
        // the old screen is really gone.
        const QPointer<sele_a_song> list(s);
        // On page 1, digit 2 is index 2, so code 10003. The row starts blinking and choosing()
        // turns true.
        type(s, QStringLiteral("2"));  // Song 2, code 10003: its row starts blinking
        QVERIFY(s->choosing());
        if (key != 0) {
            press(s, Qt::Key(key));
        } else {
            // The replacing list numbers its three songs from code 20001, so none of them can be
            // mistaken for the queued song.
            put(QStringLiteral("out/w5.txt"), numbered_list(3, 20001));
            QVERIFY(room().open(*room().song_list_request(QStringLiteral("w"), 5, 1, 0)));
        }
        // The song is queued at once when the list closes, without waiting for the blink to end.
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), g(QStringLiteral("\"G:\\songs\\10003.dat\",\"5\",\"Song 2\"\r\n")));
        QTRY_COMPARE(watch->commands, QStringList{QStringLiteral("newin")});
        auto *box = room().screens().find<msg>();
        QVERIFY(box);
        QCOMPARE(box->Label1->text(), QStringLiteral("Song 2\n 加入排队完毕"));
        // Nothing of the closed list runs on: the song is queued once.
        QTRY_VERIFY(list.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(room().screens().find<msg>() == nullptr, 3000);
        // Still exactly one newin command and one queue record after the box has gone, so the
        // closed list did not queue the song a second time.
        QCOMPARE(watch->commands, QStringList{QStringLiteral("newin")});
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), g(QStringLiteral("\"G:\\songs\\10003.dat\",\"5\",\"Song 2\"\r\n")));
    }

    void a_song_the_lookup_cannot_find_is_reported()
    {
        sele_a_song *s = open_list(QStringLiteral("w"), 4, 1, false, numbered_list(3));
        // The list file is removed after the screen has opened, so looking up the chosen row has
        // nothing to read.
        QFile::remove(s->request().file);
        type(s, QStringLiteral("0"));
        // The failure is reported through the console's message channel, and the queue file is
        // never created.
        QCOMPARE(watch->messages, QStringList{QStringLiteral("sele_a_song 这首歌暂不能用")});
        QVERIFY(!QFileInfo::exists(prog() + QStringLiteral("/out/qv_array.qv")));
    }

    void jump_by_initial_data()
    {
        // The number of Right and Left presses, then the group and page expected afterwards. 9
        // Rights bring the strip back to group 0, so it has nine groups.
        QTest::addColumn<int>("rights");
        QTest::addColumn<int>("lefts");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("page");
        // One Right gives group 1 (C). The first C title is index 12, so the page is 12 / 10 + 1 =
        // 2.
        QTest::newRow("C: first C title is the 13th") << 1 << 0 << 1 << 2;
        // No title starts with F, so the jump goes to the first title that reaches it, the H title
        // at index 22: page 22 / 10 + 1 = 3.
        QTest::newRow("F: the next title that reaches it is H") << 2 << 0 << 2 << 3;
        // Left from group 0 wraps to group 8 (Z). No title reaches Z, so the list shows page 1.
        QTest::newRow("Z: none, page 1") << 0 << 1 << 8 << 1;
        QTest::newRow("Z then A again") << 9 << 0 << 0 << 1;
    }
    void jump_by_initial()
    {
        QFETCH(int, rights);
        QFETCH(int, lefts);
        sele_a_song *s = open_list(QStringLiteral("w"), 2, 1, false, grouped_list());
        disp_py *strip = room().screens().find<disp_py>();
        QVERIFY(strip && strip->isVisible());
        // Index 8 is the strip's last letter, Z, and the strip starts highlighted on group 0.
        QCOMPARE(strip->l_py[8]->text(), QStringLiteral("Z"));
        QCOMPARE(strip->highlighted(), 0);
        for (int i = 0; i < rights; ++i)
            press(s, Qt::Key_Right);
        for (int i = 0; i < lefts; ++i)
            press(s, Qt::Key_Left);
        // The screen's group and the strip's highlight must agree after every press.
        QTEST(s->current_group(), "group");
        QTEST(strip->highlighted(), "group");
        QTEST(s->current_page(), "page");
    }

    void an_initial_without_a_title_shows_page_1_of_a_long_list()
    {
        // 10 000 Latin titles, which reach no initial, then one 撒 title on page 1001.
        sele_a_song *s = open_list(QStringLiteral("w"), 6, 1, false,
                                   numbered_list(10000) + list_line(30001, QStringLiteral("撒")));
        // 10 001 titles make 10001 / 10 rounded up = 1001 pages.
        QVERIFY(s);
        QCOMPARE(s->page_count(), 1001);
        // The 撒 title is index 10000, so the jump lands on page 10000 / 10 + 1 = 1001, where it is
        // the first row.
        press(s, Qt::Key_Right);  // C: the 撒 title is the first to reach it
        QCOMPARE(s->current_group(), 1);
        QCOMPARE(s->current_page(), 1001);
        QCOMPARE(texts(s->l_SongName).first(), QStringLiteral("撒"));
        press(s, Qt::Key_Left);
        // From group 1, two Lefts pass group 0 and wrap to group 8.
        press(s, Qt::Key_Left);  // Z: no title reaches it
        QCOMPARE(s->current_group(), 8);
        QCOMPARE(s->current_page(), 1);
        QCOMPARE(texts(s->l_SongName).first(), QStringLiteral("Song 0"));
    }

    void singer_and_film_lists_have_no_strip_and_ignore_the_initial_keys()
    {
        // Kind 4 with prefix ying opens with from_star true.
        sele_a_song *s = open_list(QStringLiteral("ying"), 0, 4, true, grouped_list());
        QVERIFY(s);
        // With no strip above it, this screen sits at the top of the display, not below the
        // strip's height.
        QCOMPARE(s->pos(), QPoint(0, 0));
        QVERIFY(room().screens().find<disp_py>() == nullptr || !room().screens().find<disp_py>()->isVisible());
        // Right has no initial group to move to here, so group and page stay as they were.
        press(s, Qt::Key_Right);
        QCOMPARE(s->current_group(), 0);
        QCOMPARE(s->current_page(), 1);
    }

    void back_from_a_length_list_goes_to_the_first_menu_entry()
    {
        // The menu is moved off entry 0 first, so the check below shows that going back resets it
        // to the first entry.
        press(menu, Qt::Key_Down);
        sele_a_song *s = open_list(QStringLiteral("w"), 4, 1, false, numbered_list(5));
        press(s, Qt::Key_Home);  // MuLu
        // MuLu unloads the list and the strip together and shows the menu.
        QVERIFY(room().screens().find<sele_a_song>() == nullptr);
        QVERIFY(room().screens().find<disp_py>() == nullptr);
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->menu_index(), 0);
    }

    void back_from_a_singer_list_returns_to_the_singer_screen()
    {
        // A hidden singer screen stands in for the one that opened the list.
        auto *singers = new QWidget;
        // The object name and the Singers role register this widget as the singer screen, the one
        // MuLu returns to from a from_star list.
        singers->setObjectName(QStringLiteral("sele_star"));
        room().screens().add(singers, ScreenRole::Singers);
        sele_a_song *s = open_list(QStringLiteral("star"), 7, 2, true, numbered_list(5));
        press(s, Qt::Key_Home);
        // MuLu from a singer list shows the singer screen and the strip and leaves the menu
        // hidden.
        QVERIFY(singers->isVisible());
        QVERIFY(room().screens().find<disp_py>() && room().screens().find<disp_py>()->isVisible());
        QVERIFY(!menu->isVisible());
    }

    void returning_from_the_queue_shows_the_strip_again()
    {
        sele_a_song *s = open_list(QStringLiteral("star"), 7, 2, true, numbered_list(5));
        // Showing and then hiding the strip leaves it hidden before F2 is pressed.
        room().show_strip();
        room().hide_strip();
        press(s, Qt::Key_F2);
        auto *q = room().screens().find<now_array>();
        QVERIFY(q);
        // The queue screen now_array opens with the list still visible behind it.
        QVERIFY(s->isVisible());
        press(q, Qt::Key_Escape);
        // Escape from the queue brings the strip back even though it was hidden before F2.
        QVERIFY(room().screens().find<disp_py>()->isVisible());
        QVERIFY(s->isVisible());
    }

    void paging_and_jumping_right_after_a_cold_open_data()
    {
        QTest::addColumn<QByteArray>("content");
        // generated holds well-formed lines. tolerant holds the same 47 songs written in looser
        // forms.
        QByteArray generated;
        QByteArray tolerant;
        const QString heads[] = {QStringLiteral("啊"), QStringLiteral("擦"), QStringLiteral("哈"), QStringLiteral("撒")};
        for (int i = 0; i < 47; ++i)
            generated += list_line(20001 + i, heads[i * 4 / 47] + QString::number(i));
        // The same songs the tolerant way: bare fields, blanks and tabs around
        // fields, a record spread over two lines, a comma inside quotes.
        for (int i = 0; i < 47; ++i) {
            const QByteArray title = g(heads[i * 4 / 47] + QString::number(i));
            // i % 4 picks one of four forms per song, so every form appears throughout the list
            // and on every page.
            if (i % 4 == 0)
                tolerant += QByteArray::number(20001 + i) + ", G:\\s.dat ,\t\"" + title + ",x\" ,5\r\n";
            else if (i % 4 == 1)
                tolerant += "\"" + QByteArray::number(20001 + i) + "\",\"p\"\n\"" + title + "\",\"5\"\r\n";
            else if (i % 4 == 2)
                tolerant += "  \r\n\"" + QByteArray::number(20001 + i) + "\",\"p\",\"" + title + "\",\"5\"\r";
            else
                tolerant += list_line(20001 + i, heads[i * 4 / 47] + QString::number(i));
        }
        QTest::newRow("generated") << generated;
        QTest::newRow("tolerant") << tolerant;
        // Adds an unterminated quote and a cut character after the 47 good lines. The expected
        // pages come from the reference reading of the same bytes, not from fixed numbers.
        QTest::newRow("unterminated quote and half a character at the end")
            << generated + "\"30001\",\"p\",\"\xb0\",\"5\"\r\n\"30002\",\"p\",\"t\",\"5";
        // A first line with three fields in front of the 47 songs.
        QTest::newRow("a line of three fields")
            << "\"20001\",\"p\",\"" + g(QStringLiteral("擦")) + "\"\r\n" + generated;
    }
    void paging_and_jumping_right_after_a_cold_open()
    {
        // A list the console has not indexed shows page 1 before it reads the
        // rest; pages and jumps asked for straight away must be the ones a
        // full reading gives.
        QFETCH(QByteArray, content);
        put(QStringLiteral("out/w7.txt"), content);
        // The full index from a separate CoreListAccess is the expected answer for counts, pages
        // and jump targets.
        CoreListAccess reference;
        const std::shared_ptr<const SongListIndex> full =
            reference.index_song_list(prog() + QStringLiteral("/out/w7.txt"));
        QVERIFY(full->count > 10);
        // Titles of page p from the reference index, padded to ten rows with empty strings,
        // matching the ten row labels on screen.
        auto page_titles = [&](int p) {
            QStringList rows;
            for (const SongRow &row : reference.page_rows(*full, p))
                rows.append(ktv::gbk::to_unicode(row.title));
            while (rows.size() < 10)
                rows.append(QString());
            return rows;
        };
        const int pages = int(full->pages.size());
        // Kept so the room's own list access can be put back after each cold pass.
        ListAccess *const console_lists = &room().lists();
        for (const bool jump : {false, true}) {
            // A new CoreListAccess on each pass, so the screen opens with nothing indexed. The
            // first pass pages, the second jumps.
            CoreListAccess cold;
            room().set_lists(cold);
            const std::optional<SongListRequest> request = room().song_list_request(QStringLiteral("w"), 7, 1, 0);
            QVERIFY(request);
            QVERIFY(!request->from_star());
            sele_a_song *s = qobject_cast<sele_a_song *>(room().open(*request));
            // Straight after opening only page 1 is read, yet the song count and page count must
            // already match the full index.
            QVERIFY(!s->index_complete());
            QCOMPARE(s->song_count(), int(full->count));
            QCOMPARE(s->page_count(), pages);
            QCOMPARE(texts(s->l_SongName), page_titles(1));
            if (jump) {
                for (int grp = 1; grp < sele_a_song::group_count; ++grp) {
                    press(s, Qt::Key_Right);
                    const std::ptrdiff_t index =
                        ktv::initials::first_reaching(full->first_codes, ktv::initials::song_groups[grp].code);
                    // The jump rule: no title reaching the group's code means page 1, otherwise
                    // the page of the first title that does, index / 10 + 1.
                    const int p = index < 0 ? 1 : int(index / 10) + 1;
                    QCOMPARE(s->current_page(), p);
                    QCOMPARE(texts(s->l_SongName), page_titles(p));
                }
            } else {
                // PageUp from page 1 wraps to the last page. The PageDowns that follow wrap to
                // page 1 and then walk every page in order.
                press(s, Qt::Key_PageUp);  // straight to the last page
                QCOMPARE(s->current_page(), pages);
                QCOMPARE(texts(s->l_SongName), page_titles(pages));
                for (int p = 1; p <= pages; ++p) {
                    press(s, Qt::Key_PageDown);
                    QCOMPARE(s->current_page(), p);
                    QCOMPARE(texts(s->l_SongName), page_titles(p));
                }
            }
            // Whichever keys were used, the index is complete by the end of the pass.
            QVERIFY(s->index_complete());
            room().unload(s);
            room().set_lists(*console_lists);
        }
        // Left alone, the screen completes its index right after page 1.
        CoreListAccess cold;
        room().set_lists(cold);
        const std::optional<SongListRequest> request = room().song_list_request(QStringLiteral("w"), 7, 1, 0);
        QVERIFY(request);
        sele_a_song *s = qobject_cast<sele_a_song *>(room().open(*request));
        // Without any key presses, the screen finishes indexing on its own.
        QTRY_VERIFY(s->index_complete());
        // What the cold access holds for this file must equal the full reading.
        QCOMPARE(cold.open_song_list(prog() + QStringLiteral("/out/w7.txt"))->first_codes, full->first_codes);
        room().unload(s);
        room().set_lists(*console_lists);
    }

    void the_screen_built_ahead_serves_the_next_opening()
    {
        sele_a_song *first = open_list(QStringLiteral("w"), 4, 1, false, numbered_list(25));
        // Choosing a song starts the blink. By the time it ends, the screen has been given time to
        // build the next one.
        type(first, QStringLiteral("2"));
        QTRY_VERIFY(!first->choosing());  // the blink runs on the screen's timer
        QCOMPARE(first->l_SongName[2]->property("background").toString(), QStringLiteral("#FFFF00"));
        // While the guest reads the list, the next screen is built, hidden and not loaded.
        QList<sele_a_song *> ahead;
        // Exactly one hidden, unloaded sele_a_song exists besides the open one.
        QTRY_VERIFY((ahead = find_unloaded_lists()).size() == 1);
        QVERIFY(!ahead.first()->isVisible());
        QCOMPARE(room().screens().find<sele_a_song>(), first);
        press(first, Qt::Key_Home);  // MuLu: back to the menu
        // After MuLu the registry has no loaded list, while the screen built ahead remains.
        QCOMPARE(room().screens().find<sele_a_song>(), nullptr);

        sele_a_song *second = open_list(QStringLiteral("w"), 5, 1, false, numbered_list(3));
        // The next opening reuses the screen built ahead instead of making a new one.
        QCOMPARE(second, ahead.first());
        QCOMPARE(room().screens().find<sele_a_song>(), second);
        QVERIFY(second->isVisible());
        QCOMPARE(second->page_count(), 1);
        QCOMPARE(texts(second->l_SongName).mid(0, 4), (QStringList{QStringLiteral("Song 0"), QStringLiteral("Song 1"),
                                                         QStringLiteral("Song 2"), QString()}));
        // No state from the first list carries over: all rows are white again, only 3 digit labels
        // show, and the caption is for list 5.
        for (QLabel *row : second->l_SongName)
            QCOMPARE(row->property("background").toString(), QStringLiteral("#FFFFFF"));
        QCOMPARE(digits_shown(second), 3);
        QCOMPARE(second->l_Caption->text(), QStringLiteral("5字部"));
    }

    void a_list_emptied_after_opening_shows_no_songs()
    {
        put(QStringLiteral("out/w9.txt"), numbered_list(3));
        // The request is built while the file still holds three songs, and the file is emptied
        // before the screen opens.
        const std::optional<SongListRequest> request = room().song_list_request(QStringLiteral("w"), 9, 1, 0);
        QVERIFY(request);
        put(QStringLiteral("out/w9.txt"), QByteArray());
        sele_a_song *s = qobject_cast<sele_a_song *>(room().open(*request));
        // With no songs there are 0 pages. Down and a digit then change nothing and all ten rows
        // stay blank.
        QCOMPARE(s->page_count(), 0);
        QCOMPARE(s->l_status->text(), QStringLiteral("0在0"));
        press(s, Qt::Key_Down);
        type(s, QStringLiteral("0"));
        QCOMPARE(texts(s->l_SongName), QStringList(10, QString()));
    }

    void open_song_list_refuses_an_empty_file_and_keeps_the_settings()
    {
        put(QStringLiteral("out/w3.txt"), numbered_list(1));
        const std::optional<SongListRequest> request = room().song_list_request(QStringLiteral("w"), 3, 1, 0);
        QVERIFY(request);
        QCOMPARE(request->file, prog() + QStringLiteral("/out/w3.txt"));
        sele_a_song *s = qobject_cast<sele_a_song *>(room().open(*request));
        const QString before = s->request().file;
        put(QStringLiteral("out/w12.txt"), QByteArray());
        // An empty file gives no request at all, so nothing is opened or replaced.
        QVERIFY(!room().song_list_request(QStringLiteral("w"), 12, 1, 0));
        // The failed opening leaves the open list as it was.
        QCOMPARE(room().screens().find<sele_a_song>(), s);
        QCOMPARE(s->request().file, before);
        QCOMPARE(s->request().caption, QStringLiteral("3字部"));
        // Request, caption and caption label all still belong to list 3.
        QCOMPARE(s->l_Caption->text(), QStringLiteral("3字部"));
    }
};

QTEST_MAIN(SongListTest)
#include "song_list_test.moc"
