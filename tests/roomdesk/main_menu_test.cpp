/*
 * Drives the roomdesk main menu with simulated keys and clicks, then checks what it shows, which
 * files it writes and what the Watch records. Each test starts with an emptied program folder and
 * drive root, a number list of two songs, and a fresh menu shown over room(); the key map is
 * loaded after the menu is built. Requests land in out/qv_array.qv, message boxes and song lists
 * are found through room().screens(), and Watch collects the player words, drink menus, shutdown
 * boxes and exits that the menu causes.
 */
#include "desk_fixture.h"

#include "main_menu/msg.h"
#include "main_menu/roomdesk.h"
#include "queue/now_array.h"
#include "song_list/sele_a_song.h"

#include "platform/sound.h"
#include "profile/profile.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <QPointer>

using namespace desk_test;
using namespace Qt::StringLiterals;

class MainMenuTest : public QObject
{
    Q_OBJECT

private:
    // Both pointers are set in init for every test function and cleared in cleanup.
    Watch *watch = nullptr;
    roomdesk *menu = nullptr;

private Q_SLOTS:
    // Font substitutions are installed once for the whole run, before any menu is built.
    void initTestCase() { ktv::ui::install_font_substitutions(); }

    void init()
    {
        QDir(prog()).removeRecursively();
        QDir().mkpath(prog() + QStringLiteral("/sys"));
        // The drive root is emptied as well, so nothing written under it by an earlier test, such
        // as an end-time log, remains.
        QDir(ktv::platform::drive_root()).removeRecursively();
        watch = new Watch;
        watch->install();
        // Codes 10001 and 20158 are the only known songs; the request tests type them, and any
        // other code is unknown.
        put(QStringLiteral("out/num_of_song.txt"),
            list_line(10001, QStringLiteral("月亮代表我的心")) + list_line(20158, QStringLiteral("甜蜜蜜"), QStringLiteral("2")));
        menu = new roomdesk(room());
        // The key map is loaded after the menu exists; tests that remap keys change room().keys()
        // directly.
        room().keys().load();
        menu->show();
        menu->activateWindow();
    }

    void cleanup()
    {
        delete watch;
        watch = nullptr;
        menu = nullptr;
    }

    // Pressing Down the given number of times from entry 0 lands on index. The heart cursor sits
    // at x 336 and y 80 + 65 per entry, for example entry 3 at y 275. Rows list which labels show
    // on each entry and the expected hint, empty where none is shown; six presses wrap back to 0.
    void menu_moves_through_six_entries_with_their_hints_data()
    {
        QTest::addColumn<int>("downs");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("code_shown");
        QTest::addColumn<bool>("length_shown");
        QTest::addColumn<bool>("heart_shown");
        QTest::addColumn<bool>("strip_shown");
        QTest::addColumn<QString>("hint");
        const QString none;
        QTest::newRow("entry 1") << 1 << 1 << false << true << true << false
                                 << QStringLiteral("一字部 [1]\n 十字部 [--][0]\n 十一字部 [--][1]");
        QTest::newRow("entry 2") << 2 << 2 << true << false << true << false << none;
        QTest::newRow("entry 3") << 3 << 3 << true << false << false << true << none;
        QTest::newRow("entry 5") << 5 << 5 << true << false << true << false
                                 << QStringLiteral("若您需要服务请按[确定]键");
        QTest::newRow("after 5 comes 0") << 6 << 0 << true << false << true << false << none;
    }
    void menu_moves_through_six_entries_with_their_hints()
    {
        QFETCH(int, downs);
        QFETCH(int, index);
        for (int i = 0; i < downs; ++i)
            press(menu, Qt::Key_Down);
        QCOMPARE(menu->menu_index(), index);
        QCOMPARE(menu->i_Curr_Pos->pos(), QPoint(336, 80 + 65 * index));
        QTEST(menu->l_DaiHao->isVisible(), "code_shown");
        QTEST(menu->l_ZhiShu->isVisible(), "length_shown");
        QTEST(menu->i_Curr_Pos->isVisible(), "heart_shown");
        QTEST(menu->i_langall->isVisible(), "strip_shown");
        QTEST(menu->i_lang->isVisible(), "strip_shown");
        QTEST(menu->l_ToCustomer->text(), "hint");
        // Each Down sends one nstp word. QTRY_COMPARE waits for the words, which may arrive after
        // press returns.
        QTRY_COMPARE(watch->commands.size(), downs);
        QCOMPARE(watch->commands, QStringList(downs, QStringLiteral("nstp")));

        press(menu, Qt::Key_Up);
        // One Up steps back and wraps from 0 to 5, so (index + 5) % 6; for example, index 0 gives
        // 5.
        QCOMPARE(menu->menu_index(), (index + 5) % 6);
    }

