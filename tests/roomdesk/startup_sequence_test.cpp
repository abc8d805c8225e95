// The console's start-up without a window: the sequence runs on the room
// alone, and no test here makes a single widget.

#include "desk_fixture.h"

#include "room/playerlink.h"
#include "room/startupsequence.h"

#include "platform/link.h"
#include "profile/profile.h"

using namespace desk_test;

namespace {

// Keeps only the step kinds, in the order they ran, so a whole sequence can be compared in one
// QCOMPARE.
QList<StartupStep> steps_of(const StartupOutcome &outcome)
{
    QList<StartupStep> steps;
    for (const StartupStepOutcome &step : outcome.steps)
        steps.append(step.step);
    return steps;
}

// The nine steps in the order a start-up runs them when no step ends it.
const QList<StartupStep> every_step{
    StartupStep::KeyMap,      StartupStep::Receiver,   StartupStep::Geometry,
    StartupStep::CatalogueCopy, StartupStep::PlayerCopy, StartupStep::PlayerStart,
    StartupStep::PlayerWait,  StartupStep::SingerTable, StartupStep::ReplyLink,
};

}  // namespace

class StartupSequenceTest : public QObject
{
    Q_OBJECT

private:
    Watch *watch = nullptr;
    // A display 1920 px wide starting at x 100, so a screen placed just right of it starts at 100
    // + 1920 = 2020.
    const QRect display{100, 0, 1920, 1080};

    // Prepares everything the steps read. Room number 7 comes out as "07", and the singer list
    // holds one singer whose song list has one song.
    void make_venue()
    {
        settings("DELAY", "Sh_dd", QStringLiteral("0"));
        settings("BOXSVR", "MY_NUM", QStringLiteral("7"));
        settings("BOXSVR", "REDOZAZ", QStringLiteral("BarPC"));
        // The player copy is this file's 17 bytes (10 for the first line, 7 for the second), as
        // the size check in the first test expects.
        put(QStringLiteral("wncs.dll"), "#!/bin/sh\nexit 0\n");
        const QString share = ktv::platform::unc_root() + QStringLiteral("/barpc/redozaz");
        QDir().mkpath(share);
        QVERIFY(ktv::store::Database::create(share + QStringLiteral("/value1.mdb"), ktv::store::Schema::Rooms,
                                             QStringLiteral("qetrz480315")));
        make_singer_table();
        put(QStringLiteral("sys/allstar.txt"), g(QStringLiteral("\"3\",\"star3\",\"张三\"\r\n")));
        put(QStringLiteral("out/star3.txt"), list_line(10001, QStringLiteral("歌")));
    }

    // Run in cleanup, so every test fails if the sequence made any widget. The message gives the
    // count.
    static void verify_no_widget()
    {
        QVERIFY2(QApplication::allWidgets().isEmpty(),
                 qPrintable(QString::number(QApplication::allWidgets().size()) + QStringLiteral(" widgets")));
    }

private Q_SLOTS:
    void init()
    {
        // Program folder, drive root, UNC root and system profile are wiped, so no file from an
        // earlier test can make a step succeed.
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
        verify_no_widget();
        delete watch;
        watch = nullptr;
    }

