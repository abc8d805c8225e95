/*
 * Tests ktvtool's backup command, run as a separate process. A copy taken while a live station
 * keeps answering a room's orders must pass SQLite's integrity check and hold every answer given
 * before the copy started, in order. Wrong arguments must fail with an exit code and a message
 * that starts with "ktvtool: ". integrity() opens a copied file and checks it, and run_ktvtool()
 * waits for the tool while the event loop keeps the station answering.
 */
#include "station/station.h"
#include "station_files/national.h"
#include "station_files/stationsettings.h"
#include "station_fixture.h"

#include "platform/paths.h"
#include "platform/share.h"
#include "room_client.h"
#include "store/database.h"
#include "wire/roomserver.h"

#include <QDir>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <sqlite3.h>

using namespace ktv;
using namespace ktv::barstation;

namespace {

/** PRAGMA integrity_check of \a path: "ok" or the first problem. */
QString integrity(const QString &path)
{
    // The file is opened read-only, so checking a copy cannot change it. The result stays "cannot
    // open" when opening, preparing or stepping fails, and any of those then fails a comparison
    // with "ok".
    sqlite3 *db = nullptr;
    QString result = QStringLiteral("cannot open");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    // Closed even when opening failed, because sqlite3_open_v2 can return a handle that must still
    // be released; closing a null handle does nothing.
    sqlite3_close_v2(db);
    return result;
}

struct ToolResult
{
    // The default is -1, so a tool that timed out or crashed never matches an expected code of 0,
    // 1 or 2.
    int code = -1;
    QByteArray err;
};

/** Starts ktvtool; events keep flowing (the station keeps answering) until it ends. */
ToolResult run_ktvtool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(KTV_BIN_DIR "/ktvtool"), args);
    // qWaitFor processes events while it waits, for up to two minutes. A blocking wait here would
    // stall the very station the tool is copying from, and no answers would be given during the
    // copy.
    if (!QTest::qWaitFor([&]() { return p.state() == QProcess::NotRunning; }, 120000)) {
        // On timeout the tool is killed and reaped, and the default result (code -1, no error
        // text) fails the caller's check.
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crash reports -1 rather than whatever exit code the process object holds.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

}  // namespace

