/*
 * Tests the singer screen sele_star, which lists singers from sys/allstar.txt and their
 * out/star*.txt song files ten a page, beside the pinyin strip disp_py. Before each test, init
 * builds a fresh console, shows the menu, makes the singer table and 25 singers, and loads their
 * song files through list_access. open_singers opens the screen directly and hides the menu. The
 * tests then press keys, read labels, page and group, and follow a digit into the singer's song
 * list sele_a_song and back. Other tests cover vanished song files, a missing singer table, long
 * names, and the picture taken from the wav folder.
 */
#include "desk_fixture.h"

#include "main_menu/roomdesk.h"
#include "singer/sele_star.h"
#include "song_list/disp_py.h"
#include "song_list/sele_a_song.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSet>

using namespace desk_test;

namespace {

/**
 * 25 singers in name order: "Abc" (a Latin name sorts first), 13 names
 * starting with 啊 (A), 11 with 搭 (D). Each has a song file star<number>.txt.
 */
QStringList make_singers()
{
    // Abc comes first, then 啊00 to 啊12 and 搭00 to 搭10. So index 14 is the first D name and index
    // 24 is 搭10.
    QStringList names{QStringLiteral("Abc")};
    for (int i = 0; i < 13; ++i)
        names.append(QStringLiteral("啊%1").arg(i, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < 11; ++i)
        names.append(QStringLiteral("搭%1").arg(i, 2, 10, QLatin1Char('0')));
    QByteArray reg;
    // Numbers run backwards so that file order and name order differ.
    for (int i = 0; i < names.size(); ++i) {
        // Singer i gets number 100 - i: Abc is star100, and 搭10 at index 24 is star76. Each
        // singer's one song has code 20000 + i.
        const int number = 100 - i;
        reg += g(QStringLiteral("\"%1\",\"star%1\",\"%2\"\r\n").arg(number).arg(names.at(i)));
        put(QStringLiteral("out/star%1.txt").arg(number), list_line(20000 + i, QStringLiteral("Song of %1").arg(names.at(i))));
    }
    put(QStringLiteral("sys/allstar.txt"), reg);
    return names;
}

}  // namespace

class SingerTest : public QObject
{
    Q_OBJECT

private:
    Watch *watch = nullptr;
    roomdesk *menu = nullptr;
    // The names make_singers wrote, in name order, used to compare page contents.
    QStringList names;

    sele_star *open_singers()
    {
        // Returns null when open_screen fails.
        if (!sele_star::open_screen())
            return nullptr;
        // The screen is opened directly rather than from the menu, so the menu is hidden here by
        // hand.
        menu->hide();
        return qobject_cast<sele_star *>(find_screen(QStringLiteral("sele_star")));
    }

private Q_SLOTS:
    void initTestCase() { install_font_substitutions(); }

    void init()
    {
        watch = fresh_console();
        menu = shown_menu();
        make_singer_table();
        names = make_singers();
        // All 25 song files must load before each test.
        QCOMPARE(list_access().set_star_array(prog() + QStringLiteral("/out/"), QStringLiteral("star*.txt")), 25);
    }

    void cleanup()
    {
        delete watch;
        watch = nullptr;
    }

    void lists_singers_in_name_order_ten_a_page()
    {
        sele_star *s = open_singers();
        QVERIFY(s);
        QCOMPARE(s->singer_count(), 25);
        // 25 singers at ten a page make 3 pages.
        QCOMPARE(s->l_Status->text(), QStringLiteral("共3页第1页 有25个歌星"));
        QCOMPARE(s->l_Status->y(), 24);
        QCOMPARE(texts(s->l_starname), names.mid(0, 10));
        QCOMPARE(s->pos(), QPoint(0, disp_py::height_px));
        QCOMPARE(s->l_starname[9]->geometry(), QRect(224, 408, 114, 36));
        QCOMPARE(s->l_dh[9]->pos(), QPoint(200, 416));
        QCOMPARE(disp_py::strip(false)->l_py[7]->text(), QStringLiteral("Z"));
        // Up on page 1 wraps to the last page, which holds singers 21 to 25 and leaves its sixth
        // label blank; Down on page 3 wraps back to page 1.
        press(s, Qt::Key_Up);
        QCOMPARE(s->current_page(), 3);
        QCOMPARE(texts(s->l_starname).mid(0, 5), names.mid(20, 5));
        QCOMPARE(texts(s->l_starname).at(5), QString());
        press(s, Qt::Key_Down);
        QCOMPARE(s->current_page(), 1);
    }

