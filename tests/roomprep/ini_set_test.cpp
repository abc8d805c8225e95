/*
 * Drives the room-settings dialog ini_set through Qt Test. Each case prepares the settings file
 * and console files under the program folder, builds the dialog, and clicks or types into its
 * controls. It then checks the widgets, the INI keys read back through Profile, where the console
 * builds ended up, and the messages gathered in a RecordingPrompts object's informed list. Builds
 * are told apart by the text inside roomdesk, d.dll and s.dll. Renaming the computer runs the
 * command named by KTV_SET_HOSTNAME_CMD, so cases set it to touch, false, true or small shell
 * scripts and set it back to /bin/true afterwards.
 */
#include "settings/ini_set.h"

#include "tool/pictures.h"
#include "prep_fixture.h"
#include "recording_prompts.h"

#include "platform/paths.h"
#include "profile/profile.h"
#include "test_files.h"
#include "text/gbk.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using ktv::Profile;
using ktv::roomprep::ini_set;

namespace {

using ktv::roomprep::test::child;
using ktv::roomprep::test::require_isolated_run;
using ktv::roomprep::test::settings_file;
using ktv::test::write_file;
// Passes the same "<missing>" second argument to the shared helper for every read in this file, so
// all comparisons below use one form.
QByteArray read_file(const QString &path) { return ktv::test::read_file(path, "<missing>"); }

// Buttons are found by their caption rather than by object name. The first exact match in
// findChildren order wins. With no match, qFatal aborts the whole run, so the return after it is
// not reached.
QPushButton *button_with_text(QWidget &w, const QString &text)
{
    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    qFatal("no button %s", qPrintable(text));
    return nullptr;
}

}  // namespace

