// The room console and the player together, as a room runs them: a sample
// venue with two-second clips, the console loaded from it (it copies
// wncs.dll to sys/qv_mainplay and starts that program), null outputs, and
// the real link sockets between the two processes.
#include "player_fixture.h"

#include "library/corelistaccess.h"
#include "main_menu/roomdesk.h"
#include "queue/now_array.h"
#include "room/playerkeeper.h"
#include "room/playerlink.h"
#include "room/room.h"
#include "shutdown/exit_console.h"
#include "queuefile.h"
#include "program/screenset.h"
#include "samplevenue.h"
#include "ui/fonts.h"
#include "ui/recordingprompts.h"

#include <QLabel>
#include <QSignalSpy>

#include <csignal>

using namespace player_test;

class ConsolePlayerTest : public QObject
{
    Q_OBJECT

private:
    ktv::library::CoreListAccess lists;
    ktv::desk::Room the_room{lists};  ///< the console's one owner, as main makes it
    ktv::desk::roomdesk *menu = nullptr;

    ktv::desk::Room &room() { return the_room; }
    ktv::ui::RecordingPrompts prompts;
    QStringList &messages = prompts.informed;

    void type(const QString &chars)
    {
        for (QChar c : chars)
            QTest::keyClick(menu, c.toLatin1());
    }

