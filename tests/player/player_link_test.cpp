// The player program over the real link sockets, with a command channel of
// the test standing where the console's is: it plays the queue from the top,
// reports and removes each song, acts on the command words and ends on "uld".
#include "player_fixture.h"

#include "platform/link.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace player_test;
using ktv::library::VocalLayout;
using ktv::platform::LinkClient;
using ktv::platform::LinkServer;

// Each test starts its own player process, and cleanup ends it and deletes both links, so only the
// songs made in initTestCase carry over from one test to the next.
class PlayerLinkTest : public QObject
{
    Q_OBJECT

private:
    // The command channel the player links to as a client; commands reach the player only once
    // linked_clients counts it.
    LinkServer *commands = nullptr;
    // The test's link to the player's reply channel; each changed value is appended to replies, in
    // the order it came.
    LinkClient *replies_link = nullptr;
    QList<QByteArray> replies;
    QProcess *player = nullptr;

    /** Sends a command word as the console does: the word, then the empty text. */
    void send(const QByteArray &word)
    {
        // Clearing the item after each word lets two equal words in a row, such as the two "chc"
        // steps, reach the player as separate changes.
        QVERIFY(commands->set_item("send_it", word));
        QVERIFY(commands->set_item("send_it", QByteArray()));
    }

    void serve_commands()
    {
        // The player looks up the channel by these two names, so it must be listening before the
        // player can link.
        commands = new LinkServer(QStringLiteral("roomdesk"), QStringLiteral("playcommand"), this);
        QVERIFY(commands->listen());
    }

    void start_player()
    {
        player = new QProcess(this);
        player->setProgram(player_program());
        // The player's error output goes to the test's own output, where its warnings show beside
        // a failure.
        player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player->start();
        QVERIFY(player->waitForStarted());
    }

