/*
 * Drives roomdesk's start-up against throwaway folders. init empties the program folder, the drive
 * and share roots and the system profile, then installs a fresh Watch whose started, messages,
 * commands and exits lists the tests read afterwards. Most tests write settings and files,
 * construct a roomdesk, call load() and check the window, the files copied into the program folder
 * and what was started or shown. make_venue supplies what a complete load needs, and the
 * receiver-kit tests call start_remote_receiver directly without a window.
 */
#include "desk_fixture.h"

#include "main_menu/roomdesk.h"
#include "desk.h"
#include "player_link/playerlink.h"
#include "remote_receiver.h"

#include "platform/link.h"
#include "profile/profile.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

using namespace desk_test;

class StartupTest : public QObject
{
    Q_OBJECT

private:
    // Created and installed by init and deleted by cleanup, so each test function, and each data
    // row, sees only its own records.
    Watch *watch = nullptr;

    // Joins the drive root and a relative path with '/': drive("C/remote2") gives <drive
    // root>/C/remote2.
    QString drive(const QString &rel) const
    {
        return ktv::platform::drive_root() + QLatin1Char('/') + rel;
    }

    // Writes what a full load reads. MY_NUM 7 is shown by the console as room "07", and the share
    // folder is the unc root plus barpc/redozaz, the REDOZAZ value BarPC in lower case.
    void make_venue()
    {
        settings("DELAY", "Sh_dd", QStringLiteral("0"));
        settings("BOXSVR", "MY_NUM", QStringLiteral("7"));
        settings("BOXSVR", "REDOZAZ", QStringLiteral("BarPC"));
        // A 17-byte script (9 + 1 + 6 + 1 bytes); the loading test expects sys/qv_mainplay to have
        // exactly this size, which ties the copy to this file.
        put(QStringLiteral("wncs.dll"), "#!/bin/sh\nexit 0\n");
        // Owner-executable, as the loading test also requires sys/qv_mainplay to be executable.
        QFile::setPermissions(prog() + QStringLiteral("/wncs.dll"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString share = ktv::platform::unc_root() + QStringLiteral("/barpc/redozaz");
        QDir().mkpath(share);
        // The database on the share is what the loading test expects to find copied as a non-empty
        // prog()/value1.mdb; tests that skip make_venue have no database there.
        QVERIFY(ktv::store::Database::create(share + QStringLiteral("/value1.mdb"), ktv::store::Schema::Rooms,
                                             QStringLiteral("qetrz480315")));
        make_singer_table();
        // One singer line plus that singer's song list in out/star3.txt; the rebuilt singer table
        // must then hold exactly this one row.
        put(QStringLiteral("sys/allstar.txt"), g(QStringLiteral("\"3\",\"star3\",\"张三\"\r\n")));
        put(QStringLiteral("out/star3.txt"), list_line(10001, QStringLiteral("歌")));
    }

private Q_SLOTS:
    void initTestCase() { install_font_substitutions(); }

    // The system profile is removed as well, so a FIRST_RUN mark or a copied kit left by an
    // earlier test cannot change the outcome; sys is recreated because tests put files into it.
    void init()
    {
        QDir(prog()).removeRecursively();
        QDir(ktv::platform::drive_root()).removeRecursively();
        QDir(ktv::platform::unc_root()).removeRecursively();
        QFile::remove(ktv::platform::system_profile_path());
        QDir().mkpath(prog() + QStringLiteral("/sys"));
        watch = new Watch;
        watch->install();
    }

    void cleanup()
    {
        delete watch;
        watch = nullptr;
        // load() hides the cursor, as the loading test checks with cursor_hidden, so it is shown
        // again before the next test.
        show_cursor();
    }

    void loading_prepares_the_whole_console()
    {
        make_venue();
        // WIDE 1 gives 800x600; with no screen settings the console is 640x480, as the
        // screen-settings rows show.
        settings("SCREEN", "WIDE", QStringLiteral("1"));
        ktv::platform::LinkServer player(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"));
        // Listening before load() lets the return link connect at once, so t_reloadit stays
        // inactive; the next test covers the opposite order.
        QVERIFY(player.listen());

        auto *menu = new roomdesk;
        menu->load();

        QCOMPARE(console().room_no_text, QStringLiteral("07"));
        QCOMPARE(menu->geometry(), QRect(0, 0, 800, 600));
        QCOMPARE(QFileInfo(prog() + QStringLiteral("/sys/qv_mainplay")).size(), 17);
        QVERIFY(QFileInfo(prog() + QStringLiteral("/sys/qv_mainplay")).isExecutable());
        QVERIFY(QFileInfo(prog() + QStringLiteral("/value1.mdb")).size() > 0);
        QVERIFY(watch->started.contains(prog() + QStringLiteral("/sys/qv_mainplay")));
        QVERIFY(watch->messages.isEmpty());
        QVERIFY(cursor_hidden());
        QCOMPARE(menu->menu_index(), 0);
        // Nothing on the guests' message line at start (no word that means nothing to them).
        QCOMPARE(menu->l_ToCustomer->text(), QString());
        QCOMPARE(menu->l_mode->text(), QStringLiteral("卡拉OK"));
        QVERIFY(!menu->t_reloadit->isActive());
        // The singer table was rebuilt from the singer files.
        QList<SingerRow> rows;
        QVERIFY(list_access().read_singer_table(&rows));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().name, g(QStringLiteral("张三")));
        // The receiver kit was copied once and the mark written.
        QCOMPARE(ktv::Profile(ktv::platform::system_profile_path()).read_int("QV_VOD", "FIRST_RUN", 0), 9);
        QVERIFY(QFileInfo(drive(QStringLiteral("C/remote2"))).isDir());

        // The player's replies reach the console.
        QTRY_COMPARE(player.linked_clients("txtReturn"), 1);
        QElapsedTimer since_request;
        qint64 answered_after_ms = -1;
        // Owns the connection, which ends when scope is destroyed at the end of the function; the
        // lambda captures locals by reference and must not outlive them.
        QObject scope;
        connect(&desk().player(), &PlayerLink::sent, &scope, [&](const QString &word) {
            if (word == QLatin1String("PAGAIN"))
                answered_after_ms = since_request.elapsed();
        });
        // Timing starts just before the player sets txtReturn to requnext. PAGAIN must arrive
        // within the 3000 ms wait and no earlier than 950 ms, one second less some timer slack.
        since_request.start();
        QVERIFY(player.set_item("txtReturn", "requnext"));
        QTRY_VERIFY_WITH_TIMEOUT(watch->commands.contains(QStringLiteral("PAGAIN")), 3000);
        // One second after the request, not before.
        QVERIFY2(answered_after_ms >= 950, qPrintable(QString::number(answered_after_ms)));
    }

    void without_a_player_the_return_link_is_tried_again_a_second_later()
    {
        make_venue();
        auto *menu = new roomdesk;
        menu->load();
        // With no listener at load the retry timer runs; once the server listens the link is made
        // within 3 s and the timer stops.
        QVERIFY(menu->t_reloadit->isActive());
        QVERIFY(menu->l_ToCustomer->text() != QStringLiteral("Lyu"));
        ktv::platform::LinkServer player(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"));
        QVERIFY(player.listen());
        QTRY_COMPARE_WITH_TIMEOUT(player.linked_clients("txtReturn"), 1, 3000);
        QVERIFY(!menu->t_reloadit->isActive());
    }

    void a_failed_catalogue_copy_is_reported_only_when_asked_data()
    {
        // Neither row creates the share database, so copying the catalogue fails; CLIMSG 1 must
        // yield exactly one message and CLIMSG 0 none.
        QTest::addColumn<QString>("climsg");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("CLIMSG 1") << QStringLiteral("1") << QStringList{QStringLiteral("通知管理员")};
        QTest::newRow("CLIMSG 0") << QStringLiteral("0") << QStringList();
    }
    void a_failed_catalogue_copy_is_reported_only_when_asked()
    {
        QFETCH(QString, climsg);
        settings("DELAY", "Sh_dd", QStringLiteral("0"));
        settings("BOXSVR", "CLIMSG", climsg);
        // The existing copy must survive the failed copy byte for byte, and the console must still
        // be shown.
        put(QStringLiteral("value1.mdb"), "yesterday's copy");
        auto *menu = new roomdesk;
        menu->load();
        QTEST(watch->messages, "messages");
        QCOMPARE(get(QStringLiteral("value1.mdb")), QByteArray("yesterday's copy"));
        QVERIFY(menu->isVisible());
    }

    void screen_settings_place_and_size_the_console_data()
    {
        // A null QString leaves the key unset while QStringLiteral("") writes an empty value; the
        // test tells them apart with isNull. An empty CNG offsets the console, WIDE 2 gives
        // 800x600 and a WIDE that is not a number falls back to 640x480.
        QTest::addColumn<QString>("cng");
        QTest::addColumn<QString>("wide");
        QTest::addColumn<bool>("offset");
        QTest::addColumn<QSize>("size");
        QTest::newRow("defaults") << QString() << QString() << false << QSize(640, 480);
        QTest::newRow("CNG empty counts as on") << QStringLiteral("") << QStringLiteral("2") << true << QSize(800, 600);
        QTest::newRow("WIDE not a number") << QStringLiteral("0") << QStringLiteral("x") << false << QSize(640, 480);
    }
    void screen_settings_place_and_size_the_console()
    {
        QFETCH(QString, cng);
        QFETCH(QString, wide);
        QFETCH(bool, offset);
        QFETCH(QSize, size);
        settings("DELAY", "Sh_dd", QStringLiteral("0"));
        if (!cng.isNull())
            settings("SCREEN", "CNG", cng);
        if (!wide.isNull())
            settings("SCREEN", "WIDE", wide);
        auto *menu = new roomdesk;
        menu->load();
        const int display_w = QGuiApplication::primaryScreen()->geometry().width();
        // Offset rows expect screen_left to equal the primary screen's width, the others 0; the
        // window's x must match screen_left.
        QCOMPARE(console().screen_left, offset ? display_w : 0);
        QCOMPARE(menu->pos().x(), console().screen_left);
        QCOMPARE(menu->size(), size);
    }

    void a_first_run_mark_that_cannot_be_written_ends_the_loading()
    {
        make_venue();
        // The system profile's folder is a plain file: the mark cannot be written.
        const QByteArray profile = qgetenv("KTV_SYSTEM_PROFILE");
        // A plain file named blocked makes blocked/win.ini impossible to create, so writing the
        // FIRST_RUN mark fails.
        const QString blocked = QDir(qEnvironmentVariable("KTV_TEST_TMP")).filePath(QStringLiteral("blocked"));
        QVERIFY(QFile(blocked).open(QIODevice::WriteOnly));
        qputenv("KTV_SYSTEM_PROFILE", QFile::encodeName(blocked + QStringLiteral("/win.ini")));
        auto *menu = new roomdesk;
        const bool loaded = menu->load();
        // Restored before any check, because a failing QVERIFY returns at once and would leave
        // later tests with the blocked path.
        qputenv("KTV_SYSTEM_PROFILE", profile);
        QVERIFY(!loaded);
        // load() must return false after exactly one exit, and the steps after the kit must not
        // run.
        QCOMPARE(watch->exits, 1);
        // Nothing after the receiver kit was done: no player copied or started.
        QVERIFY(watch->started.isEmpty());
        QVERIFY(!QFileInfo::exists(prog() + QStringLiteral("/sys/qv_mainplay")));
    }

    void remote_type_zero_copies_the_kit_again_while_remote_ini_is_missing()
    {
        // REMOTYPE 0 with FIRST_RUN already 9: the kit is copied again because
        // C/remote2/Remote.ini is missing. The copy must be the 5 bytes of "[x]\r\n", and the
        // receiver is started from the drive copy.
        settings("SYSTEM", "REMOTYPE", QStringLiteral("0"));
        put(QStringLiteral("sys/loveLyu"), "receiver");
        put(QStringLiteral("sys/master.def"), "def");
        put(QStringLiteral("sys/Remote.ini"), "[x]\r\n");
        ktv::Profile(ktv::platform::system_profile_path()).write_str("QV_VOD", "FIRST_RUN", "9");
        QCOMPARE(start_remote_receiver(), 0);
        QCOMPARE(QFileInfo(drive(QStringLiteral("C/remote2/Remote.ini"))).size(), 5);
        QVERIFY(watch->started.contains(drive(QStringLiteral("C/remote2/loveLyu"))));

        // Without REMOTYPE the receiver is not started at all.
        watch->started.clear();
        // REMOTYPE is emptied in the settings; the test expects that a 2 written to
        // sys/roomdesk.ini does not start the receiver.
        settings("SYSTEM", "REMOTYPE", QString());
        ktv::Profile(prog() + QStringLiteral("/sys/roomdesk.ini")).write_str("SYSTEM", "REMOTYPE", "2");
        QCOMPARE(start_remote_receiver(), 0);
        QVERIFY(watch->started.isEmpty());
    }

    void a_missing_kit_file_leaves_the_working_copy_data()
    {
        // Two ways into a kit copy: a first run (FIRST_RUN 0, REMOTYPE 1), and REMOTYPE 0 with the
        // mark set but no Remote.ini in C/remote2.
        QTest::addColumn<QString>("remotype");
        QTest::addColumn<QString>("first_run");
        QTest::newRow("first run") << QStringLiteral("1") << QStringLiteral("0");
        QTest::newRow("remote type 0 without Remote.ini") << QStringLiteral("0") << QStringLiteral("9");
    }
    void a_missing_kit_file_leaves_the_working_copy()
    {
        QFETCH(QString, remotype);
        QFETCH(QString, first_run);
        settings("SYSTEM", "REMOTYPE", remotype);
        ktv::Profile(ktv::platform::system_profile_path()).write_text("QV_VOD", "FIRST_RUN", first_run);
        QDir().mkpath(drive(QStringLiteral("C/remote2")));
        // A receiver already in C/remote2; the kit in sys has no loveLyu to replace it with.
        QFile old(drive(QStringLiteral("C/remote2/loveLyu")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("working receiver");
        old.close();
        // The program folder's kit has the data files but lacks the receiver itself.
        put(QStringLiteral("sys/master.def"), "def");
        put(QStringLiteral("sys/Remote.ini"), "[x]\r\n");
        // The data files are still copied (master.def, 3 bytes) while the working loveLyu keeps
        // its contents; with REMOTYPE 0 it is the one program started.
        QCOMPARE(start_remote_receiver(), 0);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("working receiver"));
        QCOMPARE(QFileInfo(drive(QStringLiteral("C/remote2/master.def"))).size(), 3);
        if (remotype == QLatin1String("0"))
            QCOMPARE(watch->started, QStringList{drive(QStringLiteral("C/remote2/loveLyu"))});
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