    /** The record the console queued last. */
    ktv::player::QueueRecord last_queued()
    {
        ktv::player::QueueRecord last;
        for (int i = 0; auto r = ktv::player::read_queue_record(queue_path(), i); ++i)
            last = *r;
        return last;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ktv::ui::install_font_substitutions();
        if (ktv::library::ffmpeg_program().isEmpty())
            QSKIP("ffmpeg is needed to make the clips");
        const QString venue = qEnvironmentVariable("KTV_TEST_TMP") + QStringLiteral("/venue");
        ktv::library::SampleVenueOptions options;
        options.songs = 20;
        options.singers = 5;
        options.rooms = 1;
        options.media = true;
        options.clip_seconds = 2;
        options.player_program = player_program();
        QString error;
        QStringList notes;
        QVERIFY2(ktv::library::build_sample_venue(venue, options, &error, &notes), qPrintable(error));
        QVERIFY2(QFileInfo(venue + QStringLiteral("/media/clip1.mpg")).size() > 0, qPrintable(notes.join(u'\n')));
        qputenv("KTV_PROGRAM_DIR", QFile::encodeName(venue + QStringLiteral("/rooms/room01")));
        qputenv("KTV_DRIVE_ROOT", QFile::encodeName(venue + QStringLiteral("/drives")));
        qputenv("KTV_UNC_ROOT", QFile::encodeName(venue + QStringLiteral("/unc")));
        use_null_outputs();

        ktv::desk::install_screens(the_room);
        room().seams().exit_procedure = [] {};
        menu = new ktv::desk::roomdesk(room());
        QVERIFY(menu->load());
        // The console started the player from the room's wncs.dll; both links stand.
        QVERIFY(QFileInfo(prog() + QStringLiteral("/sys/qv_mainplay")).isExecutable());
        QTRY_COMPARE_WITH_TIMEOUT(state("linked"), QByteArray("1"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(state("reply_clients"), QByteArray("1"), 10000);
        QTRY_COMPARE(state("idle"), QByteArray("1"));
    }

    void cleanupTestCase()
    {
        // The console's exit is not part of this test: a player it started and still watches is ended here.
        const pid_t pid = room().player_process().pid();
        if (pid > 0)
            ::kill(pid, SIGTERM);
        delete menu;
    }

    void a_requested_song_is_played_struck_and_removed_from_the_queue()
    {
        type(QStringLiteral("10001"));
        const ktv::player::QueueRecord requested = last_queued();
        QVERIFY(!requested.file.isEmpty());
        QTest::keyClick(menu, Qt::Key_F2);  // GeD: the queue screen
        auto *queue_screen = room().screens().find<ktv::desk::now_array>();
        QVERIFY(queue_screen);
        QTRY_VERIFY(queue_screen->shown());  // the page shows after the opening's wait
        QCOMPARE(queue_screen->sname[0]->text(), ktv::gbk::to_unicode(requested.title));

        QTRY_COMPARE_WITH_TIMEOUT(state("file"), ktv::gbk::to_unicode(requested.file).toUtf8(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(queue_screen->sname[0]->property("struck").toBool(), 10000);
        QTRY_COMPARE(queue(), QByteArray());
        QTRY_COMPARE(state("played"), QByteArray("1"));
        QCOMPARE(state("failed"), QByteArray("0"));
        QTest::keyClick(queue_screen, Qt::Key_Escape);  // QuX: closed, the file rewritten
        QCOMPARE(queue(), QByteArray());
        QVERIFY(messages.isEmpty());
    }

    void the_remote_keys_reach_the_player()
    {
        const int played = state("played").toInt();
        type(QStringLiteral("10002"));
        QTRY_VERIFY_WITH_TIMEOUT(state("first_frame_ms").toLongLong() > 0 && state("playing") == "1", 5000);
        const int volume = state("volume").toInt();
        QCOMPARE(state("vocal"), QByteArray("1"));
        QTest::keyClick(menu, Qt::Key_O);  // BanC: "chc"
        QTRY_COMPARE_WITH_TIMEOUT(state("vocal"), QByteArray("0"), 1500);
        QTest::keyClick(menu, Qt::Key_BracketRight);  // DaS: "ds"
        QTRY_COMPARE_WITH_TIMEOUT(state("volume").toInt(), volume + 5, 1500);
        QTest::keyClick(menu, Qt::Key_S);  // TinZ: "stp"
        QTRY_COMPARE_WITH_TIMEOUT(state("played").toInt(), played + 1, 1500);
        QCOMPARE(state("playing"), QByteArray("0"));
        QTRY_COMPARE(queue(), QByteArray());
    }

    void a_killed_player_is_started_again_and_plays()
    {
        const pid_t killed = room().player_process().pid();
        QVERIFY(killed > 0);
        QCOMPARE(state("pid").toInt(), int(killed));
        QCOMPARE(::kill(killed, SIGKILL), 0);
        // A new player comes up, links to the commands and is linked back for its replies.
        QTRY_VERIFY_WITH_TIMEOUT(room().player_process().pid() > 0 && room().player_process().pid() != killed, 10000);
        const pid_t started = room().player_process().pid();
        QTRY_COMPARE_WITH_TIMEOUT(state("pid").toInt(), int(started), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(state("linked"), QByteArray("1"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(room().player().replies_linked(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(state("reply_clients"), QByteArray("1"), 10000);
        QTRY_COMPARE(state("idle"), QByteArray("1"));

        type(QStringLiteral("10001"));
        const ktv::player::QueueRecord requested = last_queued();
        QVERIFY2(!requested.file.isEmpty(), qPrintable(menu->l_ToCustomer->text() + u'|' + room().entry().code + u'|' + QString::number(menu->key_busy())));
        QTRY_COMPARE_WITH_TIMEOUT(state("file"), ktv::gbk::to_unicode(requested.file).toUtf8(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(queue(), QByteArray(), 10000);
        QVERIFY(!room().player_process().given_up());
        QVERIFY(menu->l_ToCustomer->text() != ktv::desk::roomdesk::player_lost_text);
    }

    void the_consoles_own_end_of_the_player_is_not_restarted()
    {
        const pid_t running = room().player_process().pid();
        QVERIFY(running > 0);
        ktv::desk::end_player(room());  // the first step of the console's exit procedure
        // The end is seen (the watched id is cleared) and nothing is waiting to start it again.
        QTRY_COMPARE_WITH_TIMEOUT(room().player_process().pid(), pid_t(0), 10000);
        QVERIFY(!room().player_process().restart_pending());
        QVERIFY(!room().player_process().given_up());
        QVERIFY(!QFileInfo::exists(prog() + QStringLiteral("/sys/qv_mainplay")));
    }

    void a_player_that_cannot_start_is_given_up_with_a_message()
    {
        // The player file replaced by one that ends at once.
        const QString player = prog() + QStringLiteral("/sys/qv_mainplay");
        QFile broken(player);
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("#!/bin/sh\nexit 0\n");
        broken.close();
        QVERIFY(broken.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QSignalSpy lost(&room(), &ktv::desk::Room::player_lost);
        QVERIFY(room().start_player(player));
        QTRY_COMPARE_WITH_TIMEOUT(menu->l_ToCustomer->text(), ktv::desk::roomdesk::player_lost_text, 30000);
        QCOMPARE(lost.size(), 1);
        QVERIFY(room().player_process().given_up());
        QVERIFY(!room().player_process().restart_pending());

        // A request still queues (the queue file is the truth), and the guests are told again.
        type(QStringLiteral("10002"));
        QVERIFY(!last_queued().file.isEmpty());
        QCOMPARE(menu->l_ToCustomer->text(), ktv::desk::roomdesk::player_lost_text);
    }
};

QTEST_MAIN(ConsolePlayerTest)
#include "console_player_test.moc"