    void every_step_runs_in_order_and_prepares_the_room()
    {
        make_venue();
        settings("SCREEN", "WIDE", QStringLiteral("1"));
        settings("SCREEN", "CNG", QStringLiteral("1"));
        ktv::platform::LinkServer player(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"));
        QVERIFY(player.listen());

        StartupSequence startup(room(), display);
        QSignalSpy done(&startup, &StartupSequence::step_done);
        // run() works through the steps itself and returns the whole outcome, emitting step_done
        // once per step.
        const StartupOutcome outcome = startup.run();

        QVERIFY(!outcome.ended);
        QCOMPARE(steps_of(outcome), every_step);
        QCOMPARE(done.size(), every_step.size());
        // The catalogue copy, the player copy and the singer table went well; no player was
        // started (the test's seam), so the start failed but did not end anything.
        for (StartupStep step : {StartupStep::KeyMap, StartupStep::Receiver, StartupStep::Geometry,
                                 StartupStep::CatalogueCopy, StartupStep::PlayerCopy, StartupStep::SingerTable,
                                 StartupStep::ReplyLink})
            QVERIFY2(outcome.ok(step), qPrintable(QString::number(int(step))));
        // Only the player start fails, and the outcome still reports the console as ready.
        QVERIFY(!outcome.ok(StartupStep::PlayerStart));
        QVERIFY(outcome.ready());
        QCOMPARE(outcome.find(StartupStep::SingerTable)->count, 1);
        QCOMPARE(watch->started, QStringList{prog() + QStringLiteral("/sys/qv_mainplay")});

        QCOMPARE(room().values().room_no_text, QStringLiteral("07"));
        // The screen is placed just right of the display: 100 + 1920 = 2020.
        QCOMPARE(room().values().screen_left, display.left() + display.width());
        // With WIDE and CNG both set to 1, the expected size is 800 by 600 and karaoke mode is on.
        QCOMPARE(room().values().screen_w_px, 800);
        QCOMPARE(room().values().screen_h_px, 600);
        QVERIFY(room().values().karaoke_mode);
        QVERIFY(QFileInfo(prog() + QStringLiteral("/value1.mdb")).size() > 0);
        QCOMPARE(QFileInfo(prog() + QStringLiteral("/sys/qv_mainplay")).size(), 17);
        // The reply link reaches the listening player server, which counts one client on
        // txtReturn.
        QTRY_COMPARE(player.linked_clients("txtReturn"), 1);
    }

    void a_receiver_that_cannot_be_prepared_ends_the_start_up()
    {
        make_venue();
        // The system profile's folder is a plain file: the first-run mark cannot be written.
        const QByteArray profile = qgetenv("KTV_SYSTEM_PROFILE");
        // blocked is created as a plain file, so a profile path inside it cannot be written.
        const QString blocked = QDir(qEnvironmentVariable("KTV_TEST_TMP")).filePath(QStringLiteral("blocked"));
        QVERIFY(QFile(blocked).open(QIODevice::WriteOnly));
        qputenv("KTV_SYSTEM_PROFILE", QFile::encodeName(blocked + QStringLiteral("/win.ini")));
        StartupSequence startup(room(), display);
        QSignalSpy finished(&startup, &StartupSequence::finished);
        const StartupOutcome outcome = startup.run();
        // The variable is restored right after run, before any check can fail and skip the
        // restore.
        qputenv("KTV_SYSTEM_PROFILE", profile);

        QVERIFY(outcome.ended);
        // The sequence stops after the failed Receiver step, so the player is never copied or
        // started.
        QCOMPARE(steps_of(outcome), (QList<StartupStep>{StartupStep::KeyMap, StartupStep::Receiver}));
        QVERIFY(!outcome.ready());
        QCOMPARE(finished.size(), 1);
        // Ending the start-up records one exit and emits finished once.
        QCOMPARE(watch->exits, 1);
        QVERIFY(watch->started.isEmpty());
        QVERIFY(!QFileInfo::exists(prog() + QStringLiteral("/sys/qv_mainplay")));
    }

    void a_failed_catalogue_copy_is_reported_only_when_asked_data()
    {
        QTest::addColumn<QString>("climsg");
        QTest::addColumn<bool>("report");
        QTest::newRow("CLIMSG 1") << QStringLiteral("1") << true;
        QTest::newRow("CLIMSG 0") << QStringLiteral("0") << false;
    }
    void a_failed_catalogue_copy_is_reported_only_when_asked()
    {
        QFETCH(QString, climsg);
        QFETCH(bool, report);
        settings("DELAY", "Sh_dd", QStringLiteral("0"));
        // No venue is made, so the catalogue copy fails. Only CLIMSG decides the step's report
        // flag.
        settings("BOXSVR", "CLIMSG", climsg);
        put(QStringLiteral("value1.mdb"), "yesterday's copy");
        StartupSequence startup(room(), display);
        const StartupOutcome outcome = startup.run();
        QVERIFY(!outcome.ended);
        const StartupStepOutcome *copy = outcome.find(StartupStep::CatalogueCopy);
        QVERIFY(copy);
        QVERIFY(!copy->ok);
        QCOMPARE(copy->report, report);
        // The failed copy leaves the earlier value1.mdb as it was.
        QCOMPARE(get(QStringLiteral("value1.mdb")), QByteArray("yesterday's copy"));
        // Without a singer table and a player the console is not ready: it tries the link again.
        QVERIFY(!outcome.ready());
        QVERIFY(watch->messages.isEmpty());  // the sequence tells; the main screen shows
    }

    void a_step_added_to_the_list_runs_in_its_place()
    {
        settings("DELAY", "Sh_dd", QStringLiteral("0"));
        settings("BOXSVR", "MY_NUM", QStringLiteral("12"));
        StartupSequence startup(room(), display);
        QString seen;
        // steps() hands out the editable list. Inserting after the first entry makes the new step
        // run second.
        auto &steps = startup.steps();
        const auto after_keys = std::next(steps.begin());
        steps.insert(after_keys, {StartupStep::KeyMap, [&seen](Room &r) {
                                      // Sees room number 12, which only the KeyMap step placed
                                      // before it could have set.
                                      seen = r.values().room_no_text;  // the key-map step ran before
                                      return StartupStepOutcome{.ok = false};
                                  }});
        const StartupOutcome outcome = startup.run();
        QCOMPARE(seen, QStringLiteral("12"));
        // Ten steps ran, and the failing inserted step, at index 1, did not end the start-up:
        // ReplyLink still runs last.
        QCOMPARE(outcome.steps.size(), every_step.size() + 1);
        QCOMPARE(outcome.steps.at(1).step, StartupStep::KeyMap);
        QVERIFY(!outcome.steps.at(1).ok);
        QVERIFY(!outcome.ended);  // a step that does not end the start-up lets the rest run
        QCOMPARE(outcome.steps.last().step, StartupStep::ReplyLink);
    }
};

QTEST_MAIN(StartupSequenceTest)
#include "startup_sequence_test.moc"
