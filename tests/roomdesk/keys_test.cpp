/*
 * Tests the remote-control key map: how Qt keys become Windows key codes, how KeyMap::load picks a
 * section of sys/remox.ini from the REMOTYPE setting in sys/roomdesk.ini and falls back to
 * defaults, and that a remapped code changes what the main menu answers to. init empties the
 * program folder before every test function and data row, so a key map or setting written in one
 * run never reaches the next.
 */
#include "desk_fixture.h"

#include "main_menu/roomdesk.h"

#include "profile/profile.h"

#include <QKeyEvent>

using namespace desk_test;

class KeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Removing the whole folder means no test starts with a remox.ini or roomdesk.ini already
        // present; mkpath then makes the sys folder exist again.
        QDir(prog()).removeRecursively();
        QDir().mkpath(prog() + QStringLiteral("/sys"));
    }

    // The same Qt key maps differently depending on the keypad flag, for example Key_0 gives 48
    // off the keypad and 96 on it.
    void qt_keys_become_windows_key_codes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("code");
        QTest::newRow("F1") << int(Qt::Key_F1) << false << 112;
        QTest::newRow("F12") << int(Qt::Key_F12) << false << 123;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << false << 8;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << false << 9;
        QTest::newRow("Enter") << int(Qt::Key_Return) << false << 13;
        // Return and the keypad's Enter are distinct Qt keys, yet both give 13.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true << 13;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false << 27;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << false << 33;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << false << 34;
        QTest::newRow("End") << int(Qt::Key_End) << false << 35;
        QTest::newRow("Home") << int(Qt::Key_Home) << false << 36;
        QTest::newRow("Left") << int(Qt::Key_Left) << false << 37;
        QTest::newRow("Up") << int(Qt::Key_Up) << false << 38;
        QTest::newRow("Right") << int(Qt::Key_Right) << false << 39;
        QTest::newRow("Down") << int(Qt::Key_Down) << false << 40;
        QTest::newRow("Insert") << int(Qt::Key_Insert) << false << 45;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << false << 46;
        QTest::newRow("digit 0") << int(Qt::Key_0) << false << 48;
        QTest::newRow("digit 9") << int(Qt::Key_9) << false << 57;
        QTest::newRow("letter A") << int(Qt::Key_A) << false << 65;
        QTest::newRow("letter Z") << int(Qt::Key_Z) << false << 90;
        QTest::newRow("keypad 0") << int(Qt::Key_0) << true << 96;
        QTest::newRow("keypad 9") << int(Qt::Key_9) << true << 105;
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << true << 109;
        QTest::newRow("[") << int(Qt::Key_BracketLeft) << false << 219;
        QTest::newRow("]") << int(Qt::Key_BracketRight) << false << 221;
        // A key Qt cannot name still yields 229 rather than 0.
        QTest::newRow("input method") << int(Qt::Key_unknown) << false << 229;
    }
    void qt_keys_become_windows_key_codes()
    {
        QFETCH(int, key);
        QFETCH(bool, keypad);
        // Both overloads are checked against the same column: this one takes the key and flag
        // directly, and the one below reads a QKeyEvent in which the keypad flag is carried as
        // Qt::KeypadModifier.
        QTEST(windows_vk(key, keypad), "code");
        const QKeyEvent event(QEvent::KeyPress, key, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QTEST(windows_vk(&event), "code");
    }

    // The GeD value written in each section (200, 201, 204) shows which section was read. A
    // missing setting and "1" both choose VUVOZO, and text that is not a number counts as 0.
    void the_remote_type_chooses_the_section_data()
    {
        QTest::addColumn<QString>("remotype");
        QTest::addColumn<int>("GeD");
        QTest::newRow("missing: VUVOZO") << QString() << 201;
        QTest::newRow("0: ZOVE1") << QStringLiteral("0") << 200;
        QTest::newRow("1: VUVOZO") << QStringLiteral("1") << 201;
        QTest::newRow("2: ZOVE4") << QStringLiteral("2") << 204;
        QTest::newRow("not a number counts as 0") << QStringLiteral("x") << 200;
    }
    void the_remote_type_chooses_the_section()
    {
        QFETCH(QString, remotype);
        // VUVOZO spells its key "ged" in lower case and still yields 201, so key names match
        // regardless of case; its BanC value abc is not a number.
        put(QStringLiteral("sys/remox.ini"),
            "[ZOVE1]\r\nGeD=200\r\n[VUVOZO]\r\nged=201\r\nBanC=abc\r\n[ZOVE4]\r\nGeD=204\r\n");
        // A null remotype leaves roomdesk.ini unwritten, which tests the missing-setting path; an
        // empty string would write a value.
        if (!remotype.isNull())
            QVERIFY(ktv::Profile(prog() + QStringLiteral("/sys/roomdesk.ini")).write_text("SYSTEM", "REMOTYPE", remotype));
        KeyMap keys;
        keys.load();
        QTEST(int(keys.GeD), "GeD");
        QCOMPARE(int(keys.JiuD), 114);  // missing keys keep their defaults
        QCOMPARE(int(keys.PLUS10), 90);
        if (keys.GeD == 201)
            QCOMPARE(int(keys.BanC), 0);  // a value that is not a number is 0
    }

    void without_a_key_map_the_defaults_hold_data()
    {
        // The 29 named keys in the order they are read, with the code of the standard PC key.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        // Each row's index is the key's position in KeyMap::names(), so this table's order must
        // match the order in which the map reads its keys.
        const std::pair<const char *, int> table[] = {
            {"GeD", 113},  {"JiuD", 114}, {"HuJ", 115},  {"MuLu", 36},  {"FanH", 35},   {"ChaB", 45},
            {"SanC", 46},  {"SanY", 33},  {"XiaY", 34},  {"TuiG", 8},   {"HuiC", 13},   {"Left", 37},
            {"Right", 39}, {"Up", 38},    {"Down", 40},  {"QuX", 27},   {"GonN", 9},    {"QueR", 13},
            {"KuiJ", 70},  {"KuiT", 87},  {"ConB", 82},  {"BuoF", 80},  {"TinZ", 83},   {"DaS", 221},
            {"XiaoS", 229}, {"DiaoA", 219}, {"DiaoS", 221}, {"BanC", 79}, {"PLUS10", 90},
        };
        int position = 0;
        for (const auto &[name, code] : table)
            QTest::newRow(name) << position++ << QString::fromLatin1(name) << code;
    }
    void without_a_key_map_the_defaults_hold()
    {
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(int, code);
        // Each entry pairs a name with a pointer to the KeyMap member it fills, as used with .*
        // below.
        QCOMPARE(int(KeyMap::names().size()), 29);
        const KeyMap::Name &key = KeyMap::names()[size_t(position)];
        QCOMPARE(QString::fromLatin1(key.name), name);
        // A key map holding another section only: every key of the chosen one takes its default.
        put(QStringLiteral("sys/remox.ini"), "[ZOVE1]\r\nGeD=1\r\nPLUS10=2\r\n");
        KeyMap keys;
        // Setting every member to -1 first means a default seen after load must have been written
        // by load, not left over from construction.
        for (const KeyMap::Name &k : KeyMap::names())
            keys.*(k.code) = -1;
        keys.load();
        QCOMPARE(int(keys.*(key.code)), code);
        // A freshly constructed KeyMap must already hold the same default, so construction and
        // load agree.
        QCOMPARE(int(KeyMap{}.*(key.code)), code);
    }

    // With no remox.ini at all, load keeps the constructed defaults. is_banc accepts both 109
    // (keypad minus) and 79, the BanC default.
    void the_defaults_drive_the_keys()
    {
        KeyMap keys;
        keys.load();
        const KeyMap defaults;
        QCOMPARE(keys.QueR, defaults.QueR);
        QCOMPARE(int(keys.HuiC), 13);
        QCOMPARE(int(keys.DaS), 221);
        QVERIFY(keys.is_banc(109));
        QVERIFY(keys.is_banc(79));
    }

    void a_mapped_key_drives_the_menu()
    {
        Watch watch;
        watch.install();
        put(QStringLiteral("sys/remox.ini"), "[VUVOZO]\r\nDown=34\r\n");
        // The shared room's key map is reloaded after remox.ini is written, because the menu built
        // below reads its keys through room().
        room().keys().load();
        roomdesk menu(room());
        menu.show();
        // Page Down sends 34, which is now the Down code, so the cursor moves from entry 0 to
        // entry 1.
        press(&menu, Qt::Key_PageDown);
        QCOMPARE(menu.menu_index(), 1);
        press(&menu, Qt::Key_Down);  // 40 is no longer a named key
        QCOMPARE(menu.menu_index(), 1);
    }
};

QTEST_MAIN(KeysTest)
#include "keys_test.moc"
