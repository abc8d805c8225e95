// Crash runs: real processes killed with SIGKILL at random moments while they write,
// and after every kill the files they leave are checked the way the next program to
// read them finds them.
//
//   crash_test                        the runs (GoogleTest)
//   crash_test --station PORT         the bar station's Station with its room server,
//                                     answering every call and opening and closing rooms
//   crash_test --rewrite RUN          the console rewriting its queue (new requests, Insert),
//                                     its request ids a range of run RUN's own
//   crash_test --append               the console appending requests
//   crash_test --remove               the player removing the top request, again and again
//   crash_test --copy A B TARGET      the console copying the catalogue, A and B in turn
//
// KTV_CRASH_RUNS sets the kills per run (50). Where it may (root, or user namespaces
// allowed), the program moves into a network namespace of its own with only a loopback
// device, so the station's fixed port 3128 meets no other station on the machine.

#include "billing/journal.h"
#include "billing/moment.h"
#include "billing/roomstate.h"
#include "listfile/listrecord.h"
#include "platform/safecopy.h"
#include "profile/profile.h"
#include "room/request_queue.h"
#include "queuefile.h"
#include "station/station.h"
#include "station_files/stationsettings.h"
#include "station_files/stationdata.h"
#include "store/database.h"
#include "store/filecheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ktv;

constexpr int bar_rooms = 12;
constexpr int order_rooms = 4;  ///< rooms 1..4 stay open and order; the others are opened and closed
constexpr quint16 station_port = 3128;
quint16 g_port = station_port;

int runs()
{
    const int n = qEnvironmentVariableIntValue("KTV_CRASH_RUNS");
    return n > 0 ? n : 50;
}

