/*
 * Tests a local-socket link in which a LinkServer publishes named items and LinkClients subscribe
 * to one item each. The server listens on a socket named after its two names, and a client's link
 * sends an ADVISE line naming its item. From then on, every set_item value for that item reaches
 * the client through its changed signal. Each test gets its own link directory through
 * KTV_LINK_DIR, except the last one, which checks how the directory is chosen when that variable
 * is unset.
 */
#include "platform/link.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace ktv::platform;

namespace {

// Keeps every value a client's changed signal delivers, in arrival order, so a test can compare
// whole sequences rather than only the last value.
struct Received
{
    QList<QByteArray> values;
    void attach(LinkClient &client)
    {
        // The lambda captures this, so the Received must stay at a fixed address while the
        // connection can fire.
        QObject::connect(&client, &LinkClient::changed, [this](const QByteArray &v) { values.append(v); });
    }
};

class Link : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Gives each test its own socket folder under KTV_TEST_TMP, named after the test, so
        // servers with the same names in different tests never meet.
        qputenv("KTV_LINK_DIR", QByteArray(qgetenv("KTV_TEST_TMP") + "/link-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
};

}  // namespace

TEST_F(Link, EveryChangeOfTheItemReachesEveryLinkedClientInOrder)
{
    LinkServer server(QStringLiteral("roomdesk"), QStringLiteral("playcommand"));
    ASSERT_TRUE(server.listen());
    // The socket file is named after the two server names joined by a dot.
    EXPECT_EQ(QFileInfo(server.socket_path()).fileName(), QStringLiteral("roomdesk.playcommand"));

    LinkClient a, b, other;
    Received got_a, got_b, got_other;
    got_a.attach(a);
    got_b.attach(b);
    got_other.attach(other);
    ASSERT_TRUE(a.link(QStringLiteral("roomdesk"), QStringLiteral("playcommand"), "send_it"));
    ASSERT_TRUE(b.link(QStringLiteral("roomdesk"), QStringLiteral("playcommand"), "send_it"));
    ASSERT_TRUE(other.link(QStringLiteral("roomdesk"), QStringLiteral("playcommand"), "other"));
    // Only a and b advise send_it, so the count for that item must reach exactly two; other
    // advises a different item.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.linked_clients("send_it") == 2; }));

    // The same word twice: the empty text between makes both visible.
    for (const QByteArray &word : {QByteArray("stp"), QByteArray(), QByteArray("stp"), QByteArray(),
                                   QByteArray("\xbc\xd3\xc8\xeb")})
        EXPECT_TRUE(server.set_item("send_it", word));
    const QList<QByteArray> expected{"stp", "", "stp", "", "\xbc\xd3\xc8\xeb"};
    // Five values per client, including the two empty ones, show that nothing was merged or
    // dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return got_a.values.size() == 5 && got_b.values.size() == 5; }));
    EXPECT_EQ(got_a.values, expected);
    EXPECT_EQ(got_b.values, expected);
    // Gives any stray delivery to other a chance to arrive before its list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(got_other.values.isEmpty());
}

TEST_F(Link, NoValueAtLinkTimeAndAGoneClientIsDroppedSilently)
{
    LinkServer server(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"));
    ASSERT_TRUE(server.listen());
    // Set before any client links, so it is the value a newcomer could wrongly receive.
    server.set_item("txtReturn", "LOGO");

    {
        LinkClient gone;
        ASSERT_TRUE(gone.link(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"), "txtReturn"));
        // Leaving this scope destroys gone and closes its socket, and the server must then drop
        // its count to zero by itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.linked_clients("txtReturn") == 1; }));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.linked_clients("txtReturn") == 0; }));

    LinkClient late;
    Received got;
    got.attach(late);
    ASSERT_TRUE(late.link(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"), "txtReturn"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.linked_clients("txtReturn") == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(got.values.isEmpty());  // "LOGO" was set before the link
    // Backslashes and a colon are ordinary bytes and are accepted, and this change reaches the
    // late client.
    EXPECT_TRUE(server.set_item("txtReturn", "!G:\\songs\\a.dat"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.values.size() == 1; }));
    EXPECT_EQ(got.values.first(), QByteArray("!G:\\songs\\a.dat"));
}

TEST_F(Link, ValuesWithLineBreaksAreRefusedAndBadClientsDropped)
{
    LinkServer server(QStringLiteral("roomdesk"), QStringLiteral("playcommand"));
    ASSERT_TRUE(server.listen());
    // The link speaks in lines, so a value holding LF or CR would split into more than one line,
    // and set_item refuses it.
    EXPECT_FALSE(server.set_item("send_it", "a\nADVISE x"));
    EXPECT_FALSE(server.set_item("send_it", "a\r"));

    // A client that never ends its line is cut off instead of growing the buffer.
    QLocalSocket flood;
    flood.connectToServer(server.socket_path());
    ASSERT_TRUE(flood.waitForConnected(1000));
    // Sends max_line plus ten bytes with no line end, and the server must close this connection.
    flood.write(QByteArray(LinkServer::max_line + 10, 'x'));
    flood.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.state() == QLocalSocket::UnconnectedState; }));

    // Lines that are not ADVISE change nothing.
    QLocalSocket chatter;
    chatter.connectToServer(server.socket_path());
    ASSERT_TRUE(chatter.waitForConnected(1000));
    // Of these four lines only ADVISE send_it names an item. The count reaching one shows that the
    // earlier lines did not close the connection.
    chatter.write("HELLO\nADVISE\n\nADVISE send_it\n");
    chatter.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.linked_clients("send_it") == 1; }));
    EXPECT_EQ(server.linked_clients("HELLO"), 0);
}

