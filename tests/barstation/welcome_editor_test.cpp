/*
 * Tests the welcome-words editor all_set, the message window msg2box and the station menu actions
 * that open them, by finding their widgets through object names. Before each test function, init
 * builds a five-room venue, deletes the words file and installs a fresh RecordingEditorPrompts,
 * which records the information messages and dialogs instead of showing them. The words file holds
 * one double-quoted entry per CRLF line, with the test's bytes built by g(). all_set reads it when
 * constructed and writes it back only when it closes.
 */
#include "editors/all_set/all_set.h"
#include "editors/editors.h"
#include "editors/msg2box/msg2box.h"
#include "editor_prompts.h"
#include "main_window/boxserver.h"
#include "station_files/stationsettings.h"
#include "station_fixture.h"

#include "platform/share.h"
#include "profile/profile.h"
#include "test_files.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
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
using ktv::test::g;
using ktv::test::read_file;
using ktv::test::write_file;

namespace {

template <typename T>
T *child(QObject &parent, const char *name)
{
    // Returns null when no descendant has that object name, as findChild does.
    return parent.findChild<T *>(QLatin1String(name));
}

QStringList entries(QListWidget *list)
{
    // Collects the item texts in row order.
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

void click(QWidget &window, const char *name)
{
    auto *button = child<QPushButton>(window, name);
    // QVERIFY returns only from this helper, so a missing button fails the test while the caller
    // goes on to its next line.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

const QString welcome = QStringLiteral(u"欢迎光临");

}  // namespace

class WelcomeEditorTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RecordingEditorPrompts> m_prompts;

private Q_SLOTS:
    void initTestCase() { prepare_editor_test_program(); }

    void init()
    {
        // The words file is removed so a file left by an earlier test function is never read.
        make_venue(5);
        QFile::remove(welcome_words_path());
        m_prompts = std::make_unique<RecordingEditorPrompts>();
    }

    void cleanup() { m_prompts.reset(); }

    // The file read holds an empty line, kept as an empty entry, and a quoted comma, kept inside
    // one entry. The default word is added twice and then a blank-only word; deleting with nothing
    // chosen does nothing. Command4 then closes the window and writes the list in its order.
    void editor_lists_adds_deletes_and_rewrites_the_file()
    {
        QVERIFY(write_file(welcome_words_path(), "\"" + g(u"生日快乐") + "\"\r\n\r\n\"a, b\"\r\n"));
        all_set editor;
        QCOMPARE(editor.windowTitle(), QStringLiteral(u"参数设置"));
        QCOMPARE(editor.size(), QSize(410, 356));
        auto *list = child<QListWidget>(editor, "List1");
        QCOMPARE(entries(list), (QStringList{QStringLiteral(u"生日快乐"), QString(), u"a, b"_s}));
        QCOMPARE(child<QLineEdit>(editor, "Text1")->text(), welcome);

        click(editor, "Command1");
        click(editor, "Command1");  // the same word twice
        child<QLineEdit>(editor, "Text1")->setText(QStringLiteral("  "));
        click(editor, "Command1");  // blanks as they are
        click(editor, "Command2");  // nothing chosen: nothing deleted
        // Three entries read plus three added: duplicates and blank-only words are both kept.
        QCOMPARE(list->count(), 6);
        list->setCurrentRow(0);
        click(editor, "Command2");
        QCOMPARE(entries(list), (QStringList{QString(), u"a, b"_s, welcome, welcome, u"  "_s}));
        QVERIFY(read_file(welcome_words_path()).startsWith("\"" + g(u"生日快乐")));  // written only on closing

        click(editor, "Command4");
        QVERIFY(!editor.isVisible());
        // Row 0 was deleted, so the file starts with the empty entry, written as a pair of quotes.
        QCOMPARE(read_file(welcome_words_path()),
                 "\"\"\r\n\"a, b\"\r\n\"" + g(welcome) + "\"\r\n\"" + g(welcome) + "\"\r\n\"  \"\r\n");
        QVERIFY(m_prompts->informed.isEmpty());

        all_set again;
        // A new editor reads back exactly the words the first one held.
        QCOMPARE(entries(child<QListWidget>(again, "List1")), editor.words());
    }

    void words_that_cannot_be_kept_are_refused_data()
    {
        // Each row pairs a word that the editor must refuse with the information message it must
        // show.
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("message");
        QTest::newRow("double quote") << QStringLiteral("say \"hi\"") << QStringLiteral(u"欢迎词中不能有双引号(\")，请改用其它符号。");
        QTest::newRow("not in GBK") << QStringLiteral(u"欢迎 🎤") << QStringLiteral(u"欢迎词中有无法保存的字符，请修改。");
    }

    // A refused word is not added and exactly one message is shown. Closing through the close box
    // still writes the file, which is empty for an empty list.
    void words_that_cannot_be_kept_are_refused()
    {
        QFETCH(QString, word);
        QFETCH(QString, message);
        all_set editor;
        child<QLineEdit>(editor, "Text1")->setText(word);
        click(editor, "Command1");
        QCOMPARE(m_prompts->informed, QStringList{message});
        QCOMPARE(child<QListWidget>(editor, "List1")->count(), 0);
        editor.show();
        editor.close();  // the close box saves too
        QVERIFY(QFile::exists(welcome_words_path()));
        QCOMPARE(read_file(welcome_words_path(), "missing"), QByteArray());  // an empty list: an empty file
    }

    // msg2box receives a predicate for open rooms and lists only the venue's rooms for which it
    // holds, so room 7, past the five rooms, is left out. The combo offers the file's words, but
    // its current text is a fixed greeting, not the first word.
    void message_window_offers_the_words_and_the_open_rooms()
    {
        QVERIFY(write_file(welcome_words_path(), "\"" + g(welcome) + "\"\r\n\"" + g(u"生日快乐") + "\"\r\n"));
        const QList<int> open = {2, 4, 7};  // room 7 is beyond the five rooms
        msg2box window([&open](int room) { return open.contains(room); });
        QCOMPARE(window.windowTitle(), QStringLiteral(u"发给包房的信息"));
        QCOMPARE(window.size(), QSize(459, 262));
        auto *combo = child<QComboBox>(window, "Combo1");
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, (QStringList{welcome, QStringLiteral(u"生日快乐")}));
        QCOMPARE(combo->currentText(), QStringLiteral(u"澜屿KTV点歌欢迎您!"));
        QCOMPARE(entries(child<QListWidget>(window, "L_boxx")), (QStringList{u"2"_s, u"4"_s}));
        QCOMPARE(child<QLabel>(window, "Label1")->text(), QStringLiteral(u"已 有 客 人 的 包 房"));
        QVERIFY(!child<QPushButton>(window, "Command3")->isVisibleTo(&window));

        // The send buttons do nothing: no message, no file changed.
        const QByteArray before = read_file(welcome_words_path());
        // With a room chosen, both send buttons are clicked; neither shows a message nor touches
        // the words file.
        child<QListWidget>(window, "L_boxx")->setCurrentRow(0);
        click(window, "Command1");
        click(window, "C_ALL");
        QVERIFY(m_prompts->informed.isEmpty());
        QCOMPARE(read_file(welcome_words_path()), before);
    }