/** One line to the parent, unbuffered, so it is out before the next step starts. */
void say(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray room_text(int room)
{
    return (room < 10 ? QByteArray("0") : QByteArray()) + QByteArray::number(room);
}

// ------------------------------------------------------------------- the children

int run_station(quint16 port)
{
    barstation::StationOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = port;
    barstation::Station station(options);
    if (!station.listen_error().isEmpty()) {
        say("ERROR " + station.listen_error().toUtf8());
        return 2;
    }
    say("READY");
    std::string line;
    if (!std::getline(std::cin, line) || line != "go")
        return 0;
    for (int room = 1; room <= order_rooms; ++room) {
        if (!station.room_open(room) && station.open_room(room) != billing::RoomChange::Done)
            say("ERROR cannot open room " + QByteArray::number(room));
    }
    // Every call is answered as soon as the event loop comes round; an answer is
    // reported only once answer() says it counts.
    QObject::connect(&station, &barstation::Station::call_added, &station, [&station](const wire::Call &call) {
        QTimer::singleShot(0, &station, [&station, id = call.id]() {
            const wire::Call *c = station.call(id);
            if (!c)
                return;
            const QByteArray what = QByteArray::number(c->room) + ' ' + QByteArray::number(c->quantity);
            if (station.answer(id) == barstation::Station::Answer::Answered)
                say("A " + what);
        });
    });
    QTimer rooms;
    QObject::connect(&rooms, &QTimer::timeout, &station, [&station]() {
        const int room = order_rooms + 1 + int(QRandomGenerator::global()->bounded(bar_rooms - order_rooms));
        if (station.room_open(room))
            station.close_room(room);
        else
            station.open_room(room);
    });
    rooms.start(2);
    return QCoreApplication::exec();
}

QByteArray request_line(int id)
{
    const QByteArray n = QByteArray::number(id);
    return listfile::format_record({QByteArrayView("D:\\songs\\" + n + ".mpg"), QByteArrayView("1"),
                                    QByteArrayView("song " + n)});
}

/** Request ids of one rewrite run: a range of its own, so no two runs ever make the same id. */
constexpr int ids_per_run = 1000000;

/** The console: appends a request, then puts a random one on top; both reported once done. */
int run_rewrite(int run)
{
    auto *random = QRandomGenerator::global();
    const int first = (run + 1) * ids_per_run;
    for (int id = first; id < first + ids_per_run; ++id) {
        if (!desk::append_queue_record(request_line(id)))
            return 3;
        say("+ " + QByteArray::number(id));
        QList<listfile::ListRecordFields> records = desk::read_queue();
        if (records.size() > 1)
            records.move(int(random->bounded(int(records.size()))), 0);
        if (!desk::write_queue(records))
            return 3;
    }
    return 0;  // its range used up: the run ends on its own and says so
}

int run_append()
{
    for (int id = 1;; ++id) {
        if (!desk::append_queue_record(request_line(id)))
            return 3;
        say("+ " + QByteArray::number(id));
        ::usleep(1000);
    }
}

int run_remove()
{
    const QString path = desk::queue_file_path();
    for (;;) {
        const std::optional<player::QueueRecord> top = player::read_queue_record(path);
        if (!top) {
            ::usleep(200);
            continue;
        }
        say("R " + top->file);
        QString error;
        if (!player::remove_queue_record(path, top->file, &error)) {
            say("ERROR " + error.toUtf8());
            return 3;
        }
        say("D " + top->file);
    }
}

int run_copy(const QString &a, const QString &b, const QString &target)
{
    for (int i = 0;; ++i) {
        QString error;
        if (!platform::safe_copy(i % 2 ? b : a, target, store::database_copy_check(), &error)) {
            say("ERROR " + error.toUtf8());
            return 3;
        }
        say("C");
    }
}

// ------------------------------------------------------------------- the parent's tools

/** A child of this program, its output gathered line by line. */
class Child
{
public:
    Child(const QString &mode, const QStringList &args, const QString &program_dir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KTV_PROGRAM_DIR"), program_dir);
        env.insert(QStringLiteral("KTV_SHARE_CMD"), QString());
        env.insert(QStringLiteral("KTV_SOUND_CMD"), QString());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{mode} + args);
    }
    ~Child() { kill(); }

    bool started() { return m_process.waitForStarted(10000); }

    /** Waits for a line equal to \a line (or starting with "ERROR"); false after \a ms. */
    bool wait_for(const QByteArray &line, int ms = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            gather();
            for (const QByteArray &l : m_lines) {
                if (l == line)
                    return true;
                if (l.startsWith("ERROR"))
                    return false;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(50);
        }
        return false;
    }

    /** Waits for the first line starting with \a prefix; false after \a ms or when the child ended. */
    bool wait_for_prefix(const QByteArray &prefix, int ms = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            gather();
            for (const QByteArray &l : m_lines) {
                if (l.startsWith(prefix))
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(20);
        }
        return false;
    }

    void write(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(1000);
    }

    /** SIGKILL now; every line it wrote before is gathered. False when it had ended already. */
    bool kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
        gather();
        return true;
    }

    bool finished_on_its_own(int ms)
    {
        const bool done = m_process.waitForFinished(ms);
        gather();
        return done && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    bool running() const { return m_process.state() == QProcess::Running; }

    /** Every whole line so far. */
    const QList<QByteArray> &lines()
    {
        gather();
        return m_lines;
    }

private:
    void gather()
    {
        m_pending += m_process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(m_pending.left(nl));
            m_pending.remove(0, nl + 1);
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QList<QByteArray> m_lines;
};

/** Runs the event loop for \a ms. */
void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** A database as the next program to open it finds it (a hot journal is rolled back). */
class Sqlite
{
public:
    explicit Sqlite(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~Sqlite() { sqlite3_close(m_db); }
    bool ok() const { return m_db != nullptr; }

    /** Every row of \a sql, each column as text (NULL as "<null>"). */
    QList<QStringList> rows(const char *sql, QString *error = nullptr) const
    {
        QList<QStringList> out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return out;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                row.append(sqlite3_column_type(stmt, i) == SQLITE_NULL
                               ? QStringLiteral("<null>")
                               : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
            }
            out.append(row);
        }
        if (rc != SQLITE_DONE && error)
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
};

/** "ok", or what SQLite's integrity check says of the file at \a path. */
QString integrity(const QString &path)
{
    Sqlite db(path);
    if (!db.ok())
        return QStringLiteral("cannot open ") + path;
    QString error;
    const QList<QStringList> rows = db.rows("PRAGMA integrity_check", &error);
    if (!error.isEmpty())
        return error;
    QStringList said;
    for (const QStringList &r : rows)
        said += r.join(u' ');
    return said.join(u'\n');
}

/** The lines of box_all.ini outside section START, and the START keys with their values. */
struct Boxall
{
    QList<QByteArray> other_lines;
    std::map<int, QByteArray> start;
    bool whole = false;  ///< ends with a line end
};

Boxall parse_boxall(const QByteArray &bytes)
{
    Boxall b;
    b.whole = bytes.isEmpty() || bytes.endsWith('\n');
    bool in_start = false;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            in_start = line.compare("[START]", Qt::CaseInsensitive) == 0;
            if (in_start)
                continue;
        }
        if (in_start) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                b.start[line.left(eq).trimmed().toInt()] = line.mid(eq + 1).trimmed();
            else if (!line.isEmpty())
                b.other_lines.append("START junk: " + line);
        } else if (!line.isEmpty()) {
            b.other_lines.append(line);
        }
    }
    return b;
}

