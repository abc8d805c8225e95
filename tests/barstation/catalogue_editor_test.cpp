/*
 * Drives the Set_wine catalogue editor through its widgets, found by object name, and checks both
 * what it shows and what it writes to the rooms file. Before each test the venue is rebuilt and a
 * fresh RecordingEditorPrompts is made, so messages, questions, file dialogs and modal dialogs are
 * recorded and answered from lists instead of waiting for a user. The helpers open an editor on a
 * table, read the codes listed in List1 or stored through store::item_codes, select a row or click
 * a button with the mouse, and turn pictures into RGB32 images for exact comparison. Most tests
 * move from browse mode into change mode with the C_cng_pm_dj button and back, then reopen the
 * table with store::CatalogueView to check what was saved.
 */
#include "editors/editors.h"
#include "editors/set_wine/set_wine.h"
#include "editor_prompts.h"
#include "main_window/boxserver.h"
#include "station_files/stationsettings.h"
#include "station_fixture.h"

#include "platform/paths.h"
#include "platform/share.h"
#include "store/database.h"
#include "store/roomtables.h"
#include "test_files.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

using namespace ktv;
using namespace Qt::StringLiterals;
using namespace ktv::barstation;
using ktv::barstation::test::make_venue;
using ktv::barstation::test::prepare_editor_test_program;
using ktv::barstation::test::RecordingEditorPrompts;

