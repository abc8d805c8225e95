// The shutdown box and the exit procedure, against a shutdown command that
// only records that it ran.
#include "desk_fixture.h"

#include "room/room.h"
#include "main_menu/roomdesk.h"
#include "room/playerlink.h"
#include "room/request_queue.h"
#include "shutdown/exit_console.h"
#include "shutdown/shut_cpu.h"

#include "platform/singleinstance.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace desk_test;

namespace {

/**
 * Keys as the remote sends them: digits are the main keyboard's, 'k' the
 * keypad's 5, '\r' Enter, '\b' Backspace, 'F' the F2 key, 'a' the letter A.
 */
void keys(QWidget *w, const QString &sequence)
{
    // Each listed character maps to one key click; any other character sends no key.
    for (QChar c : sequence) {
        if (c.isDigit())
            QTest::keyClick(w, Qt::Key(Qt::Key_0 + c.digitValue()), Qt::NoModifier);
        else if (c == u'k')
            QTest::keyClick(w, Qt::Key_5, Qt::KeypadModifier);
        else if (c == u'\r')
            QTest::keyClick(w, Qt::Key_Return);
        else if (c == u'\b')
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (c == u'F')
            QTest::keyClick(w, Qt::Key_F2);
        else if (c == u'a')
            QTest::keyClick(w, Qt::Key_A);
    }
}

// Kept in the folder named by KTV_TEST_TMP; init removes it before each test.
QString recorder_path()
{
    return QDir(qEnvironmentVariable("KTV_TEST_TMP")).filePath(QStringLiteral("shutdowns.txt"));
}

/** How often the shutdown command ran. */
int shutdowns()
{
    // Counts lines, since each run of the command appends one. A missing file, as right after
    // init, counts as 0.
    QFile f(recorder_path());
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

}  // namespace

class ShutdownTest : public QObject
{
    Q_OBJECT

private:
    Watch *watch = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // Done once for all tests. The command placed in KTV_SHUTDOWN_CMD appends "off" to the
        // recorder file, so each shutdown adds exactly one line.
        ktv::ui::install_font_substitutions();
        // The shutdown command only writes a line, without a shell of ours.
        qputenv("KTV_SHUTDOWN_CMD",
                QFile::encodeName(QStringLiteral("/bin/sh -c \"echo off >> %1\"").arg(recorder_path())));
    }

    void init()
    {
        // Removing the recorder file resets shutdowns() to 0 for each test.
        QFile::remove(recorder_path());
        watch = fresh_console();
    }

    void cleanup()
    {
        delete watch;
        watch = nullptr;
        // The exit test hides the cursor; showing it here means a row that stops early does not
        // leave it hidden for later tests.
        ktv::ui::show_cursor();
    }

    void the_box_is_laid_out_red_with_its_question_hidden()
    {
        shut_CPU box(room());
        box.show();
        QCOMPARE(box.size(), QSize(355, 169));
        QCOMPARE(box.windowTitle(), QStringLiteral("关机"));
        QVERIFY(box.windowFlags().testFlag(Qt::FramelessWindowHint));
        // The box is frameless and red. The question panel covers nearly the whole box but stays
        // hidden until the password is accepted.
        QCOMPARE(box.palette().color(QPalette::Window), QColor(0xFF, 0x00, 0x00));
        QCOMPARE(box.prompt->text(), QStringLiteral("请输入关机密码:"));
        QCOMPARE(box.prompt->geometry(), QRect(24, 24, 257, 41));
        QCOMPARE(box.password_field->geometry(), QRect(120, 80, 169, 41));
        // The field holds at most eight characters, so a ninth typed digit is dropped.
        QCOMPARE(box.password_field->maxLength(), 8);
        QCOMPARE(box.question_panel->geometry(), QRect(8, 8, 337, 153));
        QVERIFY(!box.question_panel->isVisible());
        QCOMPARE(box.question->text(), QStringLiteral("删除排队的歌曲?"));
        QCOMPARE(box.yes_button->text(), QStringLiteral("是的"));
        QCOMPARE(box.yes_button->geometry(), QRect(24, 88, 113, 33));
        QCOMPARE(box.keep_button->text(), QStringLiteral("不删,下次可用"));
        QCOMPARE(box.keep_button->geometry(), QRect(168, 88, 129, 33));
        // With no SHUTPW setting the password is 830947.
        QCOMPARE(box.password(), QStringLiteral("830947"));
        // Typed digits show as asterisks.
        keys(&box, QStringLiteral("12"));
        QCOMPARE(box.password_field->displayText(), QStringLiteral("**"));
    }