/** The journal's last "KK"/"XX" row per room: type and moment text. */
std::map<int, std::pair<QString, QString>> last_markers(const Sqlite &db)
{
    std::map<int, std::pair<QString, QString>> last;
    for (const QStringList &r : db.rows("SELECT box_num, calltype, calldate || ' ' || calltime FROM cus_waste "
                                        "WHERE calltype IN ('KK','XX') ORDER BY rowid"))
        last[r[0].toInt()] = {r[1], r[2]};
    return last;
}

/** Rooms whose START disagrees with their last marker row. */
QList<int> disagreeing_rooms(const QString &bar)
{
    Sqlite db(bar + QStringLiteral("/detail.mdb"));
    const auto last = last_markers(db);
    const Boxall ini = parse_boxall(read_file(bar + QStringLiteral("/box_all.ini")));
    QList<int> rooms;
    for (int room = 1; room <= bar_rooms; ++room) {
        const auto m = last.find(room);
        const QByteArray expected = m != last.end() && m->second.first == QLatin1String("KK")
                                        ? m->second.second.toUtf8() : QByteArray();
        const auto s = ini.start.find(room);
        const QByteArray stored = s != ini.start.end() ? s->second : QByteArray();
        if (stored != expected)
            rooms.append(room);
    }
    return rooms;
}

/** A room console of the test: one connection, a stream of orders with rising quantities. */
struct Room
{
    int room = 0;
    qint64 next_quantity = 1;
    int answers = 0;  ///< "_WINE" heard, over every connection
    std::unique_ptr<QTcpSocket> socket;
    QByteArray heard;

    void connect_to(quint16 port)
    {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        heard.clear();
    }
    void send_one()
    {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        socket->write("WINE_[" + room_text(room) + "]BB(3)" + QByteArray::number(next_quantity++));
    }
    void listen()
    {
        if (!socket)
            return;
        heard += socket->readAll();
        qsizetype at;
        while ((at = heard.indexOf("_WINE")) >= 0) {
            ++answers;
            heard.remove(0, at + 5);
        }
    }
};

// ------------------------------------------------------------------- the runs

bool init_bar(const QString &bar)
{
    QProcess init;
    init.start(QStringLiteral(KTV_BIN_DIR "/ktvtool"),
               {QStringLiteral("init-bar"), bar, QStringLiteral("--rooms"), QString::number(bar_rooms)});
    if (!init.waitForFinished(30000) || init.exitStatus() != QProcess::NormalExit || init.exitCode() != 0)
        return false;
    // Every order of a run carries a quantity of its own, rising past what a room orders at once.
    return ktv::Profile(bar + QStringLiteral("/box_all.ini")).write_str("BOX", "MAXNUM", "999999999");
}