// Each private slot is one Qt Test case. A slot ending in _data feeds rows to the slot of the same
// name without that suffix, and init runs before every case.
class IniSetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first case and before the first init, which deletes the program folder
    // recursively.
    void initTestCase()
    {
        require_isolated_run();
    }

    // Removing the whole program folder and recreating only "sys" gives every case a clean start:
    // no settings file and no console builds. A swap or a rename left by one case therefore cannot
    // reach the next.
    void init()
    {
        QDir(ktv::platform::program_dir()).removeRecursively();
        QDir().mkpath(ktv::platform::program_dir() + QStringLiteral("/sys"));
    }

    // Checks what a missing settings file yields on screen, then the exact keys, values and order
    // that the first save writes.
    void fresh_file_shows_the_defaults_and_ok_writes_them()
    {
        // A fresh installation: not even the "sys" folder is there yet.
        QDir(ktv::platform::program_dir() + QStringLiteral("/sys")).removeRecursively();
        RecordingPrompts prompts;
        ini_set dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("本机设定"));
        // The size is compared exactly, 434 by 423 pixels, not as a minimum.
        QCOMPARE(dialog.size(), QSize(434, 423));
        QCOMPARE(child<QLineEdit>(dialog, "t_box_n")->text(), QString());
        QCOMPARE(child<QLineEdit>(dialog, "call_s_n")->text(), QString());
        QCOMPARE(child<QLineEdit>(dialog, "ipvalue")->text(), QStringLiteral("127.0.0.1"));
        // With the by-name choice iporname_0, the bar-name field is enabled while the address
        // field and its ping button are not. clicks_change_what_is_enabled_and_shown checks the
        // reverse.
        QVERIFY(child<QRadioButton>(dialog, "iporname_0")->isChecked());
        QVERIFY(child<QLineEdit>(dialog, "call_s_n")->isEnabled());
        QVERIFY(!child<QLineEdit>(dialog, "ipvalue")->isEnabled());
        QVERIFY(!child<QPushButton>(dialog, "ping1")->isEnabled());
        QVERIFY(child<QRadioButton>(dialog, "facesele_0")->isChecked());
        QCOMPARE(child<QRadioButton>(dialog, "facesele_0")->text(), QStringLiteral("单界面"));
        // The exchange box is disabled under the single interface facesele_0 and unchecked because
        // nothing was read.
        QVERIFY(!child<QCheckBox>(dialog, "exchangeit")->isEnabled());
        QVERIFY(!child<QCheckBox>(dialog, "exchangeit")->isChecked());
        QVERIFY(child<QRadioButton>(dialog, "solu1_0")->isChecked());
        QCOMPARE(child<QScrollBar>(dialog, "ori_left")->value(), 0);
        QCOMPARE(child<QScrollBar>(dialog, "ori_top")->value(), 0);
        QVERIFY(child<QRadioButton>(dialog, "sele_remo1_0")->isChecked());
        QCOMPARE(child<QRadioButton>(dialog, "sele_remo1_0")->text(), QStringLiteral("遥控器2"));
        QCOMPARE(child<QLineEdit>(dialog, "shut_hotKey")->text(), QStringLiteral("Q"));
        QCOMPARE(child<QLineEdit>(dialog, "shut_pw")->text(), QStringLiteral("205364"));
        QCOMPARE(child<QLineEdit>(dialog, "shut_pw")->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QLineEdit>(dialog, "S_NAME")->text(), QStringLiteral("QV_SERVER"));
        // Opening alone creates no file; only the click on 确定 below writes one.
        QVERIFY(!QFileInfo::exists(settings_file()));

        // The spy is attached before the click so that the single accepted emission is counted.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        button_with_text(dialog, QStringLiteral("确定"))->click();
        QCOMPARE(accepted.count(), 1);

        const Profile ini(settings_file());
        // Each row is section, key and the raw bytes expected after the first save. SIN=1 is the
        // single interface chosen by default and CNG=0 the unchecked exchange box; the data rows
        // further down show the same mapping.
        const struct { const char *section, *key, *value; } expected[] = {
            {"BOXSVR", "REDOZAZ", ""},       {"BOXSVR", "REDOZAZIP", "127.0.0.1"}, {"BOXSVR", "IPORNAME", "0"},
            {"SCREEN", "CNG", "0"},          {"SCREEN", "SIN", "1"},               {"SYSTEM", "REMOTYPE", "0"},
            {"SCREEN", "widep", "0"},        {"SYSTEM", "LOGOX", "0"},             {"SYSTEM", "LOGOY", "0"},
            {"SYSTEM", "shutpw", "205364"},  {"SYSTEM", "PRE_SHUT", "Q"},          {"BOXSVR", "SERVER_NAME", "QV_SERVER"},
        };
        for (const auto &e : expected)
            QCOMPARE(ini.read_raw(e.section, e.key), QByteArray(e.value));
        // MY_NUM stays absent because 确定 does not write the room name;
        // room_name_button_writes_renames_and_asks_for_a_restart shows that only 设包厢名 does.
        QVERIFY(!ini.contains("BOXSVR", "MY_NUM"));

        // Within each section the keys appear in the order they were saved.
        const QByteArray text = read_file(settings_file());
        // Every key is searched with a leading newline, so it only matches at the start of a line.
        // indexOf gives -1 for an absent key, which fails the strictly increasing check because
        // last starts at -1.
        qsizetype last = -1;
        for (const char *key : {"REDOZAZ=", "REDOZAZIP=", "IPORNAME=", "SERVER_NAME="}) {
            const qsizetype at = text.indexOf(QByteArray("\n") + key);
            QVERIFY2(at > last, key);
            last = at;
        }
        // Reset for the SYSTEM keys: order is checked within each section, not across sections.
        last = -1;
        for (const char *key : {"REMOTYPE=", "LOGOX=", "LOGOY=", "shutpw=", "PRE_SHUT="}) {
            const qsizetype at = text.indexOf(QByteArray("\n") + key);
            QVERIFY2(at > last, key);
            last = at;
        }
        // A first save swaps no build, so no message is expected.
        QVERIFY(prompts.informed.isEmpty());
    }

    void opening_reads_stored_values_data()
    {
        // Each row gives an INI text and lists the option buttons that must be checked and the
        // controls that must be enabled or disabled. It also gives the expected exchange box and
        // the two logo bar values.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("checked");      // option buttons expected chosen
        QTest::addColumn<QStringList>("enabled");      // controls expected enabled
        QTest::addColumn<QStringList>("disabled");     // controls expected disabled
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");

        // IPORNAME=1 picks by address, enabling ipvalue and ping1 and disabling call_s_n. SIN=0
        // picks the dual interface, which enables exchangeit, and CNG=1 checks it. widep=1 and
        // REMOTYPE=2 pick solu1_1 and sele_remo1_2. The bars take 150 and 600, 600 being their
        // maximum.
        QTest::newRow("by address, dual, 800*600, remote 4")
            << QByteArray("[BOXSVR]\r\nIPORNAME=1\r\n[SCREEN]\r\nSIN=0\r\nCNG=1\r\nwidep=1\r\n"
                          "[SYSTEM]\r\nREMOTYPE=2\r\nLOGOX=150\r\nLOGOY=600\r\n")
            << QStringList{QStringLiteral("iporname_1"), QStringLiteral("facesele_1"), QStringLiteral("solu1_1"),
                           QStringLiteral("sele_remo1_2")}
            << QStringList{QStringLiteral("ipvalue"), QStringLiteral("ping1"), QStringLiteral("exchangeit")}
            << QStringList{QStringLiteral("call_s_n")} << true << 150 << 600;
        // Expected outcome: IPORNAME=x leaves iporname_0 and the empty SIN still leads to the dual
        // interface. widep=7 gives solu1_1, REMOTYPE=5 leaves sele_remo1_0 and CNG=abc leaves the
        // box unchecked. LOGOX=700 and LOGOY=-50 leave both bars at 0 rather than moving them to
        // 600 and 0.
        QTest::newRow("unreadable values keep the controls' defaults")
            << QByteArray("[BOXSVR]\r\nIPORNAME=x\r\n[SCREEN]\r\nSIN=\r\nCNG=abc\r\nwidep=7\r\n"
                          "[SYSTEM]\r\nREMOTYPE=5\r\nLOGOX=700\r\nLOGOY=-50\r\n")
            << QStringList{QStringLiteral("iporname_0"), QStringLiteral("facesele_1"), QStringLiteral("solu1_1"),
                           QStringLiteral("sele_remo1_0")}
            << QStringList{QStringLiteral("call_s_n"), QStringLiteral("exchangeit")}
            << QStringList{QStringLiteral("ipvalue"), QStringLiteral("ping1")} << false << 0 << 0;
        // SIN=1 gives the single interface, so exchangeit is disabled even though CNG=1 still
        // checks it. The missing BOXSVR section leaves the address controls as they start.
        QTest::newRow("remote 1, single interface")
            << QByteArray("[SYSTEM]\r\nREMOTYPE=1\r\n[SCREEN]\r\nSIN=1\r\nCNG=1\r\n")
            << QStringList{QStringLiteral("sele_remo1_1"), QStringLiteral("facesele_0"), QStringLiteral("solu1_0")}
            << QStringList{} << QStringList{QStringLiteral("exchangeit")} << true << 0 << 0;
    }

    void opening_reads_stored_values()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        QFETCH(bool, exchange);
        QFETCH(int, left);
        QFETCH(int, top);
        // The file is written before the dialog is constructed, because the stored values are read
        // when it opens.
        QVERIFY(write_file(settings_file(), ini));
        RecordingPrompts prompts;
        ini_set dialog;
        for (const QString &name : checked)
            QVERIFY2(dialog.findChild<QRadioButton *>(name)->isChecked(), qPrintable(name));
        for (const QString &name : enabled)
            QVERIFY2(dialog.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        for (const QString &name : disabled)
            QVERIFY2(!dialog.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        QCOMPARE(child<QCheckBox>(dialog, "exchangeit")->isChecked(), exchange);
        QCOMPARE(child<QScrollBar>(dialog, "ori_left")->value(), left);
        QCOMPARE(child<QScrollBar>(dialog, "ori_top")->value(), top);
        // remote ends as the index of the checked button among the three, or 0 if none is. The
        // picture beside the choice must equal the pixmap from remote_cell for that index; both
        // are compared as images.
        int remote = 0;
        for (int i = 0; i < 3; ++i) {
            if (dialog.findChild<QRadioButton *>(QStringLiteral("sele_remo1_%1").arg(i))->isChecked())
                remote = i;
        }
        QCOMPARE(child<QLabel>(dialog, "i_remo")->pixmap().toImage(),
                 ktv::roomprep::pictures::remote_cell(remote).toImage());
        // Opening never swaps the console build.
        QVERIFY(prompts.informed.isEmpty());
    }

    /** Every caption is shown whole on one line, off the dialog's edges, with no field or button over it. */
    void every_caption_is_shown_whole()
    {
        RecordingPrompts prompts;
        ini_set dialog;
        // Only a 4-pixel margin on the left and right is kept clear; captions may touch the top
        // and bottom edges.
        const QRect inside = QRect(QPoint(0, 0), dialog.size()).adjusted(4, 0, -4, 0);  // off the left and right edges
        int captions = 0;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            // Hidden labels and labels without text, such as picture-only ones, are skipped and
            // not counted.
            if (label->isHidden() || label->text().isEmpty())
                continue;
            ++captions;
            const QString text = label->text();
            const QFontMetrics metrics = label->fontMetrics();
            // The width must hold the whole text advance, and a height under two lines means the
            // caption does not wrap.
            QVERIFY2(label->width() >= metrics.horizontalAdvance(text), qPrintable(text));
            QVERIFY2(label->height() < 2 * metrics.height(), qPrintable(text));  // one line
            const QRect on_dialog(label->mapTo(&dialog, QPoint(0, 0)), label->size());
            QVERIFY2(inside.contains(on_dialog), qPrintable(text));
            // Overlap is tested against the area the text really covers from the label's top-left
            // corner. A label widget wider than its text may therefore extend under a field.
            const QRect text_rect(on_dialog.topLeft(), QSize(metrics.horizontalAdvance(text), metrics.height()));
            for (QWidget *other : dialog.findChildren<QWidget *>()) {
                // Only line edits and buttons count as covering widgets; push, radio and check
                // buttons all derive from QAbstractButton. Other labels and the scroll bars may
                // overlap a caption.
                if (!qobject_cast<QLineEdit *>(other) && !qobject_cast<QAbstractButton *>(other))
                    continue;
                const QRect other_rect(other->mapTo(&dialog, QPoint(0, 0)), other->size());
                QVERIFY2(!other_rect.intersects(text_rect),
                         qPrintable(text + QStringLiteral(" under ") + other->objectName()));
            }
        }
        // At least four captions must have been checked, so the loop cannot pass by skipping
        // everything.
        QVERIFY(captions >= 4);
    }

    void the_dialog_hands_back_what_the_controls_show()
    {
        QVERIFY(write_file(settings_file(), "[BOXSVR]\r\nREDOZAZ=BAR1\r\nIPORNAME=1\r\n[SYSTEM]\r\nREMOTYPE=2\r\n"));
        RecordingPrompts prompts;
        ini_set dialog;
        // read_room_settings parses the same file, so the dialog's opening state must equal the
        // parser's result field for field. Here that means bar_name BAR1 and bar_by_address true.
        ktv::settings::RoomSettings expected = ktv::settings::read_room_settings(settings_file());
        QCOMPARE(dialog.settings_chosen(), expected);
        QCOMPARE(expected.bar_name, QStringLiteral("BAR1"));
        QVERIFY(expected.bar_by_address);
        // Each change maps to one field: iporname_0 clears bar_by_address, sele_remo1_1 sets
        // remote_type 1, S_NAME sets server_name and ori_top sets logo_y. The struct is updated to
        // match and compared before saving.
        child<QRadioButton>(dialog, "iporname_0")->click();
        child<QRadioButton>(dialog, "sele_remo1_1")->click();
        child<QLineEdit>(dialog, "S_NAME")->setText(QStringLiteral("SONGS2"));
        child<QScrollBar>(dialog, "ori_top")->setValue(100);
        expected.bar_by_address = false;
        expected.remote_type = 1;
        expected.server_name = QStringLiteral("SONGS2");
        expected.logo_y = 100;
        QCOMPARE(dialog.settings_chosen(), expected);
        button_with_text(dialog, QStringLiteral("确定"))->click();
        // Parsing the saved file must give the same struct, which ties what 确定 writes to what
        // settings_chosen returns.
        QCOMPARE(ktv::settings::read_room_settings(settings_file()), expected);
    }

    void clicks_change_what_is_enabled_and_shown()
    {
        RecordingPrompts prompts;
        ini_set dialog;
        child<QRadioButton>(dialog, "iporname_1")->click();
        QVERIFY(!child<QLineEdit>(dialog, "call_s_n")->isEnabled());
        QVERIFY(child<QLineEdit>(dialog, "ipvalue")->isEnabled());
        QVERIFY(child<QPushButton>(dialog, "ping1")->isEnabled());
        child<QRadioButton>(dialog, "iporname_0")->click();
        QVERIFY(child<QLineEdit>(dialog, "call_s_n")->isEnabled());
        QVERIFY(!child<QPushButton>(dialog, "ping1")->isEnabled());

        const QImage cells[3] = {ktv::roomprep::pictures::remote_cell(0).toImage(),
                                 ktv::roomprep::pictures::remote_cell(1).toImage(),
                                 ktv::roomprep::pictures::remote_cell(2).toImage()};
        // The three remote pictures must differ from one another; otherwise the pixmap checks
        // below could pass without the picture changing.
        QVERIFY(cells[0] != cells[1] && cells[1] != cells[2]);
        // Starting at 2 moves away from the default 0, so every click changes the choice and the
        // last one returns to it.
        for (int n : {2, 1, 0}) {
            dialog.findChild<QRadioButton *>(QStringLiteral("sele_remo1_%1").arg(n))->click();
            QCOMPARE(child<QLabel>(dialog, "i_remo")->pixmap().toImage(), cells[n]);
        }
    }

    void hot_key_keeps_the_last_character()
    {
        RecordingPrompts prompts;
        ini_set dialog;
        QLineEdit *hot = child<QLineEdit>(dialog, "shut_hotKey");
        // Key_X without a modifier types a lower-case x, and the field keeps it as typed.
        QTest::keyClick(hot, Qt::Key_X, Qt::NoModifier);
        QCOMPARE(hot->text(), QStringLiteral("x"));
        // The field holds a single character, and each new key replaces it rather than being
        // refused: x, then Y, then 7. The last one is what 确定 writes as PRE_SHUT.
        QTest::keyClicks(hot, QStringLiteral("Y"));
        QCOMPARE(hot->text(), QStringLiteral("Y"));
        QTest::keyClicks(hot, QStringLiteral("7"));
        QCOMPARE(hot->text(), QStringLiteral("7"));
        button_with_text(dialog, QStringLiteral("确定"))->click();
        QCOMPARE(Profile(settings_file()).read_raw("SYSTEM", "PRE_SHUT"), QByteArray("7"));
    }

    void limits_of_the_text_fields()
    {
        RecordingPrompts prompts;
        ini_set dialog;
        const struct { const char *name; int max; } limits[] = {
            {"t_box_n", 10}, {"call_s_n", 10}, {"ipvalue", 15}, {"S_NAME", 12}, {"shut_pw", 8}, {"shut_hotKey", 1}};
        // maxLength limits per field: 10 for the room and bar names, 15 for an IPv4 address, 12
        // for the server name, 8 for the password and 1 for the hot key.
        for (const auto &l : limits)
            QCOMPARE(child<QLineEdit>(dialog, l.name)->maxLength(), l.max);
        // Both logo bars share the same maximum of 600 and a single step of 50.
        for (const char *bar : {"ori_left", "ori_top"}) {
            QCOMPARE(child<QScrollBar>(dialog, bar)->maximum(), 600);
            QCOMPARE(child<QScrollBar>(dialog, bar)->singleStep(), 50);
        }
    }

    void long_stored_values_are_saved_uncut()
    {
        // Every stored value is longer than its field's limit: 14 characters against call_s_n's
        // 10, 16 against S_NAME's 12, 10 against shut_pw's 8, and 2 against the hot key's 1. Each
        // is expected on screen and back in the file unshortened.
        const QByteArray before("[BOXSVR]\r\nREDOZAZ=BAR_STATION_01\r\nSERVER_NAME=SONG_SERVER_MAIN\r\n"
                                "[SYSTEM]\r\nshutpw=1234567890\r\nPRE_SHUT=F1\r\n");
        QVERIFY(write_file(settings_file(), before));
        RecordingPrompts prompts;
        ini_set dialog;
        QCOMPARE(child<QLineEdit>(dialog, "call_s_n")->text(), QStringLiteral("BAR_STATION_01"));
        button_with_text(dialog, QStringLiteral("确定"))->click();
        const Profile ini(settings_file());
        QCOMPARE(ini.read_raw("BOXSVR", "REDOZAZ"), QByteArray("BAR_STATION_01"));
        QCOMPARE(ini.read_raw("BOXSVR", "SERVER_NAME"), QByteArray("SONG_SERVER_MAIN"));
        QCOMPARE(ini.read_raw("SYSTEM", "shutpw"), QByteArray("1234567890"));
        QCOMPARE(ini.read_raw("SYSTEM", "PRE_SHUT"), QByteArray("F1"));
    }

    void hint_shows_while_the_room_name_has_the_focus()
    {
        RecordingPrompts prompts;
        ini_set dialog;
        // The window must be shown and active before setFocus has an effect, hence the wait. QTRY_
        // polls because focus changes arrive as events.
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLabel *hint = child<QLabel>(dialog, "l_hint");
        child<QLineEdit>(dialog, "S_NAME")->setFocus();
        // The hint is hidden while S_NAME has focus and shows while t_box_n has it.
        QTRY_VERIFY(!hint->isVisible());
        child<QLineEdit>(dialog, "t_box_n")->setFocus();
        QTRY_VERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("包厢名改变后要重起动这台电脑才能生效！"));
        // ipvalue, disabled under the by-name choice, becomes another focusable field. The hint
        // must still hide when focus leaves t_box_n for S_NAME.
        child<QLineEdit>(dialog, "ipvalue")->setEnabled(true);
        child<QLineEdit>(dialog, "S_NAME")->setFocus();
        QTRY_VERIFY(!hint->isVisible());
    }

    void enter_in_a_field_neither_saves_nor_renames()
    {
        QVERIFY(write_file(settings_file(), "[BOXSVR]\r\nMY_NUM=01\r\n"));
        const QByteArray before = read_file(settings_file());
        RecordingPrompts prompts;
        ini_set dialog;
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QSignalSpy finished(&dialog, &QDialog::finished);
        // Both Return and the keypad Enter are pressed in each field, since either can trigger a
        // QDialog's default button.
        for (const char *name : {"t_box_n", "call_s_n", "shut_pw", "S_NAME"}) {
            QLineEdit *edit = child<QLineEdit>(dialog, name);
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClick(edit, Qt::Key_Enter);
        }
        // Open dialog, no finished signal, no message and an unchanged file together show that
        // neither the save nor the room-name button fired.
        QVERIFY(dialog.isVisible());
        QCOMPARE(finished.count(), 0);
        QVERIFY(prompts.informed.isEmpty());
        QCOMPARE(read_file(settings_file()), before);
    }

    void closing_saves_nothing_but_a_swap_stays()
    {
        const QByteArray before("[BOXSVR]\r\nREDOZAZ=BAR\r\n[SCREEN]\r\nSIN=1\r\n");
        QVERIFY(write_file(settings_file(), before));
        // roomdesk starts with the single build and d.dll with the dual build.
        QVERIFY(write_file(ktv::platform::program_path(u"\\roomdesk"), "single build"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\d.dll"), "dual build"));
        RecordingPrompts prompts;
        {
            ini_set dialog;
            dialog.show();
            child<QLineEdit>(dialog, "call_s_n")->setText(QStringLiteral("OTHER"));
            child<QLineEdit>(dialog, "S_NAME")->setText(QStringLiteral("NEWSRV"));
            // Choosing the dual interface swaps the files at once, on the click, before any save.
            child<QRadioButton>(dialog, "facesele_1")->click();
            QSignalSpy rejected(&dialog, &QDialog::rejected);
            dialog.close();
            QCOMPARE(rejected.count(), 1);
        }
        // close() rejects the dialog, and the settings file keeps its bytes. The swap done by the
        // click stays: roomdesk holds the dual build and s.dll the single one.
        QCOMPARE(read_file(settings_file()), before);
        QCOMPARE(read_file(ktv::platform::program_path(u"\\roomdesk")), QByteArray("dual build"));
        QCOMPARE(read_file(ktv::platform::program_path(u"\\s.dll")), QByteArray("single build"));
        QVERIFY(prompts.informed.isEmpty());
    }

    void program_swap_there_and_back()
    {
        QVERIFY(write_file(ktv::platform::program_path(u"\\roomdesk"), "single build"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\d.dll"), "dual build"));
        RecordingPrompts prompts;
        ini_set dialog;
        QCheckBox *exchange = child<QCheckBox>(dialog, "exchangeit");

        // Choosing dual moves roomdesk to s.dll and d.dll to roomdesk, so d.dll no longer exists
        // afterwards.
        child<QRadioButton>(dialog, "facesele_1")->click();  // 双界面
        QVERIFY(exchange->isEnabled());
        QCOMPARE(read_file(ktv::platform::program_path(u"\\roomdesk")), QByteArray("dual build"));
        QCOMPARE(read_file(ktv::platform::program_path(u"\\s.dll")), QByteArray("single build"));
        QVERIFY(!QFileInfo::exists(ktv::platform::program_path(u"\\d.dll")));

        child<QRadioButton>(dialog, "facesele_1")->click();  // the same choice again: nothing to do
        QCOMPARE(read_file(ktv::platform::program_path(u"\\roomdesk")), QByteArray("dual build"));

        // Going back to single reverses both moves: roomdesk goes to d.dll and s.dll to roomdesk,
        // leaving no s.dll.
        child<QRadioButton>(dialog, "facesele_0")->click();  // 单界面
        QVERIFY(!exchange->isEnabled());
        QCOMPARE(read_file(ktv::platform::program_path(u"\\roomdesk")), QByteArray("single build"));
        QCOMPARE(read_file(ktv::platform::program_path(u"\\d.dll")), QByteArray("dual build"));
        QVERIFY(!QFileInfo::exists(ktv::platform::program_path(u"\\s.dll")));
        QVERIFY(prompts.informed.isEmpty());
    }

    void failed_swap_says_select_ok_mode_and_keeps_the_console()
    {
        // No dual build to bring in: the first rename is undone.
        QVERIFY(write_file(ktv::platform::program_path(u"\\roomdesk"), "single build"));
        RecordingPrompts prompts;
        ini_set dialog;
        // Expected after this click: one SELECT OK MODE message, roomdesk still holding the single
        // build, and no s.dll.
        child<QRadioButton>(dialog, "facesele_1")->click();
        QCOMPARE(prompts.informed, QStringList{QStringLiteral("SELECT OK MODE")});
        QCOMPARE(read_file(ktv::platform::program_path(u"\\roomdesk")), QByteArray("single build"));
        QVERIFY(!QFileInfo::exists(ktv::platform::program_path(u"\\s.dll")));

        // Target already there: nothing is renamed.
        QVERIFY(write_file(ktv::platform::program_path(u"\\d.dll"), "stray"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\s.dll"), "old single"));
        prompts.informed.clear();
        child<QRadioButton>(dialog, "facesele_0")->click();
        child<QRadioButton>(dialog, "facesele_1")->click();
        QCOMPARE(prompts.informed.count(QStringLiteral("SELECT OK MODE")), 2);
        QCOMPARE(read_file(ktv::platform::program_path(u"\\roomdesk")), QByteArray("single build"));
        QCOMPARE(read_file(ktv::platform::program_path(u"\\s.dll")), QByteArray("old single"));
        QCOMPARE(read_file(ktv::platform::program_path(u"\\d.dll")), QByteArray("stray"));
    }

    void no_swap_while_the_console_runs()
    {
        // A real program runs as this folder's console.
        const QString console = ktv::platform::program_path(u"\\roomdesk");
        QFile::remove(console);
        // A copy of sleep started from roomdesk for 30 seconds makes the console a running program
        // while the dual interface is chosen.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), console));
        QVERIFY(write_file(ktv::platform::program_path(u"\\d.dll"), "dual build"));
        QProcess running;
        running.start(console, {QStringLiteral("30")});
        QVERIFY(running.waitForStarted());

        RecordingPrompts prompts;
        ini_set dialog;
        child<QRadioButton>(dialog, "facesele_1")->click();
        // While it runs, the swap is refused with one message and d.dll keeps the dual build.
        QCOMPARE(prompts.informed, QStringList{QStringLiteral("SELECT OK MODE")});
        QCOMPARE(read_file(ktv::platform::program_path(u"\\d.dll")), QByteArray("dual build"));
        QVERIFY(!QFileInfo::exists(ktv::platform::program_path(u"\\s.dll")));

        // Once it has ended, the swap goes through.
        running.kill();
        // The process must have ended, not just been signalled, before the next clicks.
        running.waitForFinished();
        // Clicking single first makes the next dual click a change of choice again. That click
        // swaps: roomdesk gets the dual build and s.dll now exists.
        child<QRadioButton>(dialog, "facesele_0")->click();
        child<QRadioButton>(dialog, "facesele_1")->click();
        QCOMPARE(read_file(console), QByteArray("dual build"));
        QVERIFY(QFileInfo::exists(ktv::platform::program_path(u"\\s.dll")));
    }

    void room_name_button_writes_renames_and_asks_for_a_restart()
    {
        // The rename command creates a file named after the new name in the scratch folder.
        qputenv("KTV_SET_HOSTNAME_CMD", "/usr/bin/touch");
        QVERIFY(write_file(settings_file(), "[BOXSVR]\r\nMY_NUM=01\r\n"));
        RecordingPrompts prompts;
        ini_set dialog;
        QCOMPARE(child<QLineEdit>(dialog, "t_box_n")->text(), QStringLiteral("01"));
        child<QLineEdit>(dialog, "t_box_n")->setText(QStringLiteral("ROOM08"));
        // The button writes MY_NUM at once, then runs the command with the new name. With touch,
        // that creates a ROOM08 file in the current directory, and the restart message follows.
        button_with_text(dialog, QStringLiteral("设包厢名"))->click();
        QCOMPARE(Profile(settings_file()).read_raw("BOXSVR", "MY_NUM"), QByteArray("ROOM08"));
        // QTRY_ waits because the command finishes after the click returns.
        QTRY_VERIFY(QFileInfo::exists(QDir::current().filePath(QStringLiteral("ROOM08"))));
        QTRY_COMPARE(prompts.informed, QStringList{QStringLiteral("请重新启动本机，以使新包厢名生效！")});

        // A failing rename command: one message, saying so.
        qputenv("KTV_SET_HOSTNAME_CMD", "/bin/false");
        // The name is still ROOM08. /bin/false exits with a failure status, giving one more
        // message that must name the room.
        button_with_text(dialog, QStringLiteral("设包厢名"))->click();
        QTRY_COMPARE(prompts.informed.size(), 2);
        QVERIFY2(prompts.informed[1].contains(QStringLiteral("ROOM08")), qPrintable(prompts.informed[1]));
        // Reset so that later commands in this case do nothing.
        qputenv("KTV_SET_HOSTNAME_CMD", "/bin/true");

        // "确定" never writes the room name.
        child<QLineEdit>(dialog, "t_box_n")->setText(QStringLiteral("IGNORED"));
        // MY_NUM keeps ROOM08 even though the field shows IGNORED when 确定 saves.
        button_with_text(dialog, QStringLiteral("确定"))->click();
        QCOMPARE(Profile(settings_file()).read_raw("BOXSVR", "MY_NUM"), QByteArray("ROOM08"));
    }

    void the_dialog_stays_usable_while_the_computer_is_renamed()
    {
        // The rename command waits until the test lets it end (it used to hold
        // the window for up to 5 s + 30 s).
        const QString gate = QDir::current().filePath(QStringLiteral("rename.gate"));
        const QString done = QDir::current().filePath(QStringLiteral("rename.done"));
        const QString script = QDir::current().filePath(QStringLiteral("slow_rename.sh"));
        QFile::remove(gate);
        QFile::remove(done);
        // The script polls every 20 ms for the gate file and then writes its first argument into
        // the done file, so it keeps running until the test creates the gate.
        QVERIFY(write_file(script, "#!/bin/sh\nwhile [ ! -e \"" + gate.toUtf8() + "\" ]; do sleep 0.02; done\n"
                                   "echo \"$1\" > \"" + done.toUtf8() + "\"\n"));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("KTV_SET_HOSTNAME_CMD", script.toUtf8());
        RecordingPrompts prompts;
        ini_set dialog;
        dialog.show();
        child<QLineEdit>(dialog, "t_box_n")->setText(QStringLiteral("ROOM10"));
        QPushButton *set_name = button_with_text(dialog, QStringLiteral("设包厢名"));
        set_name->click();
        // The variable is reset straight after the click, yet the command already started runs on,
        // so the outcome below still comes from the script.
        qputenv("KTV_SET_HOSTNAME_CMD", "/bin/true");

        // The click came back while the command runs: no outcome yet, the button waits.
        QVERIFY(dialog.renaming());
        QVERIFY(prompts.informed.isEmpty());
        // The disabled button and renaming() mark the running command. MY_NUM is already written
        // before the command ends.
        QVERIFY(!set_name->isEnabled());
        QCOMPARE(Profile(settings_file()).read_raw("BOXSVR", "MY_NUM"), QByteArray("ROOM10"));
        // Typing still reaches the dialog.
        QLineEdit *server = child<QLineEdit>(dialog, "S_NAME");
        server->setFocus();
        QTest::keyClicks(server, QStringLiteral("AB"));
        QVERIFY(server->text().endsWith(QStringLiteral("AB")));

        // Creating the gate lets the script finish. The restart text from ini_set::restart_text
        // must then appear, the done file must hold ROOM10, and the button must be enabled again.
        QVERIFY(write_file(gate, ""));
        QTRY_COMPARE(prompts.informed, QStringList{ini_set::restart_text()});
        QCOMPARE(read_file(done), QByteArray("ROOM10\n"));
        QVERIFY(set_name->isEnabled());
        QVERIFY(!dialog.renaming());
    }

    void a_failed_swap_keeps_the_installed_build_in_the_settings()
    {
        // Single build installed, no dual build to bring in: the swap fails.
        QVERIFY(write_file(settings_file(), "[SCREEN]\r\nSIN=1\r\n"));
        QVERIFY(write_file(ktv::platform::program_path(u"\\roomdesk"), "single build"));
        RecordingPrompts prompts;
        ini_set dialog;
        // The swap fails because d.dll is missing. When 确定 saves, SIN keeps 1, matching the single
        // build that is really in place.
        child<QRadioButton>(dialog, "facesele_1")->click();  // 双界面
        QCOMPARE(prompts.informed, QStringList{QStringLiteral("SELECT OK MODE")});
        button_with_text(dialog, QStringLiteral("确定"))->click();
        QCOMPARE(Profile(settings_file()).read_raw("SCREEN", "SIN"), QByteArray("1"));

        // A swap that goes through is recorded.
        QVERIFY(write_file(ktv::platform::program_path(u"\\d.dll"), "dual build"));
        // A second dialog, with d.dll now present: the swap succeeds and the save writes SIN=0 for
        // the dual interface.
        ini_set again;
        child<QRadioButton>(again, "facesele_1")->click();
        QCOMPARE(read_file(ktv::platform::program_path(u"\\roomdesk")), QByteArray("dual build"));
        button_with_text(again, QStringLiteral("确定"))->click();
        QCOMPARE(Profile(settings_file()).read_raw("SCREEN", "SIN"), QByteArray("0"));
    }

    void room_names_that_are_no_computer_name_are_not_passed_on_data()
    {
        // Only ROOM09 should reach the rename command. The empty name and the two names starting
        // with '-' are held back.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("a room name") << QStringLiteral("ROOM09") << true;
        QTest::newRow("empty: would reset the machine name") << QString() << false;
        QTest::newRow("an option") << QStringLiteral("-Hroot@x") << false;
        QTest::newRow("a long option") << QStringLiteral("--static") << false;
    }

    void room_names_that_are_no_computer_name_are_not_passed_on()
    {
        QFETCH(QString, name);
        QFETCH(bool, renamed);
        // The rename command records its arguments, one per line.
        const QString log = QDir::current().filePath(QStringLiteral("rename.log"));
        const QString script = QDir::current().filePath(QStringLiteral("rename.sh"));
        QFile::remove(log);
        // The script appends each argument on its own line. The log therefore exists only if the
        // command ran, and for ROOM09 it holds exactly that name plus a newline.
        QVERIFY(write_file(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> \"" + log.toUtf8() + "\"; done\n"));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("KTV_SET_HOSTNAME_CMD", script.toUtf8());

        RecordingPrompts prompts;
        ini_set dialog;
        child<QLineEdit>(dialog, "t_box_n")->setText(name);
        button_with_text(dialog, QStringLiteral("设包厢名"))->click();
        qputenv("KTV_SET_HOSTNAME_CMD", "/bin/true");

        // Refused names are still stored as MY_NUM and still bring the restart message. Only the
        // command is skipped, as the missing log shows.
        QCOMPARE(Profile(settings_file()).read_raw("BOXSVR", "MY_NUM"), name.toUtf8());
        QTRY_COMPARE(prompts.informed, QStringList{QStringLiteral("请重新启动本机，以使新包厢名生效！")});
        QCOMPARE(QFileInfo::exists(log), renamed);
        if (renamed)
            QCOMPARE(read_file(log), name.toUtf8() + "\n");
    }

    void an_unwritable_settings_file_is_said_and_the_dialog_stays()
    {
        // The settings file's name is taken by a folder: no write can succeed.
        QFile::remove(settings_file());
        // A directory now occupies the settings file's path.
        QVERIFY(QDir().mkpath(settings_file()));
        qputenv("KTV_SET_HOSTNAME_CMD", "/usr/bin/touch");
        RecordingPrompts prompts;
        ini_set dialog;
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);

        // 确定 must neither close the dialog nor stay silent: exactly one message, containing 设置未保存.
        button_with_text(dialog, QStringLiteral("确定"))->click();
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompts.informed.size(), 1);
        QVERIFY(prompts.informed[0].contains(QStringLiteral("设置未保存")));

        // The room name is not saved either, and the computer keeps its name.
        child<QLineEdit>(dialog, "t_box_n")->setText(QStringLiteral("ROOM11"));
        // The room-name button fails the same way and does not run touch, so no ROOM11 file
        // appears.
        button_with_text(dialog, QStringLiteral("设包厢名"))->click();
        qputenv("KTV_SET_HOSTNAME_CMD", "/bin/true");
        QCOMPARE(prompts.informed.size(), 2);
        QVERIFY(prompts.informed[1].contains(QStringLiteral("设置未保存")));
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("ROOM11"))));
        // rmdir succeeds only on an empty directory, which also shows that nothing was written
        // inside it.
        QVERIFY(QDir().rmdir(settings_file()));
    }

    void characters_without_a_gbk_form_are_refused_data()
    {
        // Each row puts a character without a GBK form into one field and gives the code point the
        // message must quote.
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA4");
        QTest::newRow("server name, an emoji") << QByteArray("S_NAME") << (QStringLiteral("歌库") + emoji)
                                               << QStringLiteral("U+1F3A4");
        QTest::newRow("bar name, a Korean syllable") << QByteArray("call_s_n") << QStringLiteral("바") << QStringLiteral("U+BC14");
        QTest::newRow("password, a lone surrogate") << QByteArray("shut_pw") << QString(QChar(0xDC00)) << QStringLiteral("U+DC00");
    }

    void characters_without_a_gbk_form_are_refused()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, value);
        QFETCH(QString, named);
        const QByteArray before = QByteArray("[BOXSVR]\r\nREDOZAZ=BAR\r\nSERVER_NAME=SONGS\r\n");
        QVERIFY(write_file(settings_file(), before));
        RecordingPrompts prompts;
        ini_set dialog;
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        // The field is looked up by the object name from the row, so the same steps cover the
        // server name, bar name and password.
        child<QLineEdit>(dialog, field.constData())->setText(value);
        button_with_text(dialog, QStringLiteral("确定"))->click();
        // The save is refused as a whole: the dialog stays open, one message quotes the code point
        // together with 设置未保存, and the file keeps every byte, including keys other fields would
        // rewrite.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(prompts.informed.size(), 1);
        QVERIFY2(prompts.informed[0].contains(named) && prompts.informed[0].contains(QStringLiteral("设置未保存")),
                 qPrintable(prompts.informed[0]));
        QCOMPARE(read_file(settings_file()), before);
    }

    void a_room_name_without_a_gbk_form_is_refused()
    {
        QVERIFY(write_file(settings_file(), "[BOXSVR]\r\nMY_NUM=01\r\n"));
        qputenv("KTV_SET_HOSTNAME_CMD", "/usr/bin/touch");
        RecordingPrompts prompts;
        ini_set dialog;
        const QString name = QStringLiteral("ROOM") + QString::fromUtf8("\xF0\x9F\x8E\xA4");
        child<QLineEdit>(dialog, "t_box_n")->setText(name);
        button_with_text(dialog, QStringLiteral("设包厢名"))->click();
        qputenv("KTV_SET_HOSTNAME_CMD", "/bin/true");
        // One message quoting U+1F3A4. Unlike the option-like names above, this name is not stored
        // as MY_NUM, and the rename command does not run.
        QCOMPARE(prompts.informed.size(), 1);
        QVERIFY2(prompts.informed[0].contains(QStringLiteral("U+1F3A4")), qPrintable(prompts.informed[0]));
        QCOMPARE(read_file(settings_file()), QByteArray("[BOXSVR]\r\nMY_NUM=01\r\n"));
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(name)));
    }

    void chinese_values_round_trip_as_gbk()
    {
        // The file holds GBK bytes, which the dialog must decode for display. The untouched
        // REDOZAZ must be written back as the same bytes, and the new server name encoded to GBK.
        QVERIFY(write_file(settings_file(), QByteArray("[BOXSVR]\r\nREDOZAZ=") + ktv::gbk::from_unicode(u"吧台") + "\r\n"));
        RecordingPrompts prompts;
        ini_set dialog;
        QCOMPARE(child<QLineEdit>(dialog, "call_s_n")->text(), QStringLiteral("吧台"));
        child<QLineEdit>(dialog, "S_NAME")->setText(QStringLiteral("歌库"));
        button_with_text(dialog, QStringLiteral("确定"))->click();
        QCOMPARE(Profile(settings_file()).read_raw("BOXSVR", "SERVER_NAME"), ktv::gbk::from_unicode(u"歌库"));
        QCOMPARE(Profile(settings_file()).read_raw("BOXSVR", "REDOZAZ"), ktv::gbk::from_unicode(u"吧台"));
    }

    void the_room_name_goes_to_the_settings_folder_whatever_its_case()
    {
        // An installation whose settings folder is spelt "SYS".
        const QString prog = ktv::platform::program_dir();
        // Only an upper-case SYS folder exists after this, and roomdesk.ini is inside it.
        QVERIFY(QDir(prog + QStringLiteral("/sys")).removeRecursively());
        QVERIFY(write_file(prog + QStringLiteral("/SYS/roomdesk.ini"), "[BOXSVR]\r\nMY_NUM=01\r\n"));
        RecordingPrompts prompts;
        ini_set dialog;
        QCOMPARE(child<QLineEdit>(dialog, "t_box_n")->text(), QStringLiteral("01"));
        child<QLineEdit>(dialog, "t_box_n")->setText(QStringLiteral("ROOM12"));
        button_with_text(dialog, QStringLiteral("设包厢名"))->click();
        QCOMPARE(Profile(prog + QStringLiteral("/SYS/roomdesk.ini")).read_raw("BOXSVR", "MY_NUM"), QByteArray("ROOM12"));
        // The room name lands in SYS, and no lower-case sys is created next to it.
        QVERIFY(!QFileInfo::exists(prog + QStringLiteral("/sys")));

        // Saving the dialog writes there too.
        child<QLineEdit>(dialog, "S_NAME")->setText(QStringLiteral("SONGS2"));
        button_with_text(dialog, QStringLiteral("确定"))->click();
        QCOMPARE(Profile(prog + QStringLiteral("/SYS/roomdesk.ini")).read_raw("BOXSVR", "SERVER_NAME"), QByteArray("SONGS2"));
        QVERIFY(!QFileInfo::exists(prog + QStringLiteral("/sys")));
    }
};

// Creates the application object that Qt widgets need and runs every slot above. The moc include
// supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(IniSetTest)
#include "ini_set_test.moc"