    void language_marker_wraps_both_ways()
    {
        for (int i = 0; i < 3; ++i)
            press(menu, Qt::Key_Up);  // 0 -> 5 -> 4 -> 3
        QCOMPARE(menu->menu_index(), 3);
        // On entry 3, Left from the first language wraps to the fourth, whose marker sits 150 px
        // right of x 405; Right then wraps back to 0.
        press(menu, Qt::Key_Left);
        QCOMPARE(menu->lang_index(), 3);
        QCOMPARE(menu->i_lang->x(), 405 + 150);
        press(menu, Qt::Key_Right);
        QCOMPARE(menu->lang_index(), 0);
        QCOMPARE(menu->i_lang->x(), 405);
    }

    void five_digits_request_the_song_and_queue_it()
    {
        QSignalSpy spy_none(menu, &QObject::destroyed);
        QSignalSpy sent(&room().player(), &PlayerLink::sent);
        // Four digits only show on the display. The fifth completes a code, which clears the
        // display, appends a line to out/qv_array.qv, sends newin and opens a message box that
        // slides in to y 0.
        type(menu, QStringLiteral("2015"));
        QCOMPARE(menu->l_DaiHao->text(), QStringLiteral("2015"));
        type(menu, QStringLiteral("8"));
        // The box has only begun to slide in: nothing has run the event loop since.
        auto *box = room().screens().find<msg>();
        QVERIFY(box);
        QSignalSpy slid(box, &msg::slid_in);
        QElapsedTimer since_slide_in;
        // The timer starts when slid_in fires, so it measures how long the box stays before it
        // closes.
        connect(box, &msg::slid_in, this, [&since_slide_in] { since_slide_in.start(); });
        QCOMPARE(menu->l_DaiHao->text(), QString());
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), g(QStringLiteral("\"G:\\songs\\20158.dat\",\"2\",\"甜蜜蜜\"\r\n")));
        QTRY_VERIFY(watch->commands.contains(QStringLiteral("newin")));
        QCOMPARE(box->Label1->text(), QStringLiteral("甜蜜蜜\n 加入排队完毕"));
        QCOMPARE(box->size(), QSize(389, 64));
        QTRY_COMPARE(box->y(), 0);
        // On the console's screen, clear of the player's window beside it.
        const QRect console_screen(room().values().screen_left, 0, room().values().screen_w_px, room().values().screen_h_px);
        QVERIFY2(console_screen.contains(box->geometry()), qPrintable(QStringLiteral("%1,%2 in %3 wide").arg(
            box->x()).arg(box->width()).arg(room().values().screen_w_px)));
        QTRY_COMPARE(slid.count(), 1);
        // It closes itself about a second after the slide-in (not before) and hands the keyboard back.
        QTRY_VERIFY_WITH_TIMEOUT(room().screens().find<msg>() == nullptr, 3000);
        // 900 ms leaves slack below the box's stay of about a second.
        QVERIFY2(since_slide_in.elapsed() >= 900, qPrintable(QString::number(since_slide_in.elapsed())));
        QVERIFY(menu->isVisible());
        // The menu itself stays; "newin" went out once.
        QCOMPARE(spy_none.count(), 0);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.first().first().toString(), QStringLiteral("newin"));

        // A second request appends to the same file.
        type(menu, QStringLiteral("10001"));
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")),
                 g(QStringLiteral("\"G:\\songs\\20158.dat\",\"2\",\"甜蜜蜜\"\r\n"
                                  "\"G:\\songs\\10001.dat\",\"5\",\"月亮代表我的心\"\r\n")));
    }

    void short_codes_stay_on_display_until_the_next_digit_clears_them()
    {
        // 00029 has five digits, yet it queues nothing and stays on display; the next digit starts
        // a new code and clears it.
        type(menu, QStringLiteral("00029"));
        QCOMPARE(menu->l_DaiHao->text(), QStringLiteral("00029"));
        QVERIFY(!QFileInfo::exists(prog() + QStringLiteral("/out/qv_array.qv")));
        type(menu, QStringLiteral("1"));
        QCOMPARE(menu->l_DaiHao->text(), QString());
        QCOMPARE(menu->menu_index(), 0);
    }

    void an_unknown_code_says_so_and_queues_nothing()
    {
        type(menu, QStringLiteral("99999"));
        QCOMPARE(menu->l_ToCustomer->text(), QStringLiteral("ROOMDESK 这首歌不存在或暂不能播."));
        QCOMPARE(menu->l_DaiHao->text(), QString());
        QVERIFY(!QFileInfo::exists(prog() + QStringLiteral("/out/qv_array.qv")));
        // processEvents gives any newin that was sent a chance to arrive before the check that
        // none was.
        QCoreApplication::processEvents();
        QVERIFY(!watch->commands.contains(QStringLiteral("newin")));
    }

    void a_digit_on_entries_two_to_five_starts_a_code()
    {
        // From entry 2, a digit jumps back to entry 0 and becomes the first digit of a code, and
        // the cursor returns to y 80.
        press(menu, Qt::Key_Down);
        press(menu, Qt::Key_Down);
        type(menu, QStringLiteral("7"));
        QCOMPARE(menu->menu_index(), 0);
        QCOMPARE(menu->l_DaiHao->text(), QStringLiteral("7"));
        QCOMPARE(menu->i_Curr_Pos->pos(), QPoint(336, 80));
    }

    // On entry 1 the typed characters give the length: 3 gives 3, Z adds ten so Z2 gives 12, and a
    // leading 0 leaves 05 as 5.
    void length_entry_opens_the_list_of_that_length_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("length");
        QTest::newRow("3 at once") << QStringLiteral("3") << 3;
        QTest::newRow("ten-prefix Z then 2") << QStringLiteral("Z2") << 12;
        QTest::newRow("0 then 5") << QStringLiteral("05") << 5;
    }
    void length_entry_opens_the_list_of_that_length()
    {
        QFETCH(QString, typed);
        QFETCH(int, length);
        // The list for that length is read from out/w<length>.txt, for example out/w12.txt, and
        // holds twelve songs.
        put(QStringLiteral("out/w%1.txt").arg(length), numbered_list(12));
        press(menu, Qt::Key_Down);
        type(menu, typed);
        auto *list = room().screens().find<sele_a_song>();
        QVERIFY(list);
        QVERIFY(list->isVisible());
        QVERIFY(!menu->isVisible());
        QCOMPARE(list->l_Caption->text(), QStringLiteral("%1字部").arg(length));
        QCOMPARE(list->song_count(), 12);
        // Length lists are not from_star requests, unlike the film list further on.
        QVERIFY(!list->request().from_star());
    }

    void ten_prefix_key_and_character_only_work_on_entry_one()
    {
        type(menu, QStringLiteral("Z"));
        QCOMPARE(menu->l_DaiHao->text(), QString());
        press(menu, Qt::Key_Down);
        // Backspace, the TuiG key, puts 1 in the length label, so the 9 typed next asks for length
        // 19.
        press(menu, Qt::Key_Backspace);  // TuiG
        QCOMPARE(menu->l_ZhiShu->text(), QStringLiteral("1"));
        type(menu, QStringLiteral("9"));
        // No list of 19 characters: the message names it and the entry is emptied.
        QCOMPARE(menu->l_ToCustomer->text(), QStringLiteral("对不起，暂时没19字部歌曲"));
        QCOMPARE(menu->l_ZhiShu->text(), QString());
    }

    void language_and_film_entries_open_their_lists_or_say_there_is_none()
    {
        for (int i = 0; i < 3; ++i)
            press(menu, Qt::Key_Down);
        // Right selects the second language. Return with no out/lang1.txt reports that there are
        // no songs; once the file exists, the same key opens the list and sends yes.
        press(menu, Qt::Key_Right);  // Taiwanese
        press(menu, Qt::Key_Return);
        QCOMPARE(menu->l_ToCustomer->text(), QStringLiteral("对不起，本语种暂时没歌"));
        put(QStringLiteral("out/lang1.txt"), numbered_list(3));
        press(menu, Qt::Key_Return);
        auto *list = room().screens().find<sele_a_song>();
        QVERIFY(list);
        QCOMPARE(list->l_Caption->text(), QStringLiteral("闽南歌、台语歌"));
        QTRY_VERIFY(watch->commands.contains(QStringLiteral("yes")));
        room().unload(list);

        // The list is unloaded, and the menu is reset and shown again, before the film entry is
        // tried.
        menu->DO_ESCAPE();
        menu->show();
        // Four presses reach entry 4, whose list is read from out/ying0.txt as a from_star
        // request.
        for (int i = 0; i < 4; ++i)
            press(menu, Qt::Key_Down);
        press(menu, Qt::Key_Return);
        QCOMPARE(menu->l_ToCustomer->text(), QStringLiteral("对不起，暂时没有影片"));
        put(QStringLiteral("out/ying0.txt"), numbered_list(3));
        press(menu, Qt::Key_Return);
        auto *films = room().screens().find<sele_a_song>();
        QVERIFY(films);
        QVERIFY(films->request().from_star());
    }

    void time_up_blocks_requests_but_not_the_drink_menu()
    {
        // An end-time log holding today's day and 00:00:00 makes time_is_up true. The queue key
        // and digits are then refused with a message, while Return on entry 5 still opens the
        // drink menu.
        put(QStringLiteral("../drives/D/endtime.log"),
            QByteArray::number(QDate::currentDate().day()) + "\r\n00:00:00\r\n");
        QVERIFY(room().lists().time_is_up());
        press(menu, Qt::Key_F2);
        QCOMPARE(room().screens().find<now_array>(), nullptr);
        QCOMPARE(menu->l_ToCustomer->text(), QStringLiteral("对不起，您的时间已到，请和吧台联系。谢谢！"));
        type(menu, QStringLiteral("2"));
        QCOMPARE(menu->l_DaiHao->text(), QString());
        for (int i = 0; i < 5; ++i)
            press(menu, Qt::Key_Down);
        press(menu, Qt::Key_Return);
        QCOMPARE(watch->drink_menus, 1);
    }

    void queue_key_opens_the_queue_screen_beside_the_menu()
    {
        // F2 opens the queue screen beside the menu and leaves the menu visible.
        press(menu, Qt::Key_F2);
        QVERIFY(room().screens().find<now_array>());
        QVERIFY(menu->isVisible());
    }

    // Each key is pressed twice and its word must arrive twice, so a repeat sends again. O and
    // keypad minus both give chc, matching is_banc.
    void player_keys_send_their_words_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("word");
        QTest::newRow("BanC O") << int(Qt::Key_O) << 0 << QStringLiteral("chc");
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << QStringLiteral("chc");
        QTest::newRow("DaS ]") << int(Qt::Key_BracketRight) << 0 << QStringLiteral("ds");
        QTest::newRow("TinZ S") << int(Qt::Key_S) << 0 << QStringLiteral("stp");
        QTest::newRow("QueR Enter") << int(Qt::Key_Return) << 0 << QStringLiteral("yes");
        QTest::newRow("KuiJ F") << int(Qt::Key_F) << 0 << QStringLiteral("FFP");
        QTest::newRow("KuiT W") << int(Qt::Key_W) << 0 << QStringLiteral("FBP");
        QTest::newRow("ConB R") << int(Qt::Key_R) << 0 << QStringLiteral("REP");
    }
    void player_keys_send_their_words()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QString, word);
        press(menu, Qt::Key(key), Qt::KeyboardModifiers(mods));
        press(menu, Qt::Key(key), Qt::KeyboardModifiers(mods));
        QTRY_COMPARE(watch->commands, QStringList({word, word}));
    }

    void a_key_sharing_its_code_with_a_player_key_keeps_its_order_data()
    {
        // A remote's key map may give two keys one code: the main screen's own
        // arrows win over the volume keys, its queue, back-space and menu keys over
        // the play keys, and BanC over everything.
        QTest::addColumn<QString>("player_key");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("menu_index");
        QTest::newRow("DaS on Up: the cursor moves") << u"DaS"_s << int(Qt::Key_Up) << QStringList{u"nstp"_s} << 5;
        QTest::newRow("DaS on the queue key: volume") << u"DaS"_s << int(Qt::Key_F2) << QStringList{u"ds"_s} << 0;
        QTest::newRow("BanC on Down: chc") << u"BanC"_s << int(Qt::Key_Down) << QStringList{u"chc"_s} << 0;
        QTest::newRow("QueR on Home: back to entry 0") << u"QueR"_s << int(Qt::Key_Home) << QStringList() << 0;
        QTest::newRow("KuiJ on Backspace: nothing played") << u"KuiJ"_s << int(Qt::Key_Backspace) << QStringList() << 0;
        QTest::newRow("TinZ on Esc: stp") << u"TinZ"_s << int(Qt::Key_Escape) << QStringList{u"stp"_s} << 0;
    }
    void a_key_sharing_its_code_with_a_player_key_keeps_its_order()
    {
        QFETCH(QString, player_key);
        QFETCH(int, key);
        QFETCH(QStringList, words);
        QFETCH(int, menu_index);
        // The named player key is given the code of the row's key, so two names share one code.
        for (const KeyMap::Name &name : KeyMap::names()) {
            if (player_key == QLatin1String(name.name))
                room().keys().*name.code = std::int16_t(windows_vk(key, false));
        }
        press(menu, Qt::Key(key));
        // No row opens the queue screen, including the one that presses F2.
        QCOMPARE(room().screens().find<now_array>() != nullptr, false);
        QCOMPARE(int(menu->menu_index()), menu_index);
        press(menu, Qt::Key_R);  // ConB: its word shows that every earlier word arrived
        QTRY_COMPARE(watch->commands.size(), words.size() + 1);
        QCOMPARE(watch->commands, words + QStringList{u"REP"_s});
    }

    void drink_key_opens_the_drink_menu()
    {
        press(menu, Qt::Key_F3);
        QCOMPARE(watch->drink_menus, 1);
    }

    void exit_code_in_any_case_runs_the_exit_procedure()
    {
        // The exit procedure runs only when the final w completes the code, not on the prefix.
        type(menu, QStringLiteral("xk58"));
        QCOMPARE(watch->exits, 0);
        type(menu, QStringLiteral("w"));
        QCOMPARE(watch->exits, 1);
    }

    // PRE_SHUT sets the shutdown character, and q is the default when it is unset. A lower-case
    // setting matches both Q and q, giving two boxes; a two-character or empty setting matches
    // nothing.
    void shutdown_character_opens_the_shutdown_box_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("boxes");
        QTest::newRow("default Q, typed q") << QString() << QStringLiteral("q") << 1;
        QTest::newRow("lower-case setting, typed Q and q") << QStringLiteral("q") << QStringLiteral("Qq") << 2;
        QTest::newRow("two characters match nothing") << QStringLiteral("qq") << QStringLiteral("q") << 0;
        QTest::newRow("empty matches nothing") << QStringLiteral("") << QStringLiteral("q") << 0;
    }
    void shutdown_character_opens_the_shutdown_box()
    {
        QFETCH(QString, setting);
        QFETCH(QString, typed);
        // Rows tagged default leave the setting unwritten rather than writing it empty; the last
        // row tests an empty setting separately.
        if (!QByteArray(QTest::currentDataTag()).startsWith("default"))
            settings("SYSTEM", "PRE_SHUT", setting);
        type(menu, typed);
        QTEST(watch->shutdown_boxes, "boxes");
    }

    void mode_label_switches_and_writes_the_setting()
    {
        // Clicking toggles karaoke mode and writes SYSTEM/MODE: empty for the other mode and OK
        // for karaoke. The fallback x shows that an empty result was actually read from the file.
        QVERIFY(room().values().karaoke_mode);
        QTest::mouseMove(menu->l_mode, QPoint(5, 5));
        QTest::mouseClick(menu->l_mode, Qt::LeftButton);
        QCOMPARE(menu->l_mode->text(), QStringLiteral("欣赏模式"));
        QVERIFY(!room().values().karaoke_mode);
        ktv::Profile ini(prog() + QStringLiteral("/sys/roomdesk.ini"));
        QVERIFY(ini.contains("SYSTEM", "MODE"));
        QCOMPARE(ini.read_text("SYSTEM", "MODE", QStringLiteral("x")), QString());
        QTest::mouseClick(menu->l_mode, Qt::LeftButton);
        QCOMPARE(menu->l_mode->text(), QStringLiteral("卡拉OK"));
        QCOMPARE(ini.read_text("SYSTEM", "MODE", QStringLiteral("x")), QStringLiteral("OK"));

        // A click on Label1 runs the exit procedure.
        QTest::mouseClick(menu->Label1, Qt::LeftButton);
        QCOMPARE(watch->exits, 1);
    }

    void pointer_hides_three_seconds_after_the_mouse_stops()
    {
        ktv::ui::hide_cursor();
        QVERIFY(ktv::ui::cursor_hidden());
        // The mouse move shows the pointer and starts a 3000 ms timer; waiting up to 5000 ms then
        // finds the pointer hidden again.
        QTest::mouseMove(menu, QPoint(20, 20));
        QVERIFY(!ktv::ui::cursor_hidden());
        QVERIFY(menu->t_hide_cursor->isActive());
        QCOMPARE(menu->t_hide_cursor->interval(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(ktv::ui::cursor_hidden(), 5000);
    }

    void key_click_plays_unless_muted()
    {
        QStringList played;
        ktv::platform::set_sound_observer([&](const QString &file) { played.append(file); });
        QByteArray wav("RIFF");
        // A minimal WAV header gives the click a file to play; the observer records the path of
        // each file played.
        wav += QByteArray("\x24\0\0\0", 4) + "WAVEfmt " + QByteArray(20, '\0') + "data" + QByteArray(4, '\0');
        put(QStringLiteral("wav/keyin.wav"), wav);
        press(menu, Qt::Key_Down);
        QCOMPARE(played, QStringList{prog() + QStringLiteral("/wav/keyin.wav")});
        room().values().key_click_muted = true;
        press(menu, Qt::Key_Down);
        QCOMPARE(played.size(), 1);
        // The observer is cleared because it captures played, which goes out of scope when this
        // function returns.
        ktv::platform::set_sound_observer({});
    }

    void a_typed_character_closes_the_message_box_at_once()
    {
        msg *box = msg::show_message(room(), QStringLiteral("x"));
        // A typed character closes the box at once instead of waiting for it to close itself.
        QTest::keyClick(box, 'a');
        QCOMPARE(room().screens().find<msg>(), nullptr);
    }

    void codes_typed_while_the_box_is_shown_count_whole_data()
    {
        // The next code is typed either while the box is still sliding in or after it has reached
        // y 0.
        QTest::addColumn<bool>("slid_in");
        QTest::newRow("while it slides in") << false;
        QTest::newRow("while it stays") << true;
    }
    void codes_typed_while_the_box_is_shown_count_whole()
    {
        QFETCH(bool, slid_in);
        type(menu, QStringLiteral("20158"));
        auto *box = room().screens().find<msg>();
        QVERIFY(box);
        if (slid_in)
            QTRY_COMPARE(box->y(), 0);
        // The guest types the next code at once: the keys reach the box first.
        const QPointer<msg> first_box(box);
        type(box, QStringLiteral("10001"));
        // The first box must be gone or no longer loaded, and all five digits must form the second
        // request, queued after the first.
        QVERIFY(first_box.isNull() || !room().screens().is_loaded(first_box));
        QTRY_COMPARE(get(QStringLiteral("out/qv_array.qv")),
                 g(QStringLiteral("\"G:\\songs\\20158.dat\",\"2\",\"甜蜜蜜\"\r\n"
                                  "\"G:\\songs\\10001.dat\",\"5\",\"月亮代表我的心\"\r\n")));
        // If the digits had been split between the box and the menu, the unknown-code message
        // would show.
        QVERIFY(menu->l_ToCustomer->text() != QStringLiteral("ROOMDESK 这首歌不存在或暂不能播."));
        QTRY_COMPARE(menu->l_DaiHao->text(), QString());
        QTRY_COMPARE(watch->commands, (QStringList{QStringLiteral("newin"), QStringLiteral("newin")}));
    }

    void digits_typed_during_the_requests_wait_count_after_it()
    {
        // The fifth digit starts a wait of 300 ms before the request; the next
        // code's digits typed meanwhile are held and count whole afterwards.
        bool typed = false;
        // The timer fires 50 ms in, during the wait, so typed is true once type returns. The held
        // digits 100 then stay on display, and 01 completes 10001.
        QTimer::singleShot(50, this, [&] {
            typed = true;
            type(menu, QStringLiteral("100"));
        });
        type(menu, QStringLiteral("20158"));
        QVERIFY(typed);
        QCOMPARE(menu->l_DaiHao->text(), QStringLiteral("100"));
        type(menu, QStringLiteral("01"));
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")),
                 g(QStringLiteral("\"G:\\songs\\20158.dat\",\"2\",\"甜蜜蜜\"\r\n"
                                  "\"G:\\songs\\10001.dat\",\"5\",\"月亮代表我的心\"\r\n")));
    }

    void message_box_hands_the_keyboard_to_a_loaded_song_list()
    {
        put(QStringLiteral("out/w2.txt"), numbered_list(3));
        // The list for length 2 can be found because out/w2.txt exists. When the box opened next
        // closes itself, it must hand the keyboard to this hidden list and make it visible again.
        const std::optional<SongListRequest> request = room().song_list_request(QStringLiteral("w"), 2, 1, 0);
        QVERIFY(request);
        sele_a_song *list = qobject_cast<sele_a_song *>(room().open(*request));
        list->hide();
        msg::show_message(room(), QStringLiteral("from the menu"));
        QTRY_VERIFY_WITH_TIMEOUT(room().screens().find<msg>() == nullptr, 3000);
        QVERIFY(list->isVisible());
    }
};

QTEST_MAIN(MainMenuTest)
#include "main_menu_test.moc"