TEST(CrashRuns, StationKilledDuringAnswersOpeningsAndClosings)
{
    QTemporaryDir dir;
    const QString bar = dir.filePath(QStringLiteral("bar"));
    ASSERT_TRUE(init_bar(bar));
    const QString ini_path = bar + QStringLiteral("/box_all.ini");
    const QString detail = bar + QStringLiteral("/detail.mdb");
    const QList<QByteArray> ini_other = parse_boxall(read_file(ini_path)).other_lines;
    // The item every room orders, as the catalogue has it; amounts are kept in ten-thousandths.
    const QList<QStringList> item = Sqlite(bar + QStringLiteral("/value1.mdb")).rows("SELECT name, price FROM wine WHERE ID = 3");
    const QString item_name = item.isEmpty() ? QStringLiteral(" ") : item[0][0];
    const qint64 item_price = item.isEmpty() ? 0 : item[0][1].toLongLong() * 10000;

    std::vector<Room> rooms(order_rooms);
    for (int i = 0; i < order_rooms; ++i)
        rooms[size_t(i)].room = i + 1;
    QSet<QByteArray> answered;  // "room quantity" of every answer the station reported
    int half_done = 0;          // kills that left a room change between the journal and box_all.ini
    auto *random = QRandomGenerator::global();

    const int kills = runs();
    for (int run = 0; run <= kills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Child station(QStringLiteral("--station"), {QString::number(g_port)}, bar);
        ASSERT_TRUE(station.started());
        ASSERT_TRUE(station.wait_for("READY")) << station.lines().join('\n').toStdString();
        // The station's start completed any change the kill cut short.
        ASSERT_EQ(disagreeing_rooms(bar), QList<int>{});
        if (run == kills) {
            station.write("quit");
            EXPECT_TRUE(station.finished_on_its_own(10000));
            break;
        }
        station.write("go");
        for (Room &r : rooms)
            r.connect_to(g_port);

        // A burst of orders from the open rooms while the station answers them and
        // opens and closes the others, cut short at a random moment.
        const int cut_ms = 60 + int(random->bounded(400));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < cut_ms) {
            for (Room &r : rooms) {
                r.send_one();
                r.listen();
            }
            spin(2);
        }
        ASSERT_TRUE(station.kill()) << "the station ended on its own";
        spin(20);
        for (Room &r : rooms) {
            r.listen();
            r.socket.reset();
        }
        for (const QByteArray &line : station.lines()) {
            ASSERT_FALSE(line.startsWith("ERROR")) << line.toStdString();
            if (line.startsWith("A "))
                answered.insert(line.mid(2));
        }

        // What the next program finds.
        ASSERT_EQ(integrity(detail), QStringLiteral("ok"));
        ASSERT_EQ(integrity(bar + QStringLiteral("/value1.mdb")), QStringLiteral("ok"));
        Sqlite db(detail);
        ASSERT_TRUE(db.ok());
        QString error;
        const QList<QStringList> rows =
            db.rows("SELECT box_num, calldate, calltime, calltype, callvalue, callvaluename, callnum, thisvalue, "
                    "typeof(box_num), typeof(callvalue), typeof(callnum), typeof(thisvalue) FROM cus_waste ORDER BY rowid",
                    &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"));
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
        QSet<QByteArray> recorded;
        std::map<int, int> orders_of;
        for (const QStringList &r : rows) {
            const QString row = r.join(u'|');
            ASSERT_TRUE(r[8] == QLatin1String("integer") && r[9] == QLatin1String("integer")
                        && r[10] == QLatin1String("integer") && r[11] == QLatin1String("integer"))
                << row.toStdString();
            const int room = r[0].toInt();
            ASSERT_TRUE(room >= 1 && room <= bar_rooms) << row.toStdString();
            ASSERT_TRUE(date.match(r[1]).hasMatch() && time.match(r[2]).hasMatch()) << row.toStdString();
            if (r[3] == QLatin1String("KK") || r[3] == QLatin1String("XX")) {
                ASSERT_TRUE(r[4] == QLatin1String("0") && r[6] == QLatin1String("0") && r[7] == QLatin1String("0")) << row.toStdString();
                continue;
            }
            ASSERT_TRUE(r[3] == QLatin1String("BB") && r[4] == QLatin1String("3") && r[5] == item_name
                        && room <= order_rooms && r[6].toLongLong() > 0 && r[7].toLongLong() == r[6].toLongLong() * item_price)
                << row.toStdString();
            const QByteArray key = r[0].toUtf8() + ' ' + r[6].toUtf8();
            ASSERT_FALSE(recorded.contains(key)) << "twice: " << row.toStdString();
            recorded.insert(key);
            ++orders_of[room];
        }
        for (const QByteArray &a : std::as_const(answered))
            ASSERT_TRUE(recorded.contains(a)) << "answered, not in the journal: " << a.toStdString();
        for (const Room &r : rooms)
            ASSERT_LE(r.answers, orders_of[r.room]) << "room " << r.room << " heard more answers than were recorded";

        const QByteArray ini_bytes = read_file(ini_path);
        const Boxall ini = parse_boxall(ini_bytes);
        ASSERT_TRUE(ini.whole) << ini_bytes.toStdString();
        ASSERT_EQ(ini.other_lines, ini_other) << ini_bytes.toStdString();
        for (const auto &[room, value] : ini.start) {
            ASSERT_TRUE(room >= 1 && room <= bar_rooms) << ini_bytes.toStdString();
            ASSERT_TRUE(value.isEmpty() || billing::parse_moment(QString::fromLatin1(value)))
                << ini_bytes.toStdString();
        }
        // Only the change in progress may be half done: its row is the journal's newest.
        const QList<int> off = disagreeing_rooms(bar);
        if (!off.isEmpty()) {
            ++half_done;
            ASSERT_EQ(off.size(), 1);
            const QList<QStringList> newest = db.rows("SELECT box_num, calltype FROM cus_waste ORDER BY rowid DESC LIMIT 1");
            ASSERT_EQ(newest.size(), 1);
            ASSERT_EQ(newest[0][0].toInt(), off[0]);
            ASSERT_TRUE(newest[0][1] == QLatin1String("KK") || newest[0][1] == QLatin1String("XX"));
        }
    }
    int heard = 0;
    for (const Room &r : rooms)
        heard += r.answers;
    std::cout << kills << " kills, " << answered.size() << " answers reported, " << heard
              << " heard by the rooms, all in the journal; " << half_done
              << " kills fell between a room change's journal row and box_all.ini, completed at the next start\n";
    EXPECT_GT(answered.size(), kills);  // the runs did answer calls
}

