/*
 * Tests the room editor box_x on the station's rooms file. The tests cover its number box, its
 * update button and its eight-text period table, the room count reset, and how the main board
 * follows both. init rebuilds a three-room venue and a fresh RecordingEditorPrompts before each
 * test. The prompts object supplies scripted answers and inputs, and records what was asked,
 * prompted and said, and which dialogs opened. Results are read back from the rooms file through
 * the store functions and from the boxall settings.
 */
#include "editors/box_x/box_x.h"
#include "editors/editors.h"
#include "editor_prompts.h"
#include "main_window/boxserver.h"
#include "main_window/roomcell.h"
#include "station_files/stationsettings.h"
#include "station_fixture.h"

#include "platform/share.h"
#include "profile/profile.h"
#include "store/database.h"
#include "store/roomtables.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace ktv;
using namespace Qt::StringLiterals;
using namespace ktv::barstation;
using ktv::barstation::test::make_venue;
using ktv::barstation::test::prepare_editor_test_program;
using ktv::barstation::test::RecordingEditorPrompts;

namespace {

template <typename T>
T *child(QObject &parent, const QString &name)
{
    return parent.findChild<T *>(name);
}

// Returns "<missing>" when no line edit has the name, so a missing box fails every comparison,
// even one against an empty text.
QString box_text(QWidget &w, const char *name)
{
    auto *box = child<QLineEdit>(w, QLatin1String(name));
    return box ? box->text() : QStringLiteral("<missing>");
}

// Enter makes the editor act on the typed number: it loads, adds or rejects the room. Without
// Enter only the text changes, and a later update uses whatever number then stands in the box.
void type_number(box_x &editor, const QString &text, bool enter)
{
    auto *c_box1 = child<QComboBox>(editor, QStringLiteral("c_box1"));
    QVERIFY(c_box1);
    c_box1->setEditText(text);
    if (enter)
        QTest::keyClick(c_box1->lineEdit(), Qt::Key_Return);
}

// A failed read becomes {-1}, which matches no real list of room numbers.
QList<qint64> rooms_in_file()
{
    return store::room_numbers(station_rooms_file()).value_or(QList<qint64>{-1});
}

}  // namespace

class RoomEditorTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init and dropped in cleanup, so scripted answers and recorded prompts never carry
    // from one test into the next.
    std::unique_ptr<RecordingEditorPrompts> m_prompts;