namespace {

// Looks up a child by object name and returns null if there is none; choose and click check the
// pointer, while the other call sites assume the name exists.
template <typename T>
T *child(QObject &parent, const char *name)
{
    return parent.findChild<T *>(QLatin1String(name));
}

/** The editor of \a table, shown (which fills it) and active. */
std::unique_ptr<Set_wine> open_editor(const QString &table)
{
    // The table is set before show() because showing the editor is what fills it from the rooms
    // file.
    auto editor = std::make_unique<Set_wine>(station_rooms_file());
    editor->setRec_set(table);
    editor->show();
    editor->activateWindow();
    // Later checks depend on the editor being active, such as hasFocus and key clicks, but this
    // only warns so the test reports the real failure itself.
    if (!QTest::qWaitForWindowActive(editor.get()))
        qWarning("the catalogue editor did not become active");
    return editor;
}

QStringList codes_shown(Set_wine &editor)
{
    QStringList codes;
    auto *list = child<QListWidget>(editor, "List1");
    // Codes are read in list order, so a comparison with codes_stored also checks the order.
    for (int i = 0; i < list->count(); ++i)
        codes << list->item(i)->text();
    return codes;
}

QStringList codes_stored(const QString &table)
{
    QStringList codes;
    // A failed read yields an empty list, so the comparison fails on content rather than stopping
    // the helper.
    for (qint64 id : store::item_codes(station_rooms_file(), table).value_or(QList<qint64>{}))
        codes << QString::number(id);
    return codes;
}

void choose(Set_wine &editor, int row)
{
    auto *list = child<QListWidget>(editor, "List1");
    QListWidgetItem *item = list->item(row);
    QVERIFY(item);
    // Clicking the centre of the item's visual rectangle selects it through the view as a user
    // would, which fires the editor's own selection handling; a failed QVERIFY here returns only
    // from this helper.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QVERIFY(item->isSelected());
}

void click(Set_wine &editor, const char *name)
{
    auto *button = child<QPushButton>(editor, name);
    QVERIFY(button);
    // The button name is the failure message, and a hidden or disabled button fails here instead
    // of the click being silently ignored.
    QVERIFY2(button->isEnabled() && button->isVisibleTo(&editor), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

/** The image the picture area shows, for comparing with a file. */
QImage shown_picture(Set_wine &editor)
{
    // Converting to RGB32 makes the comparison ignore differences in pixel format between the
    // label's pixmap and a loaded file.
    return child<QLabel>(editor, "pic1")->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage file_picture(const QString &path, QSize size)
{
    // Scales with the aspect ratio kept and smooth filtering, the same way the test expects the
    // editor to fit a chosen picture into its area.
    return QImage(path).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class CatalogueEditorTest : public QObject
{
    Q_OBJECT

private:
    // Made in init and released in cleanup, so recorded messages and queued answers never carry
    // over from one test to the next.
    std::unique_ptr<RecordingEditorPrompts> m_prompts;

private Q_SLOTS:
    void initTestCase() { prepare_editor_test_program(); }

    void init()
    {
        // Rebuilt before every test, because tests delete rows, empty the coco table and edit
        // names that later tests expect to find unchanged.
        make_venue(3);
        m_prompts = std::make_unique<RecordingEditorPrompts>();
    }

    void cleanup() { m_prompts.reset(); }

    void opens_in_browse_mode_data()
    {
        QTest::addColumn<QString>("rec_set");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("picture");
        QTest::newRow("drinks") << u"wine"_s << u"wine"_s << QStringLiteral(u"编辑可供酒水列表") << u"catalogue_a.png"_s;
        QTest::newRow("small dishes") << u"disc"_s << u"disc"_s << QStringLiteral(u"编辑可供小碟列表") << u"catalogue_b.png"_s;
        QTest::newRow("coffee") << u"cafe"_s << u"cafe"_s << QStringLiteral(u"编辑可供咖啡列表") << u"catalogue_b.png"_s;
        QTest::newRow("soft drinks") << u"coco"_s << u"coco"_s << QStringLiteral(u"编辑可供饮料列表") << u"catalogue_b.png"_s;
        // An unknown rec_set such as "beer" falls back to the wine table, with its caption and
        // picture A.
        QTest::newRow("anything else") << u"beer"_s << u"wine"_s << QStringLiteral(u"编辑可供酒水列表") << u"catalogue_a.png"_s;
    }

    void opens_in_browse_mode()
    {
        QFETCH(QString, rec_set);
        QFETCH(QString, table);
        QFETCH(QString, caption);
        QFETCH(QString, picture);
        auto editor = open_editor(rec_set);
        QCOMPARE(editor->windowTitle(), caption);
        // The editor opens at a fixed size of 532 x 395.
        QCOMPARE(editor->size(), QSize(532, 395));
        QCOMPARE(codes_shown(*editor), codes_stored(table));
        QVERIFY(child<QListWidget>(*editor, "List1")->selectedItems().isEmpty());
        // In browse mode only adding is possible: the change button stays disabled until a row is
        // chosen.
        QVERIFY(!child<QPushButton>(*editor, "C_cng_pm_dj")->isEnabled());
        QCOMPARE(child<QPushButton>(*editor, "C_cng_pm_dj")->text(), QStringLiteral(u"修改品名单价"));
        QVERIFY(!child<QLineEdit>(*editor, "t_name")->isEnabled());
        QVERIFY(!child<QLineEdit>(*editor, "t_price")->isEnabled());
        QVERIFY(!child<QPushButton>(*editor, "c_picture")->isEnabled());
        QVERIFY(child<QPushButton>(*editor, "c_add")->isEnabled());
        // The view's first row stands in the disabled boxes.
        QVERIFY(!child<QLineEdit>(*editor, "t_name")->text().isEmpty());
        // Picture A or B, our own 200 x 240 artwork.
        const QString file = Set_wine::default_picture_file(rec_set);
        QCOMPARE(QFileInfo(file).fileName(), picture);
        QCOMPARE(QImage(file).size(), QSize(200, 240));
        QCOMPARE(shown_picture(*editor), QImage(file).convertToFormat(QImage::Format_RGB32));
        QVERIFY(m_prompts->informed.isEmpty());
    }

    void an_empty_catalogue_opens_empty_and_takes_a_first_item()
    {
        {
            // The table is emptied through a separate connection in an inner scope, so that handle
            // is closed before the editor opens the file.
            store::OpenOptions options;
            options.password = rooms_db_password();
            auto db = store::Database::open(rooms_db_path(), options);
            QVERIFY(db && db->execute(QStringLiteral("DELETE FROM coco")));
        }
        auto editor = open_editor(QStringLiteral("coco"));
        QCOMPARE(codes_shown(*editor), QStringList());
        QCOMPARE(child<QLineEdit>(*editor, "t_name")->text(), QString());
        QCOMPARE(shown_picture(*editor), QImage(Set_wine::default_picture_file(QStringLiteral("coco"))).convertToFormat(QImage::Format_RGB32));
        // Adding to an empty table, then typing a name and price and confirming, leaves exactly
        // one row, listed the same in the view and in the store.
        click(*editor, "c_add");
        child<QLineEdit>(*editor, "t_name")->setText(QStringLiteral(u"酸梅汤"));
        child<QLineEdit>(*editor, "t_price")->setText(QStringLiteral("6"));
        click(*editor, "C_cng_pm_dj");
        QCOMPARE(codes_shown(*editor), codes_stored(QStringLiteral("coco")));
        QCOMPARE(codes_shown(*editor).size(), 1);
        QVERIFY(m_prompts->informed.isEmpty());
    }

    void choosing_an_item_shows_it_and_allows_changing()
    {
        auto editor = open_editor(QStringLiteral("coco"));
        // Row 2 of the coco table in the fixture is the item with price 12.
        choose(*editor, 2);
        QCOMPARE(child<QLineEdit>(*editor, "t_name")->text(), QStringLiteral(u"橙汁"));
        QCOMPARE(child<QLineEdit>(*editor, "t_price")->text(), QStringLiteral("12"));
        QVERIFY(child<QPushButton>(*editor, "C_cng_pm_dj")->isEnabled());
        QVERIFY(child<QGroupBox>(*editor, "f_add_delete")->isEnabled());

        // The first click enters change mode: the button text changes, the list and the add and
        // delete group are disabled, and the edit boxes and picture button are enabled.
        click(*editor, "C_cng_pm_dj");
        QVERIFY(editor->changing());
        QCOMPARE(child<QPushButton>(*editor, "C_cng_pm_dj")->text(), QStringLiteral(u"确认修改"));
        QVERIFY(!child<QListWidget>(*editor, "List1")->isEnabled());
        QVERIFY(!child<QGroupBox>(*editor, "f_add_delete")->isEnabled());
        QVERIFY(child<QLineEdit>(*editor, "t_name")->isEnabled());
        QVERIFY(child<QLineEdit>(*editor, "t_price")->isEnabled());
        QVERIFY(child<QPushButton>(*editor, "c_picture")->isEnabled());
        // QTRY_VERIFY is used because the focus moves to the name box only once events are
        // processed.
        QTRY_VERIFY(child<QLineEdit>(*editor, "t_name")->hasFocus());

        child<QLineEdit>(*editor, "t_name")->setText(QStringLiteral(u"鲜榨橙汁"));
        child<QLineEdit>(*editor, "t_price")->setText(QStringLiteral("15"));
        // The second click saves and returns to browse mode.
        click(*editor, "C_cng_pm_dj");
        QVERIFY(!editor->changing());
        QCOMPARE(child<QPushButton>(*editor, "C_cng_pm_dj")->text(), QStringLiteral(u"修改品名单价"));
        QVERIFY(!child<QPushButton>(*editor, "C_cng_pm_dj")->isEnabled());  // until the next choice
        QVERIFY(child<QListWidget>(*editor, "List1")->isEnabled());
        QVERIFY(!child<QLineEdit>(*editor, "t_name")->isEnabled());

        // The saved row is found by its stored code at index 2, so this checks the file itself and
        // not only the boxes.
        store::CatalogueView view;
        QVERIFY(view.open(station_rooms_file(), QStringLiteral("coco")));
        QVERIFY(view.find(codes_stored(QStringLiteral("coco"))[2].toLongLong()));
        QCOMPARE(view.current()->name, QStringLiteral(u"鲜榨橙汁"));
        QCOMPARE(view.current()->price, QStringLiteral("15"));
    }

    void price_check_data()
    {
        QTest::addColumn<QString>("typed");
        // Expected prices: whole and negative numbers are kept, fractions round to the nearest
        // with halves to even (12.6 to 13, 12.5 to 12), 32767 is accepted, and 40000, letters or
        // an empty box are refused.
        QTest::addColumn<QString>("stored");  // empty: refused
        QTest::newRow("whole") << u"12"_s << u"12"_s;
        QTest::newRow("negative") << u"-5"_s << u"-5"_s;
        QTest::newRow("fraction to the nearest") << u"12.6"_s << u"13"_s;
        QTest::newRow("half to the even") << u"12.5"_s << u"12"_s;
        QTest::newRow("largest") << u"32767"_s << u"32767"_s;
        QTest::newRow("too large") << u"40000"_s << u""_s;
        QTest::newRow("letters") << u"abc"_s << u""_s;
        QTest::newRow("empty") << u""_s << u""_s;
    }

    void price_check()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        auto editor = open_editor(QStringLiteral("wine"));
        choose(*editor, 0);
        click(*editor, "C_cng_pm_dj");
        child<QLineEdit>(*editor, "t_price")->setText(typed);
        click(*editor, "C_cng_pm_dj");
        // Without find, the view's current row is the first one, the same row chosen as row 0.
        store::CatalogueView view;
        QVERIFY(view.open(station_rooms_file(), QStringLiteral("wine")));
        if (stored.isEmpty()) {
            // A refused price shows the amount message once, stays in change mode and sends the
            // focus back to the price box; the row keeps its fixture price of 15.
            QCOMPARE(m_prompts->informed, QStringList{QStringLiteral(u"请输入金额")});
            QVERIFY(editor->changing());
            QTRY_VERIFY(child<QLineEdit>(*editor, "t_price")->hasFocus());
            QCOMPARE(view.current()->price, QStringLiteral("15"));  // unchanged
        } else {
            QVERIFY(m_prompts->informed.isEmpty());
            QVERIFY(!editor->changing());
            QCOMPARE(view.current()->price, stored);
            // The box is not rewritten to the stored value, so for example "12.6" stays shown
            // while 13 is stored.
            QCOMPARE(child<QLineEdit>(*editor, "t_price")->text(), typed);  // the box keeps what was typed
        }
    }

    void leaving_the_boxes_checks_them()
    {
        auto editor = open_editor(QStringLiteral("wine"));
        // Key clicks go to the focused widget, so the window must be active before Enter is sent.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        choose(*editor, 0);
        click(*editor, "C_cng_pm_dj");
        auto *name = child<QLineEdit>(*editor, "t_name");
        auto *price = child<QLineEdit>(*editor, "t_price");
        QTRY_VERIFY(name->hasFocus());
        // A name of only spaces counts as empty: leaving the box replaces it with the placeholder
        // name the test expects.
        name->setText(QStringLiteral("   "));
        QTest::keyClick(name, Qt::Key_Return);  // Enter moves on to the price box
        QTRY_VERIFY(price->hasFocus());
        QCOMPARE(name->text(), QStringLiteral(u"品名"));
        price->setText(QStringLiteral("abc"));
        QTest::keyClick(price, Qt::Key_Return);  // Enter moves on to the change button
        // Leaving the price box with letters shows the amount message and keeps the focus on that
        // box.
        QTRY_COMPARE(m_prompts->informed, QStringList{QStringLiteral(u"请输入金额")});
        QTRY_VERIFY(price->hasFocus());
    }

    void adding_an_item_opens_it_for_changing()
    {
        auto editor = open_editor(QStringLiteral("disc"));
        const QStringList before = codes_stored(QStringLiteral("disc"));
        click(*editor, "c_add");
        const QStringList after = codes_stored(QStringLiteral("disc"));
        QCOMPARE(after.size(), before.size() + 1);
        // The new code is larger than the highest code before, and it is appended last in both the
        // store and the list.
        QVERIFY(after.last().toLongLong() > before.last().toLongLong());
        QCOMPARE(codes_shown(*editor), after);
        auto *list = child<QListWidget>(*editor, "List1");
        // The new row is selected and the editor is already in change mode, with an empty name box
        // that has the focus.
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->selectedItems().first()->text(), after.last());
        QVERIFY(editor->changing());
        QVERIFY(!child<QGroupBox>(*editor, "f_add_delete")->isEnabled());
        QTRY_VERIFY(child<QLineEdit>(*editor, "t_name")->hasFocus());
        QCOMPARE(child<QLineEdit>(*editor, "t_name")->text(), QString());

        // Confirmed with an empty name: the name becomes "品名".
        child<QLineEdit>(*editor, "t_price")->setText(QStringLiteral("9"));
        // Confirming with an empty name stores the placeholder name together with the typed price
        // of 9.
        click(*editor, "C_cng_pm_dj");
        store::CatalogueView view;
        QVERIFY(view.open(station_rooms_file(), QStringLiteral("disc")));
        QVERIFY(view.find(after.last().toLongLong()));
        QCOMPARE(view.current()->name, QStringLiteral(u"品名"));
        QCOMPARE(view.current()->price, QStringLiteral("9"));
    }

    void deleting_asks_with_the_name_shown()
    {
        auto editor = open_editor(QStringLiteral("wine"));
        const QStringList before = codes_stored(QStringLiteral("wine"));
        // With nothing selected, deleting only informs and asks no question.
        click(*editor, "c_delete");
        QCOMPARE(m_prompts->informed, QStringList{QStringLiteral(u"请选择要删除的物品代号")});
        QVERIFY(m_prompts->asked.isEmpty());

        choose(*editor, 1);
        // The answers are used in order: No for this click, Yes for the next one.
        m_prompts->answers = {false, true};
        click(*editor, "c_delete");
        const QString question = QStringLiteral(u"确认删除[燕京啤酒] ？");
        QCOMPARE(m_prompts->asked, QStringList{question});
        // The question names the selected item and defaults to No, and answering No leaves the
        // table unchanged.
        QCOMPARE(m_prompts->asked_default_no, QList<bool>{true});
        QCOMPARE(codes_stored(QStringLiteral("wine")), before);

        click(*editor, "c_delete");
        QStringList expected = before;
        expected.removeAt(1);
        QCOMPARE(codes_stored(QStringLiteral("wine")), expected);  // a gap: the others keep their codes
        QCOMPARE(codes_shown(*editor), expected);
        // After a deletion nothing is selected, so the change button is disabled again.
        QVERIFY(child<QListWidget>(*editor, "List1")->selectedItems().isEmpty());
        QVERIFY(!child<QPushButton>(*editor, "C_cng_pm_dj")->isEnabled());
    }

    void picture_is_chosen_kept_and_removed()
    {
        // Makes a real 120 x 160 JPEG and a file that is not an image in the photo folder that the
        // dialog is expected to start in.
        const QString photo_dir = platform::program_dir() + QStringLiteral("/photo");
        QVERIFY(QDir().mkpath(photo_dir));
        const QString picture = photo_dir + QStringLiteral("/beer.jpg");
        QImage image(120, 160, QImage::Format_RGB32);
        image.fill(QColor(0x20, 0x90, 0xE0));
        QVERIFY(image.save(picture, "JPG"));
        const QString broken = photo_dir + QStringLiteral("/broken.jpg");
        QVERIFY(ktv::test::write_file(broken, "not a picture"));

        auto editor = open_editor(QStringLiteral("wine"));
        const QImage picture_a = shown_picture(*editor);
        choose(*editor, 0);
        click(*editor, "C_cng_pm_dj");
        // The two queued files answer the next two picture dialogs in order: first the real
        // picture, then the broken file.
        m_prompts->files = {picture, broken};
        click(*editor, "c_picture");
        QCOMPARE(m_prompts->file_dialogs.size(), 1);
        QCOMPARE(m_prompts->file_dialogs[0][0], QStringLiteral(u"请选择相应图片"));
        // Each recorded dialog holds its caption, its filter and its start folder at indices 0, 1
        // and 2.
        QCOMPARE(QDir::cleanPath(m_prompts->file_dialogs[0][2]), photo_dir);
        QVERIFY(m_prompts->file_dialogs[0][1].contains(QStringLiteral("*.jpg")));
        QVERIFY(m_prompts->file_dialogs[0][1].contains(QStringLiteral("*.bmp")));
        QVERIFY(m_prompts->file_dialogs[0][1].contains(QStringLiteral("*.gif")));
        QCOMPARE(child<QLineEdit>(*editor, "t_photo")->text(), picture);
        const QImage shown = shown_picture(*editor);
        // The chosen picture is shown scaled to fit 201 x 241.
        QCOMPARE(shown, file_picture(picture, QSize(201, 241)));
        // A file that does not load changes nothing.
        click(*editor, "c_picture");
        QCOMPARE(child<QLineEdit>(*editor, "t_photo")->text(), picture);
        QCOMPARE(shown_picture(*editor), shown);
        // Confirming saves the picture path with the item.
        click(*editor, "C_cng_pm_dj");

        // Chosen again later, the item shows its picture.
        choose(*editor, 1);
        // Row 1 has no picture of its own and shows default picture A, while row 0 shows its saved
        // one.
        QCOMPARE(shown_picture(*editor), picture_a);
        choose(*editor, 0);
        QCOMPARE(shown_picture(*editor), shown);

        // Cancelling the dialog removes the picture once the change is confirmed.
        click(*editor, "C_cng_pm_dj");
        // The queued files are used up, so this dialog returns nothing: the path box is cleared
        // and the default picture shows at once.
        click(*editor, "c_picture");
        QCOMPARE(child<QLineEdit>(*editor, "t_photo")->text(), QString());
        QCOMPARE(shown_picture(*editor), picture_a);
        click(*editor, "C_cng_pm_dj");
        store::CatalogueView view;
        QVERIFY(view.open(station_rooms_file(), QStringLiteral("wine")));
        // The first row is row 0, whose picture path is now stored empty.
        QCOMPARE(view.current()->photo, QString());
    }

    void returning_in_change_mode_drops_the_changes()
    {
        auto editor = open_editor(QStringLiteral("wine"));
        choose(*editor, 0);
        click(*editor, "C_cng_pm_dj");
        child<QLineEdit>(*editor, "t_name")->setText(QStringLiteral(u"不要保存"));
        // Leaving from change mode hides the editor without saving the typed name, so the fixture
        // name remains.
        click(*editor, "c_back");
        QVERIFY(!editor->isVisible());
        store::CatalogueView view;
        QVERIFY(view.open(station_rooms_file(), QStringLiteral("wine")));
        QCOMPARE(view.current()->name, QStringLiteral(u"青岛啤酒"));
    }

    void menu_items_open_their_catalogue_while_stopped()
    {
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        // Port 0 lets the station listen on any free local port.
        options.port = 0;
        boxserver station(options);
        QStringList captions;
        // Each modal dialog is shown, its title recorded and then closed, so triggering an action
        // never blocks.
        m_prompts->on_dialog = [&captions](QDialog *dialog) {
            dialog->show();
            captions << dialog->windowTitle();
            dialog->close();
        };
        const char *items[] = {"asdf4", "asdf5", "asdf51", "asfd52"};
        for (const char *item : items)
            station.findChild<QAction *>(QLatin1String(item))->trigger();
        QVERIFY(captions.isEmpty());  // serving: nothing opens
        // Checking this radio button stops serving, after which the four actions open the drinks,
        // small dishes, coffee and soft drinks editors, in that order.
        station.findChild<QRadioButton *>(QStringLiteral("OP_work(0)"))->setChecked(true);
        for (const char *item : items)
            station.findChild<QAction *>(QLatin1String(item))->trigger();
        QCOMPARE(captions, (QStringList{QStringLiteral(u"编辑可供酒水列表"), QStringLiteral(u"编辑可供小碟列表"),
                                        QStringLiteral(u"编辑可供咖啡列表"), QStringLiteral(u"编辑可供饮料列表")}));
    }
};

QTEST_MAIN(CatalogueEditorTest)
#include "catalogue_editor_test.moc"