// Where a kill can leave a room change, made by hand: the station's next start completes it.
TEST(CrashRuns, TheStationsStartCompletesARoomChangeCutShort)
{
    struct Case
    {
        const char *what;
        const char *stored;  ///< START of room 5 as the kill left it
        const char *type;    ///< the journal's newest row
        int room;            ///< its room
        const char *expected;
    };
    const Case cases[] = {
        {"opened: the row is written, box_all.ini is not", "", "KK", 5, "2026-12-13 20:15:07"},
        {"closed: the row is written, box_all.ini is not", "2026-12-13 19:00:00", "XX", 5, ""},
        {"opened and written", "2026-12-13 20:15:07", "KK", 5, "2026-12-13 20:15:07"},
        {"closed and written", "", "XX", 5, ""},
        {"the newest row is an order", "2026-12-13 19:00:00", "BB", 5, "2026-12-13 19:00:00"},
        {"the newest row is another room's", "", "KK", 6, ""},
    };
    const QByteArray program_dir = qgetenv("KTV_PROGRAM_DIR");
    qputenv("KTV_SHARE_CMD", "");  // the folder is not published
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString bar = dir.filePath(QStringLiteral("bar"));
        ASSERT_TRUE(init_bar(bar));
        qputenv("KTV_PROGRAM_DIR", QFile::encodeName(bar));
        ASSERT_TRUE(Profile(barstation::boxall_path()).write_str("START", "5", c.stored));
        {
            QString error;
            auto journal = barstation::open_journal(&error);
            ASSERT_TRUE(journal) << error.toStdString();
            const QDateTime moment = QDateTime::fromString(QStringLiteral("2026-12-13 20:15:07"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            billing::JournalRow row = billing::marker_row(c.room, moment, c.type);
            if (row.calltype == QLatin1String("BB")) {
                row.callvalue = 3;
                row.callnum = 1;
            }
            ASSERT_TRUE(billing::append_row(*journal, row, &error)) << error.toStdString();
        }
        barstation::StationOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        barstation::Station station(options);
        EXPECT_EQ(billing::opening_value(barstation::boxall_path(), 5).toStdString(), c.expected);
        EXPECT_EQ(station.room_open(5), *c.expected != 0);
    }
    qputenv("KTV_PROGRAM_DIR", program_dir);
}

/** The request lines of a queue file; false when a line is not one whole request. */
bool queue_lines(const QByteArray &bytes, QList<QByteArray> *ids)
{
    static const QRegularExpression record(QStringLiteral("^\"D:\\\\songs\\\\(\\d+)\\.mpg\",\"1\",\"song (\\d+)\"$"));
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
        return false;
    for (const QByteArray &line : bytes.split('\n')) {
        // A line of blanks holds no record (the player blanks what it played in a long queue).
        if (line.isEmpty() || (line.size() > 1 && line.endsWith('\r') && line.chopped(1).count(' ') == line.size() - 1))
            continue;
        const auto m = record.match(QString::fromLatin1(line.chopped(1)));
        if (!line.endsWith('\r') || !m.hasMatch() || m.captured(1) != m.captured(2))
            return false;
        ids->append(m.captured(1).toLatin1());
    }
    return true;
}

TEST(CrashRuns, ConsoleKilledDuringQueueRewrites)
{
    QTemporaryDir dir;
    const QString queue = dir.filePath(QStringLiteral("out/qv_array.qv"));
    QSet<QByteArray> requested;
    auto *random = QRandomGenerator::global();
    const int kills = runs();
    for (int run = 0; run < kills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const QByteArray before = read_file(queue);
        Child console(QStringLiteral("--rewrite"), {QString::number(run)}, dir.path());
        ASSERT_TRUE(console.started());
        ASSERT_TRUE(console.wait_for_prefix("+ "));
        spin(int(random->bounded(30)));
        ASSERT_TRUE(console.kill()) << "the console ended on its own";
        for (const QByteArray &line : console.lines()) {
            if (line.startsWith("+ "))
                requested.insert(line.mid(2));
        }
        QList<QByteArray> ids;
        const QByteArray after = read_file(queue);
        ASSERT_TRUE(queue_lines(after, &ids)) << after.toStdString();
        const QSet<QByteArray> in_file(ids.begin(), ids.end());
        ASSERT_EQ(in_file.size(), ids.size()) << "a request twice: " << after.toStdString();
        for (const QByteArray &id : std::as_const(requested))
            ASSERT_TRUE(in_file.contains(id)) << "request " << id.toStdString() << " lost";
        // Nothing but what the console requested (each run's last one may have been written unreported).
        ASSERT_LE(in_file.size(), requested.size() + run + 1);
        ASSERT_GE(after.size(), before.size());
    }
    std::cout << kills << " kills, " << requested.size() << " requests, all in the queue\n";
}

TEST(CrashRuns, PlayerKilledDuringRemovals)
{
    QTemporaryDir dir;
    const QString queue = dir.filePath(QStringLiteral("out/qv_array.qv"));
    Child console(QStringLiteral("--append"), {}, dir.path());
    ASSERT_TRUE(console.started());
    QSet<QByteArray> played;  // announced by the player before it removed them
    QSet<QByteArray> removed;
    auto *random = QRandomGenerator::global();
    const int kills = runs();
    auto check = [&](bool all_reported) {
        QSet<QByteArray> requested;
        for (const QByteArray &line : console.lines()) {
            if (line.startsWith("+ "))
                requested.insert(line.mid(2));
        }
        QList<QByteArray> ids;
        const QByteArray now = read_file(queue);
        if (!queue_lines(now, &ids))
            return ::testing::AssertionFailure() << "not whole: " << now.toStdString();
        const QSet<QByteArray> in_file(ids.begin(), ids.end());
        if (in_file.size() != ids.size())
            return ::testing::AssertionFailure() << "a request twice: " << now.toStdString();
        for (const QByteArray &id : std::as_const(requested)) {
            if (!in_file.contains(id) && !played.contains(id))
                return ::testing::AssertionFailure() << "request " << id.toStdString() << " lost";
        }
        for (const QByteArray &id : std::as_const(removed)) {
            if (in_file.contains(id))
                return ::testing::AssertionFailure() << "request " << id.toStdString() << " back after its removal";
        }
        if (all_reported && in_file.size() + played.size() < requested.size())
            return ::testing::AssertionFailure() << "requests missing";
        return ::testing::AssertionSuccess();
    };
    for (int run = 0; run < kills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Child player(QStringLiteral("--remove"), {}, dir.path());
        ASSERT_TRUE(player.started());
        ASSERT_TRUE(player.wait_for_prefix("R "));
        spin(int(random->bounded(30)));
        ASSERT_TRUE(player.kill()) << "the player ended on its own: " << player.lines().join('\n').right(300).toStdString();
        for (const QByteArray &line : player.lines()) {
            ASSERT_FALSE(line.startsWith("ERROR")) << line.toStdString();
            static const QRegularExpression id(QStringLiteral("(\\d+)\\.mpg$"));
            const auto m = id.match(QString::fromLatin1(line));
            if (line.startsWith("R ") && m.hasMatch())
                played.insert(m.captured(1).toLatin1());
            if (line.startsWith("D ") && m.hasMatch())
                removed.insert(m.captured(1).toLatin1());
        }
        ASSERT_TRUE(check(false));
    }
    ASSERT_TRUE(console.kill()) << "the console ended on its own";
    ASSERT_TRUE(check(true));
    std::cout << kills << " kills, " << played.size() << " requests played, none lost\n";
}

/** A catalogue of about 1 MB whose table "t" holds \a value. */
bool make_catalogue(const QString &path, int value)
{
    sqlite3 *db = nullptr;
    const QByteArray sql = "CREATE TABLE t(a); INSERT INTO t VALUES(" + QByteArray::number(value)
        + "); CREATE TABLE filler(x); INSERT INTO filler WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
          "SELECT i + 1 FROM n WHERE i < 1000) SELECT randomblob(1000) FROM n;";
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

TEST(CrashRuns, ConsoleKilledDuringCatalogueCopies)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.mdb"));
    const QString b = dir.filePath(QStringLiteral("b.mdb"));
    const QString target = dir.filePath(QStringLiteral("prog/value1.mdb"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("prog"))));
    ASSERT_TRUE(make_catalogue(a, 1) && make_catalogue(b, 2) && QFile::copy(a, target));
    const QByteArray a_bytes = read_file(a);
    const QByteArray b_bytes = read_file(b);
    auto *random = QRandomGenerator::global();
    const int kills = runs();
    for (int run = 0; run < kills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Child console(QStringLiteral("--copy"), {a, b, target}, dir.path());
        ASSERT_TRUE(console.started());
        ASSERT_TRUE(console.wait_for_prefix("C"));
        spin(int(random->bounded(30)));
        ASSERT_TRUE(console.kill()) << "the copy ended on its own";
        for (const QByteArray &line : console.lines())
            ASSERT_FALSE(line.startsWith("ERROR")) << line.toStdString();
        const QByteArray now = read_file(target);
        ASSERT_TRUE(now == a_bytes || now == b_bytes) << "the console's copy is neither catalogue";
        ASSERT_FALSE(QFile::exists(target + QStringLiteral("-journal")));
        ASSERT_EQ(integrity(target), QStringLiteral("ok"));
    }
    const int left = int(QDir(dir.filePath(QStringLiteral("prog"))).entryList(QDir::Files | QDir::Hidden).size()) - 1;
    std::cout << kills << " kills, the console's copy always one whole catalogue; " << left
              << " unfinished temporary copies left beside it\n";
}