    void link_replies()
    {
        replies_link = new LinkClient(this);
        connect(replies_link, &LinkClient::changed, this, [this](const QByteArray &v) { replies.append(v); });
        // Retried at each poll until the player's reply channel is up, for at most 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(replies_link->link(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"),
                                                    "txtReturn", 200),
                                 10000);
    }

    /** Command channel, player and reply link, in the order a console start gives them. */
    void start_linked()
    {
        serve_commands();
        start_player();
        // The player has to link to the commands before the reply link is made, the order of a
        // console start.
        QTRY_COMPARE_WITH_TIMEOUT(commands->linked_clients("send_it"), 1, 10000);
        link_replies();
    }

    void wait_playing(const QByteArray &file)
    {
        // A first frame time above zero together with the expected file shows this song has really
        // begun, not merely been read from the queue.
        QTRY_VERIFY_WITH_TIMEOUT(state("first_frame_ms").toLongLong() > 0 && state("file") == file, 10000);
        QCOMPARE(state("playing"), QByteArray("1"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        use_null_outputs();
        // Shortens the pause before an unanswered empty queue is asked about again to 2 s, the
        // pause the empty-queue test times.
        qputenv("KTV_PLAYER_ASK_AGAIN_MS", "2000");
        if (ktv::library::ffmpeg_program().isEmpty())
            QSKIP("ffmpeg is needed to make the clips");
        // The 30 s songs outlast every check made on them; only short.dat, at 2 s, is meant to
        // finish by itself.
        QVERIFY(make_song(QStringLiteral("long.dat"), 30, VocalLayout::SecondTrack));
        QVERIFY(make_song(QStringLiteral("first.dat"), 30, VocalLayout::FirstTrack));
        QVERIFY(make_song(QStringLiteral("right.dat"), 30, VocalLayout::RightSide));
        QVERIFY(make_song(QStringLiteral("left.dat"), 30, VocalLayout::LeftSide));
        QVERIFY(make_song(QStringLiteral("short.dat"), 2, VocalLayout::SecondTrack));
        // bad.dat holds a line of text, no media, so the player fails on it.
        QFile bad(songs_dir() + QStringLiteral("/bad.dat"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("KTV sample song\r\n");
    }

    void init()
    {
        // Removing the out folder empties the queue, and removing the state file makes state()
        // empty until the new player writes it.
        QDir(prog() + QStringLiteral("/out")).removeRecursively();
        QFile::remove(state_path());
        replies.clear();
    }

    void cleanup()
    {
        // The player may have ended already, as after "uld"; otherwise it is asked to end and
        // given 5 s.
        if (player && player->state() != QProcess::NotRunning) {
            player->terminate();
            player->waitForFinished(5000);
        }
        delete player;
        player = nullptr;
        delete replies_link;
        replies_link = nullptr;
        delete commands;
        commands = nullptr;
    }

    void command_words_steer_the_song_playing()
    {
        // Queued before the player starts, so it finds the song on its first read.
        put_queue(record(QStringLiteral("G:\\songs\\long.dat"), QStringLiteral("5"), QStringLiteral("长歌")));
        start_linked();
        wait_playing("G:\\songs\\long.dat");
        QCOMPARE(state("title"), QStringLiteral("长歌").toUtf8());
        QCOMPARE(state("vocal"), QByteArray("1"));
        QCOMPARE(state("volume"), QByteArray("80"));

        struct Step
        {
            const char *word;
            const char *key;
            const char *value;
        };
        // Each "ds" adds 5 to the volume and the top is 100: 95 + 5 gives 100, and the next "ds"
        // stays at 100; "xs" takes 5 off, back to 95.
        const Step steps[] = {
            {"chc", "vocal", "0"},   {"chc", "vocal", "1"},   {"ds", "volume", "85"},  {"ds", "volume", "90"},
            {"ds", "volume", "95"},  {"ds", "volume", "100"}, {"ds", "volume", "100"}, {"xs", "volume", "95"},
            {"REP", "restarts", "1"}, {"PAUSE", "paused", "1"},
        };
        for (const Step &step : steps) {
            send(step.word);
            QTRY_COMPARE_WITH_TIMEOUT(state(step.key), QByteArray(step.value), 3000);
        }
        // Paused: the clock stands still.
        const QByteArray at = state("position");
        // 1.5 s is enough for an unpaused clock to move.
        QTest::qWait(1500);
        QCOMPARE(state("position"), at);

        // Words the player has nothing to do with change nothing.
        const QMap<QByteArray, QByteArray> before = state();
        // Near misses, such as "Stp" for "stp" and "uldx" for "uld", must neither change any state
        // value nor end the player.
        for (const char *word : {"yes", "nstp", "LOGO", "uldx", "Stp"})
            send(word);
        QTest::qWait(500);
        QCOMPARE(state(), before);
        QCOMPARE(player->state(), QProcess::Running);

        // "PLAY" (the phone page's 播放) goes on with the paused song.
        send("PLAY");
        QTRY_COMPARE_WITH_TIMEOUT(state("paused"), QByteArray("0"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(state("position") != at, 5000);

        send("stp");
        // Stopped by "stp", the song counts as played and not failed, its record leaves the queue,
        // and "!" plus its file name is replied, then "allPlayed".
        QTRY_COMPARE_WITH_TIMEOUT(state("played"), QByteArray("1"), 5000);
        QCOMPARE(state("playing"), QByteArray("0"));
        QCOMPARE(state("failed"), QByteArray("0"));
        QCOMPARE(queue(), QByteArray());
        QTRY_VERIFY(replies.contains("!G:\\songs\\long.dat"));
        QTRY_VERIFY(replies.contains("allPlayed"));
    }

    void seeking_moves_the_clock()
    {
        put_queue(record(QStringLiteral("G:\\songs\\long.dat"), QStringLiteral("5"), QStringLiteral("Long")));
        start_linked();
        wait_playing("G:\\songs\\long.dat");
        send("FFP");
        // Each "FFP" moves about 10 s on and "FBP" about 10 s back; the half second of slack
        // covers play time between the seek and the check.
        QTRY_VERIFY_WITH_TIMEOUT(state("position").toDouble() >= 9.5, 4000);
        send("FFP");
        QTRY_VERIFY_WITH_TIMEOUT(state("position").toDouble() >= 19.5, 4000);
        send("FBP");
        QTRY_VERIFY_WITH_TIMEOUT(state("position").toDouble() < 19, 4000);
        QVERIFY(state("position").toDouble() >= 9);
        send("REP");
        QTRY_VERIFY_WITH_TIMEOUT(state("position").toDouble() < 5, 4000);
    }

    void the_voice_switches_by_track_or_by_side_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("with_voice");
        QTest::addColumn<QByteArray>("without_voice");
        QTest::newRow("voice on track 2") << QStringLiteral("long.dat") << QStringLiteral("2") << QByteArray("tracks")
                                          << QByteArray("audio_track") << QByteArray("2") << QByteArray("1");
        // Channel "5" names neither voice, and the file is played as though its voice were on
        // track 2.
        QTest::newRow("no channel: track 2") << QStringLiteral("long.dat") << QStringLiteral("5")
                                             << QByteArray("tracks") << QByteArray("audio_track") << QByteArray("2")
                                             << QByteArray("1");
        QTest::newRow("voice on track 1") << QStringLiteral("first.dat") << QStringLiteral("1") << QByteArray("tracks")
                                          << QByteArray("audio_track") << QByteArray("1") << QByteArray("2");
        QTest::newRow("voice on the right") << QStringLiteral("right.dat") << QStringLiteral("2")
                                            << QByteArray("sides") << QByteArray("audio_side") << QByteArray("right")
                                            << QByteArray("left");
        QTest::newRow("voice on the left") << QStringLiteral("left.dat") << QStringLiteral("1") << QByteArray("sides")
                                           << QByteArray("audio_side") << QByteArray("left") << QByteArray("right");
    }
    void the_voice_switches_by_track_or_by_side()
    {
        QFETCH(QString, file);
        QFETCH(QString, channel);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, mode);
        put_queue(record(QStringLiteral("G:\\songs\\") + file, channel, QStringLiteral("Voice")));
        start_linked();
        wait_playing("G:\\songs\\" + file.toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(state("vocal_mode"), mode, 3000);
        // QTEST compares with the row's column of that name; two "chc" words bring the voice back
        // to where it began.
        QTEST(state(key.constData()), "with_voice");
        send("chc");
        QTRY_COMPARE_WITH_TIMEOUT(state("vocal"), QByteArray("0"), 3000);
        QTEST(state(key.constData()), "without_voice");
        send("chc");
        QTRY_COMPARE_WITH_TIMEOUT(state("vocal"), QByteArray("1"), 3000);
        QTEST(state(key.constData()), "with_voice");
    }

    void a_missing_or_unplayable_song_does_not_jam_the_queue()
    {
        serve_commands();
        start_player();
        QTRY_COMPARE_WITH_TIMEOUT(commands->linked_clients("send_it"), 1, 10000);
        link_replies();
        // The first question from the empty queue is waited for, then cleared, so only replies to
        // the records below are counted.
        QTRY_VERIFY_WITH_TIMEOUT(replies.contains("REQUNEXT"), 5000);
        replies.clear();
        // A missing file, the text file, an empty file name and a playable song: all four count as
        // played, the first three as failed.
        put_queue(record(QStringLiteral("G:\\songs\\gone.dat"), QStringLiteral("5"), QStringLiteral("Gone"))
                  + record(QStringLiteral("G:\\songs\\bad.dat"), QStringLiteral("5"), QStringLiteral("Bad"))
                  + record(QString(), QStringLiteral("5"), QStringLiteral("No file"))
                  + record(QStringLiteral("G:\\songs\\short.dat"), QStringLiteral("5"), QStringLiteral("Short")));
        send("newin");
        QTRY_COMPARE_WITH_TIMEOUT(state("played"), QByteArray("4"), 15000);
        QCOMPARE(state("failed"), QByteArray("3"));
        // The question asked before is still unanswered: no second one.
        QTRY_COMPARE(replies, (QList<QByteArray>{"!G:\\songs\\gone.dat", "!G:\\songs\\bad.dat", "!",
                                                 "!G:\\songs\\short.dat", "allPlayed"}));
        QCOMPARE(queue(), QByteArray());
        // The last failure is still on the window for a few seconds.
        QVERIFY(!state("message").isEmpty());
    }

    void an_empty_queue_asks_once_per_answer_and_again_after_a_pause()
    {
        start_linked();
        // Exactly one question while the queue stays empty and unanswered.
        QTRY_COMPARE_WITH_TIMEOUT(replies.count("REQUNEXT"), 1, 5000);
        QCOMPARE(state("idle"), QByteArray("1"));
        // Unanswered: never asked again.
        QTest::qWait(2500);
        QCOMPARE(replies.count("REQUNEXT"), 1);
        // Answered, still nothing queued: asked again only after the pause (2 s here).
        send("PAGAIN");
        QTest::qWait(1000);
        QCOMPARE(replies.count("REQUNEXT"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(replies.count("REQUNEXT"), 2, 3000);

        // A request while it waits is played at once, without waiting for an answer.
        put_queue(record(QStringLiteral("G:\\songs\\short.dat"), QStringLiteral("5"), QStringLiteral("Short")));
        // "newin" starts the song at once, even though the last question is not answered.
        send("newin");
        wait_playing("G:\\songs\\short.dat");
        QCOMPARE(state("idle"), QByteArray("0"));
        QTRY_COMPARE_WITH_TIMEOUT(state("played"), QByteArray("1"), 6000);
        QTRY_COMPARE(replies.count("allPlayed"), 1);
        // The question of before is still open: the queue running empty asks nothing more.
        QTest::qWait(2500);
        QCOMPARE(replies.count("REQUNEXT"), 2);
        send("PAGAIN");
        // Once answered, the question comes again after the 2 s pause, inside 4 s.
        QTRY_COMPARE_WITH_TIMEOUT(replies.count("REQUNEXT"), 3, 4000);
    }

    void the_queue_running_empty_asks_at_once()
    {
        put_queue(record(QStringLiteral("G:\\songs\\short.dat"), QStringLiteral("5"), QStringLiteral("Short")));
        start_linked();
        wait_playing("G:\\songs\\short.dat");
        QTRY_COMPARE_WITH_TIMEOUT(state("played"), QByteArray("1"), 6000);
        // No question was open, so "REQUNEXT" follows "allPlayed" without the pause.
        QTRY_COMPARE(replies, (QList<QByteArray>{"!G:\\songs\\short.dat", "allPlayed", "REQUNEXT"}));
    }

    void records_appended_while_a_song_plays_stay_queued()
    {
        put_queue(record(QStringLiteral("G:\\songs\\long.dat"), QStringLiteral("5"), QStringLiteral("Long")));
        start_linked();
        wait_playing("G:\\songs\\long.dat");
        const QByteArray later = record(QStringLiteral("G:\\songs\\long.dat"), QStringLiteral("5"), QStringLiteral("再来"))
                                 + record(QStringLiteral("G:\\songs\\first.dat"), QStringLiteral("1"), QStringLiteral("Next"));
        // Appended, so the record playing stays first in the file.
        put_queue(later, true);
        send("stp");
        // The first of the two equal records went; the one appended stayed, byte for byte.
        QTRY_COMPARE_WITH_TIMEOUT(queue(), later, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(state("played"), QByteArray("1"), 5000);
        // and the next song plays: the same file again, with its own title.
        QTRY_COMPARE_WITH_TIMEOUT(state("title"), QStringLiteral("再来").toUtf8(), 5000);
    }

    void uld_ends_the_player_and_the_song_cut_off_stays_queued()
    {
        const QByteArray queued = record(QStringLiteral("G:\\songs\\long.dat"), QStringLiteral("5"), QStringLiteral("Long"));
        put_queue(queued);
        start_linked();
        wait_playing("G:\\songs\\long.dat");
        // Watched before "uld" is sent, so the disconnect cannot be missed.
        QSignalSpy gone(replies_link, &LinkClient::disconnected);
        send("uld");
        QVERIFY(player->waitForFinished(5000));
        QCOMPARE(player->exitStatus(), QProcess::NormalExit);
        QCOMPARE(player->exitCode(), 0);
        QTRY_COMPARE(gone.count(), 1);
        // The queue keeps its bytes and no removal is replied for the song cut off.
        QCOMPARE(queue(), queued);
        QVERIFY(!replies.contains("!G:\\songs\\long.dat"));
    }

    void a_console_that_starts_after_the_player_is_still_linked()
    {
        start_player();
        // The player runs alone for 1.5 s with nobody to link to and must still be running.
        QTest::qWait(1500);
        QCOMPARE(player->state(), QProcess::Running);
        serve_commands();
        QTRY_COMPARE_WITH_TIMEOUT(commands->linked_clients("send_it"), 1, 5000);
        QTRY_COMPARE(state("linked"), QByteArray("1"));
        // The question asked before anyone listened is asked again for the console that links now.
        link_replies();
        // Exactly one question, asked for the console that has just linked.
        QTRY_COMPARE_WITH_TIMEOUT(replies, QList<QByteArray>{"REQUNEXT"}, 3000);
        put_queue(record(QStringLiteral("G:\\songs\\short.dat"), QStringLiteral("5"), QStringLiteral("Short")));
        send("newin");
        wait_playing("G:\\songs\\short.dat");
    }

    void a_console_that_goes_away_for_good_ends_the_player()
    {
        start_linked();
        // Deleting the server takes the command channel away for good; the player then reports
        // itself unlinked and must end by itself with code 0 within 20 s.
        delete commands;
        commands = nullptr;
        QTRY_COMPARE(state("linked"), QByteArray("0"));
        QVERIFY(player->waitForFinished(20000));
        QCOMPARE(player->exitCode(), 0);
    }

    void a_second_player_for_the_same_room_does_not_start()
    {
        start_linked();
        // A second player with the same environment must end with code 1 and leave the first
        // running.
        QProcess second;
        second.setProgram(player_program());
        second.start();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(player->state(), QProcess::Running);
    }
};

QTEST_MAIN(PlayerLinkTest)
#include "player_link_test.moc"