    /** Names of four characters and more are shown whole, in a smaller font when they need it. */
    void long_names_fit_their_boxes()
    {
        // The 25 files from init are removed, so only the four long-name singers load.
        for (const QString &old : QDir(prog() + QStringLiteral("/out")).entryList({QStringLiteral("star*.txt")}))
            QFile::remove(prog() + QStringLiteral("/out/") + old);
        const QStringList longer{QStringLiteral("欧阳晓嘉"), QStringLiteral("星光合唱团"), QStringLiteral("Vincent Cheung"),
                                 QStringLiteral("王芳")};
        QByteArray reg;
        for (int i = 0; i < longer.size(); ++i) {
            reg += g(QStringLiteral("\"%1\",\"star%1\",\"%2\"\r\n").arg(i + 1).arg(longer.at(i)));
            put(QStringLiteral("out/star%1.txt").arg(i + 1), list_line(30000 + i, QStringLiteral("Song")));
        }
        put(QStringLiteral("sys/allstar.txt"), reg);
        QCOMPARE(list_access().set_star_array(prog() + QStringLiteral("/out/"), QStringLiteral("star*.txt")), 4);
        sele_star *s = open_singers();
        QVERIFY(s);
        QSet<QString> shown;
        for (QLabel *label : s->l_starname) {
            if (label->text().isEmpty())
                continue;
            shown.insert(label->text());
            // Every label keeps its 114 by 36 size, and the name must fit the contents width at a
            // pixel size of 12 or more.
            QCOMPARE(label->size(), QSize(114, 36));
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(label->text()));
            QVERIFY2(label->font().pixelSize() >= 12, qPrintable(label->text()));
        }
        // Each of the four names appears on some label.
        QCOMPARE(shown, QSet<QString>(longer.begin(), longer.end()));
        // A short name keeps the screen's own font.
        for (QLabel *label : s->l_starname) {
            if (label->text() == QStringLiteral("王芳"))
                QCOMPARE(label->font().pixelSize(), 29);
        }
    }

    void jump_by_initial_data()
    {
        // Each Right moves the strip's initial group, and each row gives the group and the page it
        // leads to. D is group 1 and its first name is at index 14, so the page is 2. H finds no
        // name from there on and shows page 1. Group 7 is Z, and an eighth Right wraps to A at
        // group 0.
        QTest::addColumn<int>("rights");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("page");
        QTest::newRow("D: first D name is the 15th") << 1 << 1 << 2;
        QTest::newRow("H: none from there on") << 2 << 2 << 1;
        QTest::newRow("seven times ends on Z") << 7 << 7 << 1;
        QTest::newRow("eight times is A again") << 8 << 0 << 1;
    }
    void jump_by_initial()
    {
        QFETCH(int, rights);
        sele_star *s = open_singers();
        press(s, Qt::Key_PageDown);
        press(s, Qt::Key_PageDown);
        for (int i = 0; i < rights; ++i)
            press(s, Qt::Key_Right);
        QTEST(s->current_group(), "group");
        QTEST(disp_py::strip(false)->highlighted(), "group");
        QTEST(s->current_page(), "page");
    }

    void a_digit_opens_that_singers_songs_and_back_returns_to_the_page()
    {
        sele_star *s = open_singers();
        // On page 3, digit 5 names the sixth row, which is empty; digit 4 names the fifth row,
        // index 24.
        press(s, Qt::Key_Up);  // page 3
        type(s, QStringLiteral("5"));  // no 26th singer
        QCOMPARE(find_screen(QStringLiteral("sele_a_song")), nullptr);
        type(s, QStringLiteral("4"));  // the 25th singer: 搭10, number 76
        auto *list = qobject_cast<sele_a_song *>(find_screen(QStringLiteral("sele_a_song")));
        QVERIFY(list);
        QVERIFY(!s->isVisible());
        QCOMPARE(list->l_Caption->text(), QStringLiteral("搭10的歌"));
        QCOMPARE(list->request().singer, QStringLiteral("搭10"));
        QVERIFY(list->request().from_star());
        QVERIFY(list->request().file.endsWith(QStringLiteral("star76.txt")));
        // Home on the song list closes it and shows the singer screen again on the same page,
        // together with the strip.
        press(list, Qt::Key_Home);
        QCOMPARE(find_screen(QStringLiteral("sele_a_song")), nullptr);
        QVERIFY(s->isVisible());
        QCOMPARE(s->current_page(), 3);
        QVERIFY(disp_py::strip(false)->isVisible());
    }