/** Runs this program again in a fresh network namespace with loopback up; returns only when it cannot. */
void enter_own_network(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("KTV_CRASH_OWN_NETWORK"))
        return;
    const bool as_root = std::system("unshare -n true >/dev/null 2>&1") == 0;
    if (!as_root && std::system("unshare -rn true >/dev/null 2>&1") != 0)
        return;
    setenv("KTV_CRASH_OWN_NETWORK", "1", 1);
    std::vector<char *> args = {const_cast<char *>("unshare"), const_cast<char *>(as_root ? "-n" : "-rn"),
                                const_cast<char *>("--"), const_cast<char *>("sh"), const_cast<char *>("-c"),
                                const_cast<char *>("ip link set lo up && exec \"$0\" \"$@\"")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("unshare", args.data());
    unsetenv("KTV_CRASH_OWN_NETWORK");  // exec failed: run where we are
}

}  // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--station" && argc == 3) {
        QCoreApplication app(argc, argv);
        return run_station(quint16(atoi(argv[2])));
    }
    if (mode == "--copy" && argc == 5) {
        QCoreApplication app(argc, argv);
        return run_copy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    if (mode == "--rewrite" || mode == "--append" || mode == "--remove") {
        QCoreApplication app(argc, argv);
        return mode == "--rewrite" ? run_rewrite(argc > 2 ? atoi(argv[2]) : 0)
            : mode == "--append"   ? run_append()
                                   : run_remove();
    }
    enter_own_network(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("KTV_CRASH_OWN_NETWORK")) {
        // No namespace of our own: a free port stands in for 3128.
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            g_port = probe.serverPort();
    }
    return RUN_ALL_TESTS();
}