private Q_SLOTS:
    void initTestCase() { prepare_editor_test_program(); }

    void init()
    {
        make_venue(3);
        m_prompts = std::make_unique<RecordingEditorPrompts>();
    }

    void cleanup() { m_prompts.reset(); }

    void opens_with_the_rooms_listed_and_the_boxes_empty()
    {
        box_x editor(station_rooms_file());
        QCOMPARE(editor.windowTitle(), QStringLiteral(u"包厢设置"));
        QCOMPARE(editor.size(), QSize(574, 348));
        auto *c_box1 = child<QComboBox>(editor, QStringLiteral("c_box1"));
        QVERIFY(c_box1);
        QCOMPARE(c_box1->currentText(), QStringLiteral("1"));
        QStringList items;
        for (int i = 0; i < c_box1->count(); ++i)
            items << c_box1->itemText(i);
        QCOMPARE(items, (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        for (const char *name : {"box_alias", "box_ip", "timevalue1", "timevalue4", "bak"})
            QCOMPARE(box_text(editor, name), QString());
        QVERIFY(!editor.periods_shown());
        // The periods button sits at a third of the editor's 574-pixel width; integer division
        // gives 191.
        QCOMPARE(child<QPushButton>(editor, QStringLiteral("c_times"))->x(), 574 / 3);
        QVERIFY(m_prompts->informed.isEmpty());
    }

    // The number box accepts whole numbers from 1 to 100. Leading digits are enough, so "3rd"
    // finds room 3 while the box keeps the typed text. An unknown number asks whether to add the
    // room: yes adds it under the alias 包厢7, and no falls back to room 1. Letters, 0, 101 and an
    // empty box show the error text and leave the alias empty. The last two columns are the number
    // box text and the rooms file afterwards.
    void number_paths_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("informed");
        QTest::addColumn<QString>("shown_alias");
        QTest::addColumn<QString>("number_after");
        QTest::addColumn<QList<qint64>>("rooms_after");
        const QString bad = QStringLiteral(u"包厢号错，只能是数字，从1到100！");
        const QList<qint64> three{1, 2, 3};
        QTest::newRow("found") << u"2"_s << true << true << QStringList() << QStringList() << QStringLiteral(u"包房2") << u"2"_s << three;
        QTest::newRow("found with trailing text") << u"3rd"_s << true << true << QStringList() << QStringList()
                                                  << QStringLiteral(u"包房3") << u"3rd"_s << three;
        QTest::newRow("not found, added") << u"7"_s << true << true << QStringList{QStringLiteral(u"是否增加包厢7")}
                                          << QStringList() << QStringLiteral(u"包厢7") << u"7"_s << QList<qint64>{1, 2, 3, 7};
        QTest::newRow("not found, not added") << u"7"_s << true << false << QStringList{QStringLiteral(u"是否增加包厢7")}
                                              << QStringList() << QStringLiteral(u"包房1") << u"1"_s << three;
        QTest::newRow("chosen from the list") << u"2"_s << false << true << QStringList() << QStringList()
                                              << QStringLiteral(u"包房2") << u"2"_s << three;
        QTest::newRow("letters") << u"abc"_s << true << true << QStringList() << QStringList{bad} << QString() << u"abc"_s << three;
        QTest::newRow("zero") << u"0"_s << true << true << QStringList() << QStringList{bad} << QString() << u"0"_s << three;
        QTest::newRow("above a hundred") << u"101"_s << true << true << QStringList() << QStringList{bad} << QString() << u"101"_s << three;
        QTest::newRow("empty") << u""_s << true << true << QStringList() << QStringList{bad} << QString() << u""_s << three;
    }

    void number_paths()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(bool, answer);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, informed);
        QFETCH(QString, shown_alias);
        QFETCH(QString, number_after);
        QFETCH(QList<qint64>, rooms_after);
        // One scripted answer, used only by the question about adding the room.
        m_prompts->answers = {answer};

        box_x editor(station_rooms_file());
        auto *c_box1 = child<QComboBox>(editor, QStringLiteral("c_box1"));
        if (enter) {
            type_number(editor, typed, true);
        } else {
            const int index = c_box1->findText(typed);
            QVERIFY(index >= 0);
            c_box1->setCurrentIndex(index);
            // setCurrentIndex does not emit activated, which Qt emits for user choices, so the
            // test emits it to act like a pick from the list.
            Q_EMIT c_box1->activated(index);
        }
        QCOMPARE(m_prompts->asked, asked);
        QCOMPARE(m_prompts->informed, informed);
        QCOMPARE(box_text(editor, "box_alias"), shown_alias);
        QCOMPARE(c_box1->currentText(), number_after);
        QCOMPARE(rooms_in_file(), rooms_after);
        if (!shown_alias.isEmpty()) {
            QCOMPARE(box_text(editor, "box_ip"), QStringLiteral("127.0.0.1"));
            QCOMPARE(box_text(editor, "timevalue1"), QStringLiteral("0"));
            QCOMPARE(box_text(editor, "bak"), QStringLiteral(" "));
        }
        if (rooms_after.contains(7))
            QVERIFY(c_box1->findText(QStringLiteral("7")) >= 0);  // the added room joins the list
    }

    // Room 2 is loaded with Enter, then 3 is typed without Enter. The update writes row 3, the
    // number standing in the box, and leaves room 2 unchanged. The invalid "x" in timevalue3 and
    // the untouched timevalue4 are both stored as "0". alias_saved carries the room number and the
    // new alias.
    void update_writes_the_row_whose_number_stands_in_the_box()
    {
        box_x editor(station_rooms_file());
        QSignalSpy saved(&editor, &box_x::alias_saved);
        type_number(editor, QStringLiteral("2"), true);
        // Another number typed without Enter: the boxes go to that room.
        type_number(editor, QStringLiteral("3"), false);
        child<QLineEdit>(editor, QStringLiteral("box_alias"))->setText(QStringLiteral(u"贵宾房"));
        child<QLineEdit>(editor, QStringLiteral("box_ip"))->setText(QStringLiteral("192.0.2.3"));
        child<QLineEdit>(editor, QStringLiteral("timevalue1"))->setText(QStringLiteral("120"));
        child<QLineEdit>(editor, QStringLiteral("timevalue2"))->setText(QStringLiteral("88.5"));
        child<QLineEdit>(editor, QStringLiteral("timevalue3"))->setText(QStringLiteral("x"));
        child<QLineEdit>(editor, QStringLiteral("bak"))->setText(QStringLiteral(u"靠窗"));
        QTest::mouseClick(child<QPushButton>(editor, QStringLiteral("c_update")), Qt::LeftButton);
        QCOMPARE(m_prompts->informed, QStringList{QStringLiteral(u"更新成功")});
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0][0].toInt(), 3);
        QCOMPARE(saved[0][1].toString(), QStringLiteral(u"贵宾房"));

        const auto three = store::find_room(station_rooms_file(), 3);
        QVERIFY(three);
        QCOMPARE(three->box_alias, QStringLiteral(u"贵宾房"));
        QCOMPARE(three->box_ip, QStringLiteral("192.0.2.3"));
        QCOMPARE(three->timevalue, (std::array<QString, 4>{QStringLiteral("120"), QStringLiteral("88.5"), QStringLiteral("0"), QStringLiteral("0")}));
        QCOMPARE(three->bak, QStringLiteral(u"靠窗"));
        QCOMPARE(store::find_room(station_rooms_file(), 2)->box_alias, QStringLiteral(u"包房2"));

        // A number without a row: nothing written, nothing said.
        m_prompts->informed.clear();
        // 55 has no row, so update writes nothing, shows nothing and emits nothing.
        type_number(editor, QStringLiteral("55"), false);
        QTest::mouseClick(child<QPushButton>(editor, QStringLiteral("c_update")), Qt::LeftButton);
        QVERIFY(m_prompts->informed.isEmpty());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(rooms_in_file(), (QList<qint64>{1, 2, 3}));
    }

    // While hidden, the period frame sits at the editor's right edge; when shown it moves to a
    // third of the width. The texts are stored exactly as typed, with spaces, an empty text and
    // non-times included. In round two the boxes show the saved texts and are changed and then
    // cancelled, so the stored texts stay as they were.
    void period_table_keeps_the_texts_as_typed()
    {
        box_x editor(station_rooms_file());
        auto *frame = child<QGroupBox>(editor, QStringLiteral("f_times"));
        QVERIFY(frame);
        QCOMPARE(frame->x(), editor.width());
        const QStringList typed = {u"10:00"_s, u"14:00"_s, u"下午两点"_s, u" 18:00 "_s, QString(), u"not a time"_s, u"22:00"_s, u"02:00"_s};
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(child<QPushButton>(editor, QStringLiteral("c_times")), Qt::LeftButton);
            QVERIFY(editor.periods_shown());
            QCOMPARE(frame->x(), editor.width() / 3);
            for (int k = 0; k < 8; ++k) {
                auto *box = child<QComboBox>(editor, QStringLiteral("c_time1(%1)").arg(k));
                QVERIFY(box);
                QCOMPARE(box->currentText(), round == 0 ? QString() : typed[k]);
                box->setEditText(round == 0 ? typed[k] : QStringLiteral("changed"));
            }
            // First round saves, second cancels.
            QTest::mouseClick(child<QPushButton>(editor, QLatin1String(round == 0 ? "c_times_ok" : "c_times_cancel")),
                              Qt::LeftButton);
            QVERIFY(!editor.periods_shown());
            const auto stored = store::read_periods(station_rooms_file());
            QVERIFY(stored);
            for (int k = 0; k < 8; ++k)
                QCOMPARE((*stored)[size_t(k)], typed[k]);
        }
    }

    // With every row of the times table deleted, opening and saving the table says nothing and
    // creates a row. Box 7 is the eighth and last period text.
    void period_table_without_its_row_gets_one()
    {
        {
            store::OpenOptions options;
            options.password = rooms_db_password();
            auto db = store::Database::open(rooms_db_path(), options);
            QVERIFY(db && db->execute(QStringLiteral("DELETE FROM times")));
        }
        box_x editor(station_rooms_file());
        QTest::mouseClick(child<QPushButton>(editor, QStringLiteral("c_times")), Qt::LeftButton);
        QVERIFY(editor.periods_shown());
        QVERIFY(m_prompts->informed.isEmpty());
        child<QComboBox>(editor, QStringLiteral("c_time1(7)"))->setEditText(QStringLiteral("23:59"));
        QTest::mouseClick(child<QPushButton>(editor, QStringLiteral("c_times_ok")), Qt::LeftButton);
        QCOMPARE((*store::read_periods(station_rooms_file()))[7], QStringLiteral("23:59"));
    }

    // Columns: the answer to the warning, the typed count, the final message, the stored ALLBOX
    // text and the count read back. Counts from 1 to 100 are accepted. ALLBOX keeps the typed
    // text, while the count rounds a half to even, so 12.5 → 12 and 13.5 → 14. The answer no ends
    // the reset without any message.
    void room_reset_data()
    {
        QTest::addColumn<bool>("go_on");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("allbox");
        QTest::addColumn<int>("rooms");
        const QString wrong = QStringLiteral(u"输入错误,本次操作取消!");
        const QString done = QStringLiteral(u"更新成功,请退出程序重新运行!");
        QTest::newRow("twelve") << true << u"12"_s << done << u"12"_s << 12;
        QTest::newRow("zero") << true << u"0"_s << wrong << u"3"_s << 3;
        QTest::newRow("empty or cancelled") << true << u""_s << wrong << u"3"_s << 3;
        QTest::newRow("above a hundred") << true << u"101"_s << wrong << u"3"_s << 3;
        QTest::newRow("letters") << true << u"abc"_s << wrong << u"3"_s << 3;
        QTest::newRow("a hundred") << true << u"100"_s << done << u"100"_s << 100;
        QTest::newRow("a half goes to the even twelve") << true << u"12.5"_s << done << u"12.5"_s << 12;
        QTest::newRow("a half goes to the even fourteen") << true << u"13.5"_s << done << u"13.5"_s << 14;
        QTest::newRow("answered no") << false << u"12"_s << u""_s << u"3"_s << 3;
    }

    void room_reset()
    {
        QFETCH(bool, go_on);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, allbox);
        QFETCH(int, rooms);
        // An opening moment for room 2 and an extra room 60 are set up. A reset must then replace
        // all four rows and leave the START entry untouched.
        QVERIFY(Profile(boxall_path()).write_str("START", "2", "2026-12-13 20:15:00"));
        QVERIFY(store::add_room(station_rooms_file(), 60, QStringLiteral("60")));
        m_prompts->answers = {go_on};
        m_prompts->inputs = {typed};
        // Returns true only when the count was accepted and written. The warning is asked each
        // time, but the count is prompted for only after a yes.
        const bool reset = reset_room_count(nullptr, station_rooms_file());
        QCOMPARE(reset, message.startsWith(QStringLiteral(u"更新成功")));
        QCOMPARE(m_prompts->asked, QStringList{QStringLiteral(u"重设包房参数将会使以前的包房参数丢失，确认要继续？")});
        QCOMPARE(m_prompts->prompts, go_on ? QStringList{QStringLiteral(u"输入KTV包房总数（不含大厅）")} : QStringList());
        QCOMPARE(m_prompts->informed, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(read_boxall_ini(QStringLiteral("BOX"), QStringLiteral("ALLBOX"), QString()), allbox);
        QCOMPARE(room_count_setting(), rooms);
        const QList<qint64> numbers = rooms_in_file();
        // After a reset the file holds as many rooms as the count, and the last number equals the
        // count: for 12, the last room is 12, named 包房12.
        if (reset) {
            QCOMPARE(numbers.size(), rooms);
            QCOMPARE(numbers.last(), qint64(rooms));
            const auto last = store::find_room(station_rooms_file(), rooms);
            QCOMPARE(last->box_alias, QStringLiteral(u"包房%1").arg(rooms));
        } else {
            QCOMPARE(numbers, (QList<qint64>{1, 2, 3, 60}));
        }
        // The opening moments are not the reset's business.
        QCOMPARE(read_boxall_ini(QStringLiteral("START"), QStringLiteral("2"), QString()), QStringLiteral("2026-12-13 20:15:00"));
    }

    void board_and_wire_read_the_count_alike()
    {
        // Fractions follow the same rounding as the reset, so 12.6 → 13. make_venue runs on each
        // pass to start again from twenty rooms.
        const struct { const char *allbox; int rooms; } cases[] = {{"12.5", 12}, {"13.5", 14}, {"12.6", 13}, {"7", 7}};
        for (const auto &c : cases) {
            make_venue(20);
            QVERIFY(Profile(boxall_path()).write_str("BOX", "ALLBOX", c.allbox));
            StationOptions options;
            options.address = QHostAddress::LocalHost;
            options.port = 0;
            boxserver station(options);
            // The board has a cell for the last counted room and none past it.
            QVERIFY2(station.cell(c.rooms), c.allbox);
            QVERIFY2(!station.cell(c.rooms + 1), c.allbox);
            QCOMPARE(station.station()->room_count(), c.rooms);
            QCOMPARE(room_count_setting(), c.rooms);
            // The opening frame offers the same rooms (all closed here).
            station.show_opening_frame();
            auto *rooms = station.findChild<QComboBox *>(QStringLiteral("c_fanhao"));
            QVERIFY(rooms);
            QCOMPARE(rooms->count(), c.rooms);
            QCOMPARE(rooms->itemText(rooms->count() - 1), QString::number(c.rooms));
        }
    }

    void the_menu_opens_the_editor_only_while_stopped_and_the_board_follows()
    {
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        boxserver station(options);
        auto *action = station.findChild<QAction *>(QStringLiteral("asdf2"));
        QVERIFY(action);
        // asdf2 is the menu entry for the room editor; while the station is serving, no dialog
        // opens.
        action->trigger();  // serving: the editor stays closed
        QVERIFY(m_prompts->dialogs.isEmpty());

        // Checking OP_work(0) stops serving, which the next check confirms.
        station.findChild<QRadioButton *>(QStringLiteral("OP_work(0)"))->setChecked(true);
        QVERIFY(!station.station()->serving());
        // The callback runs while the editor dialog is open: it renames room 2 and updates before
        // the dialog returns.
        m_prompts->on_dialog = [](QDialog *dialog) {
            auto *editor = qobject_cast<box_x *>(dialog);
            QVERIFY(editor);
            type_number(*editor, QStringLiteral("2"), true);
            child<QLineEdit>(*editor, QStringLiteral("box_alias"))->setText(QStringLiteral(u"生日房"));
            QTest::mouseClick(child<QPushButton>(*editor, QStringLiteral("c_update")), Qt::LeftButton);
        };
        action->trigger();
        QCOMPARE(m_prompts->dialogs, QStringList{u"box_x"_s});
        // Only cell 2's tooltip takes the new alias; cell 1 keeps its own.
        QCOMPARE(station.cell(2)->toolTip(), QStringLiteral(u"生日房"));
        QCOMPARE(station.cell(1)->toolTip(), QStringLiteral(u"包房1"));

        // The reset from the menu asks its questions too.
        m_prompts->answers = {true};
        m_prompts->inputs = {QStringLiteral("5")};
        station.findChild<QAction *>(QStringLiteral("asdf20"))->trigger();
        QCOMPARE(room_count_setting(), 5);
        QCOMPARE(rooms_in_file().size(), 5);
        QCOMPARE(station.station()->room_count(), 5);
    }
};

QTEST_MAIN(RoomEditorTest)
#include "room_editor_test.moc"