TEST_F(Link, AStaleSocketIsReplacedButALiveServerIsNot)
{
    const QString path = link_socket_path(QStringLiteral("roomdesk"), QStringLiteral("playcommand"));
    {
        QFile stale(path);
        // A plain file sits at the socket path before any server starts, and first.listen must
        // still succeed over it.
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));  // left by a console that died
    }
    LinkServer first(QStringLiteral("roomdesk"), QStringLiteral("playcommand"));
    ASSERT_TRUE(first.listen());
    LinkServer second(QStringLiteral("roomdesk"), QStringLiteral("playcommand"));
    QString error;
    // Once a live server owns the name, a second listen fails with a message, and the first server
    // still accepts the client below.
    EXPECT_FALSE(second.listen(&error));
    EXPECT_FALSE(error.isEmpty());
    LinkClient client;
    EXPECT_TRUE(client.link(QStringLiteral("roomdesk"), QStringLiteral("playcommand"), "send_it"));

    LinkClient nobody;
    // No server uses these names, so link fails within the short wait given as its last argument
    // and leaves the client unlinked.
    EXPECT_FALSE(nobody.link(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"), "txtReturn", 200));
    EXPECT_FALSE(nobody.linked());
}

TEST_F(Link, TheDefaultDirectoryDependsOnTheProgramFolder)
{
    // With the override gone, link_dir falls back to runtime_dir plus ktv-link- and the first 12
    // hex digits of the SHA-1 of program_dir.
    qunsetenv("KTV_LINK_DIR");
    const QString dir = link_dir();
    const QByteArray hash = QCryptographicHash::hash(program_dir().toUtf8(), QCryptographicHash::Sha1).toHex();
    EXPECT_EQ(dir, runtime_dir() + QStringLiteral("/ktv-link-") + QString::fromLatin1(hash.left(12)));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    // The folder must deny group read and all access by others.
    EXPECT_EQ(QFile::permissions(dir) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), QFile::Permissions());

    const QString other_program = qEnvironmentVariable("KTV_TEST_TMP") + QStringLiteral("/room2");
    // A different program folder hashes differently, so each program folder gets its own link
    // directory.
    qputenv("KTV_PROGRAM_DIR", other_program.toLocal8Bit());
    EXPECT_NE(link_dir(), dir);
}