    void keys_on_the_box_data()
    {
        // A row's shutpw is written to SYSTEM/SHUTPW only when it is not null, so the null rows
        // test the default password. Any key but a digit or Return closes the box, and Return with
        // a wrong password closes it too. Because the field keeps eight characters, 8309477 and a
        // nine-character setting never match.
        QTest::addColumn<QString>("shutpw");  // null: the setting is missing
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("question");
        const QString none;
        QTest::newRow("nine digits leave eight") << none << QStringLiteral("123456789") << true
                                                 << QStringLiteral("12345678") << false;
        QTest::newRow("keypad 5 closes") << none << QStringLiteral("83k") << false << QStringLiteral("83") << false;
        QTest::newRow("Backspace closes") << none << QStringLiteral("83\b") << false << QStringLiteral("83") << false;
        QTest::newRow("the queue key closes") << none << QStringLiteral("F") << false << QString() << false;
        QTest::newRow("the default password and confirm") << none << QStringLiteral("830947\r") << true
                                                           << QStringLiteral("830947") << true;
        QTest::newRow("a wrong password and confirm close") << none << QStringLiteral("83094\r") << false
                                                            << QStringLiteral("83094") << false;
        QTest::newRow("one digit too many does not match") << none << QStringLiteral("8309477\r") << false
                                                           << QStringLiteral("8309477") << false;
        QTest::newRow("the password of the setting") << QStringLiteral("2468") << QStringLiteral("2468\r") << true
                                                     << QStringLiteral("2468") << true;
        QTest::newRow("letters in the setting: the letter closes")
            << QStringLiteral("12a4") << QStringLiteral("12a") << false << QStringLiteral("12") << false;
        QTest::newRow("letters in the setting: digits alone never match")
            << QStringLiteral("12a4") << QStringLiteral("124\r") << false << QStringLiteral("124") << false;
        QTest::newRow("a setting longer than eight never matches")
            << QStringLiteral("123456789") << QStringLiteral("123456789\r") << false << QStringLiteral("12345678")
            << false;
    }
    void keys_on_the_box()
    {
        QFETCH(QString, shutpw);
        QFETCH(QString, typed);
        if (!shutpw.isNull())
            settings("SYSTEM", "SHUTPW", shutpw);
        // The queue file is written here only to check that keys never touch it.
        put(QStringLiteral("out/qv_array.qv"), queue_line_for_test());
        shut_CPU box(room());
        // password_accepted fires once on a match; at the same time the question appears and focus
        // moves to the yes button.
        QSignalSpy accepted(&box, &shut_CPU::password_accepted);
        box.show();
        keys(&box, typed);
        QTEST(box.isVisible(), "open");
        QTEST(box.password_field->text(), "field");
        QTEST(box.question_shown(), "question");
        QFETCH(bool, question);
        QCOMPARE(accepted.count(), question ? 1 : 0);
        if (question)
            QCOMPARE(box.focusWidget(), box.yes_button);
        // Acceptance sends PAUSE to the player; every other row sends nothing.
        QTRY_COMPARE(watch->commands, question ? QStringList{QStringLiteral("PAUSE")} : QStringList());
        // Keys alone never switch the computer off or touch the queue.
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), queue_line_for_test());
        QCOMPARE(shutdowns(), 0);
    }

    void the_answer_decides_about_the_queue_data()
    {
        // Return with the yes button focused deletes the queue. Right or Tab first moves to the
        // keep button, so the queue is kept. Escape on the question does nothing. Every answer
        // ends in one shutdown and the box hiding.
        QTest::addColumn<QString>("answer");  // keys after the question came up
        QTest::addColumn<bool>("queue_kept");
        QTest::newRow("confirm at once: yes") << QStringLiteral("\r") << false;
        QTest::newRow("to the keep button first") << QStringLiteral("right\r") << true;
        QTest::newRow("Tab to the keep button") << QStringLiteral("tab\r") << true;
        QTest::newRow("Esc does nothing, then yes") << QStringLiteral("esc\r") << false;
    }
    void the_answer_decides_about_the_queue()
    {
        QFETCH(QString, answer);
        put(QStringLiteral("out/qv_array.qv"), queue_line_for_test());
        shut_CPU box(room());
        box.show();
        keys(&box, QStringLiteral("830947\r"));
        QVERIFY(box.question_shown());
        if (answer.startsWith(QStringLiteral("right")))
            QTest::keyClick(&box, Qt::Key_Right);
        else if (answer.startsWith(QStringLiteral("tab")))
            QTest::keyClick(box.focusWidget(), Qt::Key_Tab);
        else if (answer.startsWith(QStringLiteral("esc"))) {
            QTest::keyClick(&box, Qt::Key_Escape);
            QVERIFY(box.isVisible());
            QVERIFY(box.question_shown());
            QCOMPARE(shutdowns(), 0);
        }
        QTest::keyClick(&box, Qt::Key_Return);
        QTEST(QFileInfo::exists(queue_file_path()), "queue_kept");
        QTRY_COMPARE(shutdowns(), 1);
        QVERIFY(!box.isVisible());
    }

    void the_buttons_answer_a_mouse_click_too()
    {
        put(QStringLiteral("out/qv_array.qv"), queue_line_for_test());
        shut_CPU box(room());
        box.show();
        keys(&box, QStringLiteral("830947\r"));
        // A click on the keep button answers the same way its key does: the queue stays and the
        // shutdown command runs once.
        QTest::mouseClick(box.keep_button, Qt::LeftButton);
        QVERIFY(QFileInfo::exists(queue_file_path()));
        QTRY_COMPARE(shutdowns(), 1);
    }

    void the_shutdown_key_opens_the_box_over_the_main_screen()
    {
        room().seams().open_shutdown_box = nullptr;  // the real, modal box
        roomdesk *menu = shown_menu();
        QString seen;
        // The box is modal, so type() below does not return until the box closes. This zero timer
        // runs inside the box's event loop, records the title and closes the box with a non-digit
        // key.
        QTimer::singleShot(0, this, [&seen] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<shut_CPU *>(modal)) {
                seen = box->windowTitle();
                QTest::keyClick(box, Qt::Key_Down);  // any key but a digit closes it
            }
        });
        // q on the menu opens the shutdown box.
        type(menu, QStringLiteral("q"));
        QCOMPARE(seen, QStringLiteral("关机"));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(menu->isVisible());
        QCOMPARE(shutdowns(), 0);
    }

    // DEBUG decides how the exit ends. A missing DEBUG, or DEBUG 1 with WIDE 1, ends the console;
    // DEBUG 0 or a value that is not a number switches the computer off.
    void the_exit_code_ends_the_player_then_the_console_or_the_computer_data()
    {
        QTest::addColumn<QString>("debug");  // null: the setting is missing
        QTest::addColumn<QString>("wide");
        QTest::addColumn<bool>("console_ends");
        QTest::newRow("DEBUG missing: the console ends") << QString() << QString() << true;
        QTest::newRow("DEBUG 1, WIDE 1: the console ends") << QStringLiteral("1") << QStringLiteral("1") << true;
        QTest::newRow("DEBUG 0: the computer is switched off") << QStringLiteral("0") << QString() << false;
        QTest::newRow("DEBUG not a number: switched off") << QStringLiteral("x") << QString() << false;
    }
    void the_exit_code_ends_the_player_then_the_console_or_the_computer()
    {
        QFETCH(QString, debug);
        QFETCH(QString, wide);
        QFETCH(bool, console_ends);
        room().seams().exit_procedure = nullptr;  // the real exit procedure
        if (!debug.isNull())
            settings("SYSTEM", "DEBUG", debug);
        if (!wide.isNull())
            settings("SCREEN", "WIDE", wide);
        // Player and companion files; the exit procedure removes them only after the windows were
        // asked to close.
        put(QStringLiteral("sys/qv_mainplay"), "player");
        put(QStringLiteral("sys/dar_are"), "companion");
        put(QStringLiteral("out/qv_array.qv"), queue_line_for_test());
        const QString name = QStringLiteral("ktv-exit-test");
        // A held single-instance name, which the exit must release so that the next console can
        // acquire it.
        auto instance = std::make_unique<ktv::platform::SingleInstance>(name);
        QVERIFY(instance->acquire());
        room().hold_instance_name(std::move(instance));

        // What happens in which order: the words sent and the windows asked to close.
        QStringList steps;
        QElapsedTimer since_uld;
        QObject scope;  // the observers go with this test row
        // Each word the player link sends is logged, and uld starts the clock used to time the
        // window close.
        connect(&room().player(), &PlayerLink::sent, &scope, [&](const QString &word) {
            steps.append(word);
            if (word == QLatin1String("uld"))
                since_uld.start();
        });
        qint64 close_after_ms = -1;
        // Replaces the real window closing: it logs the title and the time since uld.
        room().seams().close_windows_titled = [&](const QString &text) {
            steps.append(QStringLiteral("close ") + text);
            close_after_ms = since_uld.elapsed();
            // The player's files are still there while its windows close.
            QVERIFY(QFileInfo::exists(prog() + QStringLiteral("/sys/qv_mainplay")));
        };

        roomdesk *menu = shown_menu();
        ktv::ui::hide_cursor();
        type(menu, QStringLiteral("k58W"));

        // The key W is KuiT as well: its key-down sends "FBP" before the character completes the code.
        QCOMPARE(steps, (QStringList{QStringLiteral("FBP"), QStringLiteral("uld"), QStringLiteral("close DAR_ARE")}));
        // close_after_ms stays -1 if no close happened, which fails here as well.
        QVERIFY2(close_after_ms >= 190, qPrintable(QString::number(close_after_ms)));
        QVERIFY(!QFileInfo::exists(prog() + QStringLiteral("/sys/qv_mainplay")));
        QVERIFY(!QFileInfo::exists(prog() + QStringLiteral("/sys/dar_are")));
        // The held instance is given up, and the same name can be acquired again.
        QCOMPARE(room().instance_name(), nullptr);
        ktv::platform::SingleInstance next(name);
        QVERIFY(next.acquire());  // the name is free for the next console
        QVERIFY(!ktv::ui::cursor_hidden());
        QTRY_VERIFY(watch->commands.contains(QStringLiteral("uld")));
        // ends counts how often the console ended: once for the console rows, and never when the
        // computer is switched off, where the shutdown command runs once instead.
        QCOMPARE(watch->ends, console_ends ? 1 : 0);
        if (console_ends) {
            QTest::qWait(300);  // time enough for a shutdown command to leave its line
            QCOMPARE(shutdowns(), 0);
        } else {
            QTRY_COMPARE(shutdowns(), 1);
            QVERIFY(menu->isVisible());  // the console stays on screen meanwhile
        }
        // The exit leaves the queue for the next guests.
        QCOMPARE(get(QStringLiteral("out/qv_array.qv")), queue_line_for_test());
    }

private:
    // One fixed record, written before each test and compared after it, to show that the queue
    // file is left untouched.
    static QByteArray queue_line_for_test() { return "\"G:\\songs\\1.dat\",\"5\",\"one\"\r\n"; }
};

QTEST_MAIN(ShutdownTest)
#include "shutdown_test.moc"
