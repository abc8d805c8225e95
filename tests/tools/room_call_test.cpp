/*
 * Checks ktvtool room-call against a RoomServer that listens on a free local port inside the test
 * process, with a Station handler that records the calls and status texts the server hands it. The
 * fixture starts listening in SetUp and passes the chosen port to each run; ktvtool() keeps the
 * event loop turning, so the server answers while the tool waits. The tool sends its message
 * arguments in order and prints each reply on its own line. It exits 0 after a talk, 1 when it
 * cannot connect or cannot encode a message, and 2 for bad usage, as the cases below show.
 */
#include "wire/roomserver.h"
#include "ktvtool_run.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace ktv::wire;

namespace {

// Handler with fixed answers: ten rooms of which only room 5 is open, every call accepted, and
// each call entry and status text kept for the checks.
struct Station : RoomHandler
{
    // Set to false to make the server behave as a station that is not working.
    bool is_serving = true;
    QStringList calls;
    QStringList statuses;
    bool serving() const override { return is_serving; }
    int room_count() const override { return 10; }
    bool room_open(int room) const override { return room == 5; }
    std::optional<QString> room_address(int) override { return QString(); }
    QString alert_sound(Command) const override { return QString(); }
    // Keeps only the entry text, which the tests compare with the expected display form of each
    // call.
    bool call_arrived(const Call &call) override { calls.append(call.entry); return true; }
    void show_status(const QString &text) override { statuses.append(text); }
};

class RoomCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, which is read back at once for the tool's
        // --port argument.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        port = QString::number(server.port());
    }

    Station station;
    // Declared after station, so the handler the server points to is built before the server and
    // destroyed after it.
    RoomServer server{&station, 4};
    QString port;
};

}  // namespace

TEST_F(RoomCallTest, SendsEachMessageAndPrintsTheReplies)
{
    // Options may stand between messages; here --wait 300 comes before the last message.
    const ToolRun run = ktvtool({QStringLiteral("room-call"), QStringLiteral("--port"), port, QStringLiteral("WAITE[05]AA()0"),
                             QStringLiteral("LINKE_05"), QStringLiteral("--wait"), QStringLiteral("300"),
                             QStringLiteral("COCO_[05]DD(4)3")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // Only the two calls get an ENTER reply; the link test prints nothing.
    EXPECT_EQ(run.out, QByteArray("ENTER\nENTER\n"));
    EXPECT_EQ(station.calls, (QStringList{QStringLiteral(u"服务员|1|[05]AA()0"), QStringLiteral(u"饮料碟项|1|[05]DD(4)3")}));
    EXPECT_EQ(station.statuses.last(), QString());  // the link test got through, without a reply
}

TEST_F(RoomCallTest, ABillIsPrintedAsItsHeaderAndItsLines)
{
    // The room said hello with BILL, so its bill request is answered (here: the bill
    // cannot be read, the default of a handler without bills); without a hello it is not.
    const ToolRun run = ktvtool({QStringLiteral("room-call"), QStringLiteral("--port"), port,
                                 QStringLiteral("HELLO[05](NOTE,BILL)"), QStringLiteral("--wait"), QStringLiteral("300"),
                                 QStringLiteral("BILLQ[05]")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // The bill reply prints as its header line followed by one indented line per bill line.
    EXPECT_EQ(run.out, QByteArray("BILL_0009\n  NOBILL 5\n"));
    // A new run without the hello gets no answer, so it prints nothing.
    const ToolRun mute = ktvtool({QStringLiteral("room-call"), QStringLiteral("--port"), port, QStringLiteral("--wait"),
                                  QStringLiteral("300"), QStringLiteral("BILLQ[05]")});
    EXPECT_EQ(mute.out, QByteArray());
    // Bill requests are not handed to call_arrived, so the station still has no calls.
    EXPECT_TRUE(station.calls.isEmpty());
}

TEST_F(RoomCallTest, AStoppedStationIsAnsweredWithClose)
{
    station.is_serving = false;
    const ToolRun run = ktvtool({QStringLiteral("room-call"), QStringLiteral("--port"), port, QStringLiteral("WAITE[05]AA()0")});
    EXPECT_EQ(run.code, 0);
    // A stopped station answers the call with NWORK and does not pass it on.
    EXPECT_EQ(run.out, QByteArray("NWORK\n"));
    EXPECT_TRUE(station.calls.isEmpty());
}

TEST_F(RoomCallTest, BadUseIsRefusedWithAReason)
{
    // A missing message, a non-numeric port and an unknown option are usage errors (2); a port
    // with nothing listening is a run failure (1). Every error line starts with the subcommand
    // prefix.
    struct Case
    {
        QStringList args;
        int code;
    } cases[] = {
        {{QStringLiteral("room-call")}, 2},
        {{QStringLiteral("room-call"), QStringLiteral("--port"), QStringLiteral("x"), QStringLiteral("CLOSE")}, 2},
        {{QStringLiteral("room-call"), QStringLiteral("--bogus"), QStringLiteral("CLOSE")}, 2},
        {{QStringLiteral("room-call"), QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("CLOSE")}, 1},
    };
    for (const Case &c : cases) {
        const ToolRun run = ktvtool(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("ktvtool: room-call:")) << run.err.toStdString();
    }
}

TEST_F(RoomCallTest, LeavingEndsTheTalkWhateverTheCase)
{
    // Lowercase close still ends the talk, so the waiter call after it is never sent and nothing
    // is printed.
    const ToolRun run = ktvtool({QStringLiteral("room-call"), QStringLiteral("--port"), port, QStringLiteral("close"),
                                 QStringLiteral("WAITE[05]AA()0")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray());
    // A later room's call is the only one the station has.
    const ToolRun next = ktvtool({QStringLiteral("room-call"), QStringLiteral("--port"), port, QStringLiteral("COCO_[05]DD(4)3")});
    EXPECT_EQ(next.out, QByteArray("ENTER\n"));
    ASSERT_EQ(station.calls.size(), 1);
    EXPECT_TRUE(station.calls[0].endsWith(QStringLiteral("|[05]DD(4)3"))) << station.calls[0].toStdString();
}

TEST_F(RoomCallTest, AMessageWithoutAGbkFormIsRefusedBeforeAnythingIsSent)
{
    // A waiter call whose order note holds an emoji: sent as "?" it would be another message.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA4");
    const QStringList messages[] = {
        {QStringLiteral("WAITE[05]AA()") + emoji},
        {QStringLiteral("WAITE[05]AA()0"), QStringLiteral("COCO_[05]DD(4)") + emoji},
    };
    for (const QStringList &sent : messages) {
        // In the second set the first message is valid; the check after the loop shows it never
        // reached the station, so all messages are encoded before anything is sent.
        const ToolRun run = ktvtool(QStringList{QStringLiteral("room-call"), QStringLiteral("--port"), port} + sent);
        EXPECT_EQ(run.code, 1) << sent.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains("U+1F3A4") && run.err.contains("GBK")) << run.err.toStdString();
        EXPECT_EQ(run.out, QByteArray());
    }
    // Not even the good message before it reached the station.
    EXPECT_TRUE(station.calls.isEmpty()) << station.calls.join(u' ').toStdString();
}