/** The bar's databases copied while the station answers a room's orders. */
class BackupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The share runner is replaced by one that always reports success, so starting a station
    // publishes nothing.
    void initTestCase() { platform::set_share_runner([](const QString &, const QStringList &) { return 0; }); }

    void copy_taken_while_the_station_answers_holds_every_earlier_answer()
    {
        // Two rooms; room 1 is opened below because orders from a closed room are refused.
        ktv::barstation::test::make_venue(2);
        StationOptions options;
        options.address = QHostAddress::LocalHost;
        // Port 0 lets the system pick a free port, and the room client reads it back from the room
        // server.
        options.port = 0;
        Station station(options);
        QVERIFY2(station.listen_error().isEmpty(), qPrintable(station.listen_error()));
        QCOMPARE(station.open_room(1), billing::RoomChange::Done);

        // Every call is answered as soon as the event loop comes round; the quantities
        // of the answers that count are kept in answer order.
        QList<qint64> answered;
        connect(&station, &Station::call_added, &station, [&](const wire::Call &call) {
            // The answer is deferred with a zero timer so that it runs after call_added has
            // returned. The quantity is read before answer() is called and is appended only when
            // the answer succeeds, so answered holds exactly the answered quantities in answer
            // order.
            QTimer::singleShot(0, &station, [&, id = call.id]() {
                const wire::Call *c = station.call(id);
                const qint64 quantity = c ? c->quantity : 0;
                if (c && station.answer(id) == Station::Answer::Answered)
                    answered.append(quantity);
            });
        });
        // The room orders again as soon as it hears the answer to its last order.
        ktv::test::Room room(station.room_server()->port());
        QVERIFY(room.wait_connected());
        int next = 0;
        // Room 01 orders item 3 of type BB, and the quantity cycles from 1 to 9: next = 0 gives 1,
        // next = 8 gives 9 and next = 9 gives 1 again. Successive answers therefore differ, and a
        // lost or reordered journal row changes the compared list.
        auto order = [&]() { room.send("WINE_[01]BB(3)" + QByteArray::number(next++ % 9 + 1)); };
        bool ordering = true;
        connect(&room.socket, &QTcpSocket::readyRead, &station, [&]() {
            // Each "_WINE" reply is cut from the buffer and followed by one new order, so several
            // replies arriving in one read each start an order.
            while (ordering && room.received.contains("_WINE")) {
                // Everything up to and including the five bytes of "_WINE" is removed, so an
                // "ENTER" that came before the reply goes too.
                room.received.remove(0, room.received.indexOf("_WINE") + 5);
                order();
            }
        });
        order();
        // Thirty answers put enough rows in the journal before the copy starts for the order check
        // to mean something.
        QVERIFY(QTest::qWaitFor([&]() { return answered.size() >= 30; }, 60000));

        const QList<qint64> before = answered;
        const QString dest = QDir(qEnvironmentVariable("KTV_TEST_TMP")).filePath(QStringLiteral("copy"));
        const ToolResult run = run_ktvtool({QStringLiteral("backup"), platform::program_dir(), dest});
        // Ordering stops only after the tool has ended, so the whole copy runs while orders are
        // still being answered.
        ordering = false;
        QVERIFY2(run.code == 0, run.err.constData());

        // Both copied databases must pass SQLite's own integrity check.
        for (const char *name : {"detail.mdb", "value1.mdb"})
            QCOMPARE(integrity(dest + u'/' + QLatin1String(name)), QStringLiteral("ok"));
        QVERIFY(QFile::exists(dest + QStringLiteral("/box_all.ini")));
        // No partial detail file may be left beside the finished copy.
        QVERIFY(!QFile::exists(dest + QStringLiteral("/detail.mdb.part")));

        // The copy opens with the station's own password, and its journal starts with
        // every answer given before the copy was started, in order.
        store::OpenOptions open;
        open.password = journal_db_password();
        QString error;
        auto copy = store::Database::open(dest + QStringLiteral("/detail.mdb"), open, &error);
        QVERIFY2(copy, qPrintable(error));
        auto rows = copy->open_table(QStringLiteral("cus_waste"));
        QVERIFY(rows);
        QList<qint64> copied;
        for (rows->move_first(); !rows->eof(); rows->move_next()) {
            if (rows->field(QStringLiteral("callvalue")).toLongLong() == 3)  // the orders, not the opening
                copied.append(rows->field(QStringLiteral("callnum")).toLongLong());
        }
        // Answers given while the copy ran may also be in it, so the copy needs at least as many
        // rows as were answered before it started.
        QVERIFY2(copied.size() >= before.size(),
                 qPrintable(QStringLiteral("%1 answers before the copy, %2 in it").arg(before.size()).arg(copied.size())));
        // The first rows must equal the answers recorded before the copy started, in the same
        // order.
        QCOMPARE(copied.mid(0, before.size()), before);
        // The copy can never hold more answers than were given in all.
        QVERIFY(copied.size() <= answered.size());
        store::OpenOptions rooms_open;
        rooms_open.password = rooms_db_password();
        // The copied rooms database must open with the rooms password, just as the station's own
        // file does.
        QVERIFY2(store::Database::open(dest + QStringLiteral("/value1.mdb"), rooms_open, &error), qPrintable(error));
    }

    void bad_use_is_refused_with_a_reason()
    {
        ktv::barstation::test::make_venue(1);
        const QString tmp = qEnvironmentVariable("KTV_TEST_TMP");
        QDir(tmp).mkpath(QStringLiteral("empty"));
        // Too few arguments exit with 2. A missing or empty source folder, or a destination equal
        // to the source, exits with 1.
        const struct
        {
            QStringList args;
            int code;
        } cases[] = {
            {{QStringLiteral("backup")}, 2},
            {{QStringLiteral("backup"), platform::program_dir()}, 2},
            {{QStringLiteral("backup"), tmp + QStringLiteral("/missing"), tmp + QStringLiteral("/c1")}, 1},
            {{QStringLiteral("backup"), tmp + QStringLiteral("/empty"), tmp + QStringLiteral("/c2")}, 1},
            {{QStringLiteral("backup"), platform::program_dir(), platform::program_dir()}, 1},
        };
        for (const auto &c : cases) {
            const ToolResult run = run_ktvtool(c.args);
            QVERIFY2(run.code == c.code, qPrintable(c.args.join(u' ')));
            // Each refusal is explained on standard error, with the tool's name in front.
            QVERIFY2(run.err.startsWith("ktvtool: "), run.err.constData());
        }
    }
};

QTEST_MAIN(BackupTest)
#include "backup_test.moc"