    void a_singer_whose_file_vanished_leads_back_to_the_menu()
    {
        sele_star *s = open_singers();
        // Digit 0 picks Abc, whose file is gone. The singer screen and the strip close, and the
        // menu comes back.
        QFile::remove(prog() + QStringLiteral("/out/star100.txt"));  // Abc
        type(s, QStringLiteral("0"));
        QVERIFY(find_screen(QStringLiteral("sele_star")) == nullptr);
        QVERIFY(menu->isVisible());
        QCOMPARE(find_screen(QStringLiteral("disp_py")), nullptr);
    }

    void back_key_returns_to_the_first_menu_entry()
    {
        // The third menu entry opens the singer screen and hides the menu.
        press(menu, Qt::Key_Down);
        press(menu, Qt::Key_Down);
        press(menu, Qt::Key_Return);
        auto *s = qobject_cast<sele_star *>(find_screen(QStringLiteral("sele_star")));
        QVERIFY(s);
        QVERIFY(!menu->isVisible());
        // Home closes the singer screen, and the menu returns with its first entry selected.
        press(s, Qt::Key_Home);
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->menu_index(), 0);
        QCOMPARE(find_screen(QStringLiteral("sele_star")), nullptr);
    }

    void without_singer_files_the_screen_stays_empty()
    {
        // Without the out folder no singer loads: the page is 0, no status line shows, and Down
        // and digits do nothing, while Right still moves the strip to group 1.
        QDir(prog() + QStringLiteral("/out")).removeRecursively();
        sele_star *s = open_singers();
        QVERIFY(s);
        QCOMPARE(s->singer_count(), 0);
        QCOMPARE(s->current_page(), 0);
        QVERIFY(!s->l_Status->isVisible());
        press(s, Qt::Key_Down);
        QCOMPARE(s->current_page(), 0);
        type(s, QStringLiteral("0"));
        QCOMPARE(find_screen(QStringLiteral("sele_a_song")), nullptr);
        press(s, Qt::Key_Right);
        QCOMPARE(disp_py::strip(false)->highlighted(), 1);
    }

    void an_unreadable_singer_table_keeps_the_menu_in_front()
    {
        // Without the singer table, opening from the menu fails.
        QFile::remove(prog() + QStringLiteral("/star_pynew.mdb"));
        press(menu, Qt::Key_Down);
        press(menu, Qt::Key_Down);
        press(menu, Qt::Key_Return);
        QCOMPARE(find_screen(QStringLiteral("sele_star")), nullptr);
        QVERIFY(menu->isVisible());
        // The pinyin strip of the failed opening is not left over the menu.
        QCOMPARE(find_screen(QStringLiteral("disp_py")), nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!(qobject_cast<disp_py *>(w) && w->isVisible()), "a pinyin strip is on screen");
    }

    void shows_a_random_picture_of_the_wav_folder()
    {
        QDir().mkpath(prog() + QStringLiteral("/wav"));
        QImage picture(20, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(prog() + QStringLiteral("/wav/one.jpg")));
        // A file with a .jpg name that is not an image.
        put(QStringLiteral("wav/broken.jpg"), "not a picture");
        sele_star *s = open_singers();
        // Thirty Downs give the picture many chances to change, yet only one.jpg can load.
        for (int i = 0; i < 30; ++i)
            press(s, Qt::Key_Down);
        // The broken file never replaces a good picture.
        QCOMPARE(s->picture(), QStringLiteral("one.jpg"));
        QVERIFY(!s->Image2->pixmap().isNull());
        QCOMPARE(s->Image2->geometry(), QRect(400, 112, 137, 153));
    }

    void the_pictures_are_listed_once_when_the_screen_loads()
    {
        QDir().mkpath(prog() + QStringLiteral("/wav"));
        QImage picture(20, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(prog() + QStringLiteral("/wav/one.jpg")));
        sele_star *s = open_singers();
        QCOMPARE(s->picture(), QStringLiteral("one.jpg"));
        // two.jpg is saved only after the screen has loaded.
        QVERIFY(picture.save(prog() + QStringLiteral("/wav/two.jpg")));
        // A picture added later is never picked.
        for (int i = 0; i < 30; ++i) {
            press(s, Qt::Key_Down);
            QCOMPARE(s->picture(), QStringLiteral("one.jpg"));
        }
    }

    void player_keys_on_the_singer_screen()
    {
        sele_star *s = open_singers();
        // S sends stp, Return sends yes and keypad minus sends chc.
        press(s, Qt::Key_S);
        press(s, Qt::Key_Return);
        press(s, Qt::Key_Minus, Qt::KeypadModifier);
        QTRY_COMPARE(watch->commands, QStringList({QStringLiteral("stp"), QStringLiteral("yes"), QStringLiteral("chc")}));
    }
};

QTEST_MAIN(SingerTest)
#include "singer_test.moc"