    void message_window_without_words_or_guests()
    {
        // With no words file and no room open, both lists are empty, and the combo still shows the
        // fixed greeting.
        msg2box window([](int) { return false; });
        QCOMPARE(child<QComboBox>(window, "Combo1")->count(), 0);
        QCOMPARE(child<QComboBox>(window, "Combo1")->currentText(), QStringLiteral(u"澜屿KTV点歌欢迎您!"));
        QCOMPARE(child<QListWidget>(window, "L_boxx")->count(), 0);
    }

    // Builds the full main window on a free port with room 3 open and triggers its menu actions by
    // object name. The message window opens beside it, not modal, and is gone after Command2. The
    // editor action shows no dialog while serving; once OP_work(0) is checked, all_set opens as a
    // dialog.
    void the_menu_opens_both_windows()
    {
        make_venue(5, 3);
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        boxserver station(options);
        // The message window is there while serving, beside the main window.
        station.findChild<QAction *>(QStringLiteral("asdf12"))->trigger();
        auto *window = station.findChild<msg2box *>(QStringLiteral("msg2box"));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(entries(child<QListWidget>(*window, "L_boxx")), QStringList{u"3"_s});
        click(*window, "Command2");
        // The window disappears only after events are processed, so the check is retried until it
        // does.
        QTRY_VERIFY(!station.findChild<msg2box *>(QStringLiteral("msg2box")));  // closed and gone

        // The editor only while stopped.
        station.findChild<QAction *>(QStringLiteral("asdf31"))->trigger();
        QVERIFY(m_prompts->dialogs.isEmpty());
        station.findChild<QRadioButton *>(QStringLiteral("OP_work(0)"))->setChecked(true);
        // Runs inside the dialog: types a word, adds it and closes, so the file ends up holding
        // just that word.
        m_prompts->on_dialog = [](QDialog *dialog) {
            child<QLineEdit>(*dialog, "Text1")->setText(QStringLiteral(u"新年快乐"));
            click(*dialog, "Command1");
            click(*dialog, "Command4");
        };
        station.findChild<QAction *>(QStringLiteral("asdf31"))->trigger();
        QCOMPARE(m_prompts->dialogs, QStringList{u"all_set"_s});
        QCOMPARE(read_file(welcome_words_path()), "\"" + g(u"新年快乐") + "\"\r\n");
    }
};

QTEST_MAIN(WelcomeEditorTest)
#include "welcome_editor_test.moc"
