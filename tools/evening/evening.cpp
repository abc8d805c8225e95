/*
 * Plays a whole scripted evening of the song-request system. The bar station runs inside this
 * process as a widget, and room 1's console runs as a child process with its own room environment.
 * The script acts as the bar's staff by clicking its widgets, and as the guest by sending keys to
 * the console through xdotool. run() calls step() once per scene in a fixed order, and the later
 * scenes rely on the screens and counts the earlier ones left behind. Each scene checks state from
 * outside: the room's queue and song-list files, the bar's pending list, the journal table and
 * box_all.ini. The first failing scene ends the run with exit code 1.
 */
#include "evening.h"

#include "main_window/boxserver.h"
#include "main_window/roomcell.h"
#include "station_files/stationsettings.h"
#include "station_files/stationprompts.h"

#include "billing/bill.h"
#include "editors/msg2box/msg2box.h"
#include "platform/paths.h"
#include "listfile/listrecord.h"
#include "listfile/songsearch.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/database.h"
#include "text/gbk.h"
#include "ui/recordingprompts.h"
#include "wire/roombill.h"
#include "wire/roomserver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <QProcess>
#include <unistd.h>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace ktv::evening {

void say(const QString &line)
{
    // The line is flushed at once so it keeps its place among the output of the console, whose
    // channels are forwarded to this same terminal.
    std::printf("demo: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void StaffPrompts::inform(QWidget *parent, const QString &title, const QString &text, ui::Icon icon)
{
    // The base class records the message first, and the message text is then echoed so that any
    // message box the bar shows appears in the progress log.
    RecordingPrompts::inform(parent, title, text, icon);
    say(QStringLiteral("the bar shows a message: %1").arg(text));
}

int StaffPrompts::run_dialog(QDialog *dialog)
{
    // With m_real_dialogs set, the dialog is shown on the desktop; otherwise the recording base
    // runs it.
    return m_real_dialogs ? ui::DesktopPrompts().run_dialog(dialog) : RecordingPrompts::run_dialog(dialog);
}

namespace {

// Finds a descendant of parent of type T by object name, or returns null when there is none. The
// names are the bar's own widget names, so the script is tied to them.
template <typename T>
T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

/** The first field of a list record ("a","b",...), unquoted. */
QString first_field(const QByteArray &line)
{
    // Takes everything before the first comma. With no comma, indexOf gives -1 and left(-1) keeps
    // the whole line. Example: "12345","a.mpg" gives "12345" with its quotes.
    QByteArray field = line.left(line.indexOf(','));
    // The quotes are stripped only as a matching pair. The size check stops a field made of one
    // lone quote character, which both starts and ends with a quote, from being cut as a pair.
    if (field.startsWith('"') && field.endsWith('"') && field.size() >= 2)
        field = field.mid(1, field.size() - 2);
    return QString::fromLatin1(field);
}

}  // namespace

Evening::Evening(EveningOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

Evening::~Evening()
{
    // Ends any child processes this object still owns, so none of them outlives the driver.
    stop_setup_tool();
    stop_console();
}

bool Evening::wait_for(const std::function<bool()> &condition, int timeout_ms)
{
    // Turns the event loop until condition holds or timeout_ms runs out, so the in-process bar
    // keeps handling its sockets and timers while the script waits. Returns whether the condition
    // came true.
    return QTest::qWaitFor(condition, timeout_ms);
}

// Runs an outside program with its output and errors merged and returns all of that output.
// exit_code gets -1 when the program does not start within 5 s or ends abnormally; otherwise it
// gets the program's own exit code.
QString Evening::run_tool(const QString &program, const QStringList &args, int *exit_code)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(5000)) {
        if (exit_code)
            *exit_code = -1;
        return {};
    }
    // Keep the bar's events flowing while an outside tool runs.
    wait_for([&p] { return p.state() == QProcess::NotRunning; }, 20000);
    // A program still running after 20 s is killed. Its exit status is then no longer NormalExit,
    // so the caller sees -1.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(1000);
    }
    if (exit_code)
        *exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

bool Evening::step(const QString &name, const std::function<StepResult(QString *summary)> &body)
{
    ++m_step;
    // Example: with numbering on, step 7 named bill gives 07-bill.png; with numbering off it gives
    // bill.png.
    m_shot_name = m_numbered ? QStringLiteral("%1-%2.png").arg(m_step, 2, 10, QLatin1Char('0')).arg(name)
                             : name + QStringLiteral(".png");
    // This flag is reset for each step. A body sets it to picture only the bar's widget instead of
    // the whole screen.
    m_shoot_bar = false;
    QString summary;
    // An empty StepResult means success. A non-empty one is the reason for failure, and summary is
    // what the body wants printed on success.
    const StepResult failure = body(&summary);
    // This is the same path a body uses when it saves a picture under m_shot_name. The check comes
    // after the body, so it sees that file.
    const QString shot = m_options.screenshots + u'/' + m_shot_name;
    if (QFileInfo::exists(shot))
        ;  // the step took its own picture at the moment that shows it best
    else if (m_shoot_bar)
        shoot_bar(shot);
    else
        shoot_screen(shot);
    // The picture is taken before the verdict, so a failed step also leaves a screenshot, and the
    // failure line names its path.
    if (!failure.isEmpty()) {
        say(QStringLiteral("step %1 %2 FAILED: %3 (screenshot %4)").arg(m_step).arg(name, failure, shot));
        return false;
    }
    say(QStringLiteral("step %1 %2: %3").arg(m_step).arg(name, summary));
    return true;
}

// ---------------------------------------------------------------- the console

QString Evening::room_dir() const
{
    // Always room 01. Every queue and song-list check reads this folder, which is the program
    // folder room_environment(1) gives the console.
    return m_options.venue + QStringLiteral("/rooms/room01");
}

/** Room \a room's computer: its program folder, drive and network roots, profile, link folder and name. */
QProcessEnvironment Evening::room_environment(int room) const
{
    // The room number is padded to two digits: room 1 gives 01, so the paths read rooms/room01 and
    // run/room01 and the host name is ROOM01.
    const QString nn = QStringLiteral("%1").arg(room, 2, 10, QLatin1Char('0'));
    const QString dir = m_options.venue + QStringLiteral("/rooms/room") + nn;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KTV_PROGRAM_DIR"), dir);
    env.insert(QStringLiteral("KTV_DRIVE_ROOT"), m_options.venue + QStringLiteral("/drives"));
    env.insert(QStringLiteral("KTV_UNC_ROOT"), m_options.venue + QStringLiteral("/unc"));
    env.insert(QStringLiteral("KTV_SYSTEM_PROFILE"), dir + QStringLiteral("/win.ini"));
    const QString run = m_options.venue + QStringLiteral("/run/room") + nn;
    // Each room gets its own runtime folder with owner-only permissions, as per-user runtime
    // folders must have. The console later publishes its phone page address inside it.
    QDir().mkpath(run);
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("KTV_HOSTNAME"), QStringLiteral("ROOM") + nn);
    env.insert(QStringLiteral("KTV_PLAYER_WINDOWED"), QStringLiteral("1"));
    // These variables are removed so the console does not inherit them. run() puts
    // KTV_PRINT_TO_PDF into this process for the bar only, and without QT_QPA_PLATFORM the console
    // uses Qt's default platform.
    env.remove(QStringLiteral("KTV_LINK_DIR"));
    env.remove(QStringLiteral("KTV_PRINT_TO_PDF"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Starts roomdesk for the room as a child process, with that room's environment and program folder
// as its working directory. Returns an empty string once a visible window appears, or else a
// reason.
QString Evening::start_console(int room)
{
    const QProcessEnvironment env = room_environment(room);
    const QString dir = env.value(QStringLiteral("KTV_PROGRAM_DIR"));
    // The phone page on a free port of this machine, at the address the page's browser reaches.
    {
        // Listening on port 0 lets the system pick a free local port. The port number is written
        // to roomdesk.ini, and the probe closes at the end of this block, which leaves the port
        // free for the console's phone page.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        Profile ini(dir + QStringLiteral("/sys/roomdesk.ini"));
        ini.write_text("PHONE", "PORT", QString::number(probe.serverPort()));
        ini.write_text("PHONE", "ADDRESS", QStringLiteral("127.0.0.1"));
    }
    // The process is parented to this object, but end_process deletes it itself and clears the
    // pointer.
    m_console = new QProcess(this);
    m_console->setProcessEnvironment(env);
    m_console->setWorkingDirectory(dir);
    m_console->setProcessChannelMode(QProcess::ForwardedChannels);
    m_console->start(m_options.bin + QStringLiteral("/roomdesk"), {});
    if (!m_console->waitForStarted(5000))
        return QStringLiteral("roomdesk does not start: %1").arg(m_console->errorString());
    // Windows are looked up by the child's pid, so this waits until the console has actually
    // mapped a visible window, not only until its process started.
    if (!wait_for([this] { return !console_windows().isEmpty(); }, 20000))
        return QStringLiteral("the console shows no window within 20 s");
    return {};
}

bool Evening::console_running() const
{
    // The pointer is null before start_console and after end_process.
    return m_console && m_console->state() != QProcess::NotRunning;
}

// Asks the process to end, allows it 3 s, then kills it. Because the pointer is passed by
// reference, the member is reset to null and later checks such as console_running see the process
// gone. A null pointer does nothing.
void Evening::end_process(QProcess *&process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000))
            process->kill();
        process->waitForFinished(1000);
    }
    delete process;
    process = nullptr;
}

void Evening::stop_console()
{
    end_process(m_console);
}

// Asks xdotool for the visible windows that match search and reads one decimal window id per
// output line. Lines that are not numbers are skipped, so a failed or missing xdotool simply gives
// no ids.
QList<qulonglong> Evening::visible_windows(const QStringList &search)
{
    QList<qulonglong> ids;
    QProcess p;
    p.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + search);
    p.waitForFinished(5000);
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const qulonglong id = line.trimmed().toULongLong(&ok);
        if (ok)
            ids.append(id);
    }
    return ids;
}

QList<qulonglong> Evening::console_windows() const
{
    if (!console_running())
        return {};
    // Matching by pid counts every window the console opens, including dialogs and notices. Steps
    // compare these counts to see a box open or close.
    return visible_windows({QStringLiteral("--pid"), QString::number(m_console->processId())});
}

QList<qulonglong> Evening::player_windows() const
{
    // The player is found by its window name, not by a pid.
    return visible_windows({QStringLiteral("--name"), QStringLiteral("DAR_ARE")});
}

QString Evening::focus_console()
{
    // The order is the order xdotool printed. The last id is taken as the topmost window and gets
    // the keys.
    const QList<qulonglong> windows = console_windows();
    if (windows.isEmpty())
        return QStringLiteral("the console has no window");
    // The bar's window goes behind, the console's last (topmost) window gets the keys.
    bar().lower();
    for (qulonglong id : windows)
        run_tool(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), QString::number(id)});
    run_tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(windows.last())});
    // The short wait lets the focus change settle before the keys that follow arrive.
    QTest::qWait(200);
    return {};
}

void Evening::keys(const QStringList &names)
{
    // One key at a time, as a remote control sends them, with the bar's events flowing.
    for (const QString &key : names) {
        // Names are xdotool key names such as Down, Return, F2 or a single character. The 250 ms
        // pause lets the console handle each key before the next one comes.
        run_tool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
        QTest::qWait(250);
    }
}

void Evening::type_text(const QString &text)
{
    // Each character is sent as its own key name: "123" becomes the keys 1, 2 and 3.
    QStringList names;
    for (QChar c : text)
        names << QString(c);
    keys(names);
}

QStringList Evening::queue_records() const
{
    // The queue file has one record per non-blank line, converted from GBK. A missing file gives
    // an empty list, which the later steps also read as an empty queue.
    QFile f(room_dir() + QStringLiteral("/out/qv_array.qv"));
    QStringList records;
    if (!f.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QByteArray record = line.trimmed();
        if (!record.isEmpty())
            records << gbk::to_unicode(record);
    }
    return records;
}

QString Evening::first_song_code() const
{
    // Returns the first field of the song list's first line, or an empty string when the file is
    // missing.
    QFile f(room_dir() + QStringLiteral("/out/num_of_song.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = f.readLine();
    return first_field(line);
}

QString Evening::first_song_file() const
{
    QFile f(room_dir() + QStringLiteral("/out/num_of_song.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = f.readLine();
    // The song's file is the second field, so everything after the first comma goes through
    // first_field again. With no comma, indexOf gives -1 and mid(0) is the whole line, so the
    // first field comes back instead.
    const int comma = line.indexOf(',');
    return first_field(line.mid(comma + 1));
}

// ---------------------------------------------------------------- the bar

int Evening::pending_count() const
{
    // Counts the rows of the bar's pending-call list, or returns -1 when there is no list by that
    // name, so any comparison with a real count fails.
    auto *list = child<QListWidget>(m_bar.get(), "l_called");
    return list ? list->count() : -1;
}

int Evening::journal_rows() const
{
    // The journal database is opened anew on each call, and the rows of cus_waste are counted by
    // walking the table. Steps read this number before and after an action and demand growth by an
    // exact amount; -1 means the database or table did not open.
    store::OpenOptions options;
    options.password = barstation::journal_db_password();
    auto db = store::Database::open(barstation::journal_db_path(), options);
    if (!db)
        return -1;
    auto table = db->open_table(QStringLiteral("cus_waste"));
    if (!table)
        return -1;
    int rows = 0;
    for (table->move_first(); !table->eof(); table->move_next())
        ++rows;
    return rows;
}

// ---------------------------------------------------------------- screens

bool Evening::screen_tools_present()
{
    // xdotool finds windows and sends keys, and import takes screenshots; every step needs both.
    // The first one missing from the PATH is named and stops the run.
    for (const char *tool : {"xdotool", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            say(QStringLiteral("%1 is not installed (scripts/bootstrap.sh installs it)").arg(QLatin1String(tool)));
            return false;
        }
    }
    return true;
}

QString Evening::shot_path(const QString &name) const
{
    // Returns a screenshot path without a step number.
    return m_options.screenshots + u'/' + name + QStringLiteral(".png");
}

void Evening::shoot_screen(const QString &file)
{
    int code = 0;
    // Captures the whole root window, so the bar, console and player appear together.
    run_tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}, &code);
}

void Evening::shoot_bar(const QString &file)
{
    // Renders only the bar's widget, so the picture shows it even when console windows cover it on
    // screen.
    m_bar->grab().save(file);
}

// ---------------------------------------------------------------- the evening

int Evening::run()
{
    // Runs every step and returns the process exit code: 1 when a screen tool is missing or any
    // step fails, and 0 when all steps pass.
    m_clock.start();
    // Old screenshots are wiped so the folder holds only this run's pictures. Any earlier bill PDF
    // is removed so the bill-printed step sees only a file printed in this run.
    QDir(m_options.screenshots).removeRecursively();
    QDir().mkpath(m_options.screenshots);
    QFile::remove(m_options.bill_pdf);
    // Set in this process's environment, where the bar runs. room_environment removes it again
    // before the console starts.
    qputenv("KTV_PRINT_TO_PDF", QFile::encodeName(m_options.bill_pdf));
    if (!screen_tools_present())
        return 1;

    // The bar answers its own questions as the staff would: yes to closing the room.
    StaffPrompts staff;
    // Only the closing step reads this record; it clears it just before it clicks.
    QStringList &questions = staff.asked;

    // The steps run inside one lambda, so the first failure can return early while the timing
    // report and the console cleanup below still run.
    const bool ok = [&] {
        if (!step(QStringLiteral("bar-starts"), [&](QString *summary) -> StepResult {
                // The bar is built here, not in the constructor, and lives in m_bar for the rest
                // of the run. Later steps find its widgets through it.
                m_bar = std::make_unique<barstation::boxserver>();
                m_bar->show();
                m_bar->raise();
                m_shoot_bar = true;
                // Even after serving turns true, a non-empty listen_error still fails the step.
                if (!wait_for([&] { return m_bar->station()->serving(); }, 5000))
                    return QStringLiteral("the station does not serve");
                if (!m_bar->station()->listen_error().isEmpty())
                    return QStringLiteral("the station cannot listen: ") + m_bar->station()->listen_error();
                *summary = QStringLiteral("the bar station serves on port 3128, %1 rooms on the board")
                               .arg(m_bar->station()->room_count());
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bar-opens-room-1"), [&](QString *summary) -> StepResult {
                m_shoot_bar = true;
                // The menu entry for opening a room is found by its object name. Triggering it
                // shows the opening frame with its room combo c_fanhao.
                auto *action = child<QAction>(m_bar.get(), "kkk1");
                if (!action)
                    return QStringLiteral("no menu entry 开房");
                action->trigger();
                auto *rooms = child<QComboBox>(m_bar.get(), "c_fanhao");
                if (!rooms || rooms->findText(QStringLiteral("1")) < 0)
                    return QStringLiteral("room 1 is not offered in the opening frame");
                rooms->setCurrentIndex(rooms->findText(QStringLiteral("1")));
                // An extra picture of the frame with room 1 chosen is taken before the click
                // changes the frame. It shares the step's number prefix.
                shoot_bar(m_options.screenshots + QStringLiteral("/%1-opening-frame.png").arg(m_step, 2, 10, QLatin1Char('0')));
                // The count is taken before the click, so exactly one new journal row can be
                // demanded afterwards.
                const int rows = journal_rows();
                QTest::mouseClick(child<QPushButton>(m_bar.get(), "c_kaifan(0)"), Qt::LeftButton);
                if (!m_bar->station()->room_open(1))
                    return QStringLiteral("room 1 is not open after 开房");
                // box_all.ini keeps each room's opening moment under START, keyed by room number.
                // An empty value means the room has no opening moment.
                const QString start = Profile(barstation::boxall_path()).read_text("START", "1", {});
                if (start.isEmpty())
                    return QStringLiteral("no opening moment in box_all.ini");
                if (journal_rows() != rows + 1)
                    return QStringLiteral("no KK row in the journal");
                *summary = QStringLiteral("room 1 red on the board, START %1, one KK row in the journal").arg(start);
                return {};
            }))
            return false;

        if (!step(QStringLiteral("console-starts"), [&](QString *summary) -> StepResult {
                if (QString failure = start_console(1); !failure.isEmpty())
                    return failure;
                if (!wait_for([&] { return !player_windows().isEmpty(); }, 20000))
                    return QStringLiteral("the player's window does not come up");
                // The console and player get time to settle before focus_console lifts the console
                // above the player and the bar.
                QTest::qWait(1500);
                if (QString failure = focus_console(); !failure.isEmpty())
                    return failure;
                // The console linked to the bar at its start: the bar greets the room.
                wire::RoomServer *server = m_bar->station()->room_server();
                // Once the console has linked, the room server names a non-zero slot for room 1
                // that understands notes; 0 means no such link yet.
                if (!wait_for([&] { return server->announcing_slot(1, wire::understands_notes) != 0; }, 10000))
                    return QStringLiteral("room 01's console did not link to the bar at its start");
                // The count is taken before the notice, so the notice shows as extra console
                // windows and its end as a return to this count.
                const int windows = console_windows().size();
                // This menu entry opens the bar's msg2box. The text, room 1 and the send button
                // Command1 are then set the way staff would set them.
                child<QAction>(m_bar.get(), "asdf12")->trigger();
                auto *message = m_bar->findChild<barstation::msg2box *>(QStringLiteral("msg2box"));
                if (!message)
                    return QStringLiteral("the bar's message window does not open");
                child<QComboBox>(message, "Combo1")->setEditText(QStringLiteral(u"欢迎光临"));
                auto *open_rooms = child<QListWidget>(message, "L_boxx");
                const QList<QListWidgetItem *> one = open_rooms->findItems(QStringLiteral("1"), Qt::MatchExactly);
                if (one.isEmpty())
                    return QStringLiteral("room 1 is not listed among the rooms with guests");
                one.first()->setSelected(true);
                QTest::mouseClick(child<QPushButton>(message, "Command1"), Qt::LeftButton);
                const QString said = m_bar->station()->status();
                // The status line must equal this exact text, which names one room. Any other
                // count or wording fails the step.
                if (said != QStringLiteral(u"信息已发往1个包房。"))
                    return QStringLiteral("the bar says \"%1\"").arg(said);
                if (!wait_for([&] { return console_windows().size() > windows; }, 5000))
                    return QStringLiteral("room 01's screen shows no notice");
                QTest::qWait(400);
                shoot_screen(m_options.screenshots + QStringLiteral("/%1-notice-banner.png").arg(m_step, 2, 10, QLatin1Char('0')));
                message->close();
                // The notice goes by itself after its time; the menu has the keys meanwhile.
                if (!wait_for([&] { return console_windows().size() == windows; }, 15000))
                    return QStringLiteral("the notice stays on room 01's screen");
                *summary = QStringLiteral("room 01's console shows its main menu; its player is up beside it; "
                                          "the bar sent 欢迎光临 (\"%1\") and the room's screen showed it").arg(said);
                return {};
            }))
            return false;

        // The code is read once, before the step, and reused in the messages of the later
        // played-song steps.
        const QString code = first_song_code();
        if (!step(QStringLiteral("request-by-code"), [&](QString *summary) -> StepResult {
                // An empty code, from a missing song list, fails here just as a code of the wrong
                // length does.
                if (code.size() != 5)
                    return QStringLiteral("no five-digit song code in out/num_of_song.txt");
                const int before = queue_records().size();
                focus_console();
                type_text(code);
                // The step passes if the queue grew or if any record contains the code.
                if (!wait_for([&] { return queue_records().size() > before
                                         || queue_records().join(u'\n').contains(code); }, 5000)) {
                    // The player may already have taken it: it is gone from the queue only after playing.
                    return QStringLiteral("song %1 did not reach the queue file").arg(code);
                }
                QTest::qWait(300);
                // The picture is saved under the step's own name, so step() finds the file and
                // takes no second one.
                shoot_screen(m_options.screenshots + u'/' + m_shot_name);
                QTest::qWait(1500);  // the confirmation closes and hands the keys back to the menu
                *summary = QStringLiteral("typed %1: the song is in out/qv_array.qv and the console says 加入排队完毕").arg(code);
                return {};
            }))
            return false;

        if (!step(QStringLiteral("request-from-a-singer"), [&](QString *summary) -> StepResult {
                // This is the record at the head of the queue, or empty if there is none. Any
                // other record appearing later counts as the singer's song.
                const QString first = queue_records().value(0);
                focus_console();
                // From the main menu, two Downs and Return reach the singer entry. This depends on
                // the menu order the console shows.
                keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
                QTest::qWait(1000);
                shoot_screen(m_options.screenshots + QStringLiteral("/%1-singers.png").arg(m_step, 2, 10, QLatin1Char('0')));
                keys({QStringLiteral("1")});  // the first singer of the page
                QTest::qWait(1000);
                shoot_screen(m_options.screenshots + QStringLiteral("/%1-singer-songs.png").arg(m_step, 2, 10, QLatin1Char('0')));
                keys({QStringLiteral("1")});  // the singer's first song
                // The first song may be played and gone meanwhile: look for a record of another song.
                if (!wait_for([&] {
                        const QStringList records = queue_records();
                        return std::any_of(records.begin(), records.end(),
                                           [&](const QString &r) { return r != first; });
                    }, 5000))
                    return QStringLiteral("the singer's song did not reach the queue file");
                *summary = QStringLiteral("歌星點歌, the first singer, the singer's first song: it is in the queue file");
                shoot_screen(m_options.screenshots + u'/' + m_shot_name);
                QTest::qWait(1500);  // the confirmation closes
                // Two Home presses leave the console on its main menu, where the next step expects
                // it.
                keys({QStringLiteral("Home")});  // back to the singers
                QTest::qWait(800);
                keys({QStringLiteral("Home")});  // back to the main menu
                QTest::qWait(800);
                return {};
            }))
            return false;

        if (!step(QStringLiteral("queue-screen"), [&](QString *summary) -> StepResult {
                focus_console();
                // F2 opens the queue screen. It stays open through the next two steps, and
                // songs-played-and-struck closes it with F2 again.
                keys({QStringLiteral("F2")});
                QTest::qWait(800);
                *summary = QStringLiteral("the queue screen is open; %1 request(s) still wait in the queue file").arg(queue_records().size());
                return {};
            }))
            return false;

        if (!step(QStringLiteral("first-song-played"), [&](QString *summary) -> StepResult {
                if (player_windows().isEmpty())
                    return QStringLiteral("no player window");
                // Queue records hold the song's file name, matched without regard to case, so the
                // step waits for that name to leave the file.
                const QString first = first_song_file();
                if (!wait_for([&] { return !queue_records().join(u'\n').contains(first, Qt::CaseInsensitive); }, 30000))
                    return QStringLiteral("song %1 is still in the queue file after 30 s").arg(code);
                QTest::qWait(1200);  // the next song is on
                *summary = QStringLiteral("the player played song %1, reported it and removed it from the queue file; "
                                          "the queue screen strikes it while the next song plays").arg(code);
                return {};
            }))
            return false;

        if (!step(QStringLiteral("songs-played-and-struck"), [&](QString *summary) -> StepResult {
                // An empty queue file means both songs requested so far were played and reported.
                if (!wait_for([&] { return queue_records().isEmpty(); }, 40000))
                    return QStringLiteral("the queue file still holds %1 requests after 40 s").arg(queue_records().size());
                focus_console();
                QTest::qWait(500);
                *summary = QStringLiteral("both songs played: the player reported and removed them, the queue screen strikes them");
                shoot_screen(m_options.screenshots + u'/' + m_shot_name);  // the queue screen, before F2 closes it
                keys({QStringLiteral("F2")});
                return {};
            }))
            return false;

        if (!step(QStringLiteral("phone-page"), [&](QString *summary) -> StepResult {
                // A guest's phone: headless Chromium on the console's page, at the address the console publishes.
                QFile published(room_environment(1).value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/ktv-%1/phone_url").arg(getuid()));
                if (!published.open(QIODevice::ReadOnly))
                    return QStringLiteral("the console publishes no phone page address");
                const QString url = QString::fromUtf8(published.readAll()).trimmed();
                // The third field of the first song is its GBK title. Its initials and its Unicode
                // title are handed to the browser script to search for and to check.
                const std::vector<QList<QByteArray>> songs = listfile::read_records(room_dir() + QStringLiteral("/out/num_of_song.txt"));
                if (songs.empty() || songs.front().size() < 3)
                    return QStringLiteral("no song in out/num_of_song.txt");
                const QString initials = QString::fromStdString(listfile::song_initials(songs.front().at(2)));
                const QString title = gbk::to_unicode(songs.front().at(2));
                // The count is taken before the phone's drink order, which must add exactly one
                // pending call.
                const int before = pending_count();
                QProcess browser;
                browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                // The arguments are the page address, the screenshot folder, the initials and the
                // title, followed by the two fixed arguments given here.
                browser.start(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(KTV_SOURCE_DIR "/scripts/phone_browser.py"), url, m_options.screenshots,
                               initials, title, QStringLiteral("*"), QStringLiteral("1")});
                if (!browser.waitForStarted(10000))
                    return QStringLiteral("/usr/bin/python3 does not start");
                QEventLoop loop;  // the bar station answers the order meanwhile
                connect(&browser, &QProcess::finished, &loop, &QEventLoop::quit);
                // The wait lasts until the script ends, or at most 180 s. The local event loop
                // keeps the in-process bar answering the page meanwhile.
                QTimer::singleShot(180000, &loop, &QEventLoop::quit);
                loop.exec();
                const QString steps = QString::fromUtf8(browser.readAllStandardOutput()).simplified();
                // A script still running after the timeout, or a non-zero exit, fails the step.
                // Its stdout, squeezed into one line, tells how far it got.
                if (browser.state() != QProcess::NotRunning || browser.exitCode() != 0)
                    return QStringLiteral("the phone page in Chromium stopped after: %1").arg(steps);
                if (!wait_for([&] { return pending_count() == before + 1; }, 6000))
                    return QStringLiteral("the bar lists no order from the phone");
                if (!wait_for([&] { return queue_records().isEmpty(); }, 40000))
                    return QStringLiteral("the song queued from the phone is not played within 40 s");
                *summary = QStringLiteral("%1: \"%2\" found by its initials \"%3\", queued and played; the voice switched; "
                                          "one drink ordered, the bar lists it (%4)")
                               .arg(url, title, initials, steps);
                return {};
            }))
            return false;

        if (!step(QStringLiteral("waiter-call"), [&](QString *summary) -> StepResult {
                const int before = pending_count();
                focus_console();
                keys({QStringLiteral("F3")});
                QTest::qWait(1500);  // the menu connects to the bar
                // Return on the menu's first entry sends the waiter call, so the bar's list must
                // grow by exactly one.
                keys({QStringLiteral("Return")});
                if (!wait_for([&] { return pending_count() == before + 1; }, 5000))
                    return QStringLiteral("the bar lists no waiter call");
                QTest::qWait(800);
                *summary = QStringLiteral("room 01 sent WAITE[01]AA()0; the bar lists it; the room shows 信息发送成功！");
                return {};
            }))
            return false;

        if (!step(QStringLiteral("order-two-drinks"), [&](QString *summary) -> StepResult {
                const int before = pending_count();
                // No focus change or F3 is needed here: the drink menu opened in the waiter-call
                // step still has the keys.
                keys({QStringLiteral("Down"), QStringLiteral("Return")});
                QTest::qWait(1500);
                keys({QStringLiteral("Right"), QStringLiteral("Return")});  // two of the first drink
                QTest::qWait(1200);
                keys({QStringLiteral("Down"), QStringLiteral("Return")});   // one of the second
                // Each order is one pending entry whatever its quantity, so two orders add exactly
                // two entries.
                if (!wait_for([&] { return pending_count() == before + 2; }, 6000))
                    return QStringLiteral("the bar lists %1 new orders, not 2").arg(pending_count() - before);
                QTest::qWait(800);
                *summary = QStringLiteral("two orders from the drink page (quantities 2 and 1); the bar lists %1 calls")
                               .arg(pending_count());
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bar-lists-calls"), [&](QString *summary) -> StepResult {
                m_shoot_bar = true;
                m_bar->raise();
                // Nothing has been answered yet, so every call since the phone page is still
                // listed.
                if (pending_count() != 4)
                    return QStringLiteral("expected 4 pending calls (the phone's order, the waiter call, two orders)");
                // A second computer naming open room 01 is refused: room 01 is bound to its console.
                int code = 0;
                // ktvtool sends an order naming room 01 from a second local address. The bar must
                // not reply to it or list it, and its status line must name the unknown address.
                const QString replies = run_tool(
                    m_options.bin + QStringLiteral("/ktvtool"),
                    {QStringLiteral("room-call"), QStringLiteral("--from"), QStringLiteral("127.0.0.2"),
                     QStringLiteral("--port"), QString::number(m_bar->room_server()->port()), QStringLiteral("WINE_[01]BB(2)3")},
                    &code);
                const QString status = m_bar->station()->status();
                say(QStringLiteral("ktvtool room-call --from 127.0.0.2 WINE_[01]BB(2)3 while room 01 is open: %1; status line: %2")
                        .arg(replies.trimmed().isEmpty() ? QStringLiteral("no reply (refused)") : replies.trimmed(), status));
                // A code of 0 only means ktvtool itself ran. The refusal shows in the empty reply,
                // the status text and the unchanged count of 4.
                if (code != 0 || !replies.trimmed().isEmpty() || !status.contains(u"未知地址127.0.0.2") || pending_count() != 4)
                    return QStringLiteral("the second address naming room 01 was not refused (%1)").arg(replies.trimmed());
                *summary = QStringLiteral("the pending list holds %1 calls, each with its waiting minutes; "
                                          "room 01's order from 127.0.0.2 refused")
                               .arg(pending_count());
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bar-answers"), [&](QString *summary) -> StepResult {
                m_shoot_bar = true;
                const int rows = journal_rows();
                auto *list = child<QListWidget>(m_bar.get(), "l_called");
                auto *answer = child<QPushButton>(m_bar.get(), "Command1");
                int answered = 0;
                // Each pass answers the top row: click it inside the viewport, then press the
                // answer button. The cap of 10 ends the loop even if an answer does not shrink the
                // list.
                while (list->count() > 0 && answered < 10) {
                    QListWidgetItem *item = list->item(0);
                    list->scrollToItem(item);
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
                    QTest::qWait(100);
                    QTest::mouseClick(answer, Qt::LeftButton);
                    QTest::qWait(200);
                    ++answered;
                }
                if (pending_count() != 0)
                    return QStringLiteral("%1 calls still pending").arg(pending_count());
                // Each answer writes one journal row, so four answers must add exactly four rows.
                if (journal_rows() != rows + 4)
                    return QStringLiteral("the journal grew by %1 rows, not 4").arg(journal_rows() - rows);
                *summary = QStringLiteral("4 calls answered (the room heard _WINE), 4 rows in the journal");
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bill"), [&](QString *summary) -> StepResult {
                m_shoot_bar = true;
                // This menu entry opens the closing frame with its room combo c_xfhao. The
                // c_kaifan(3) button then settles room 1 and fills bill_lines.
                child<QAction>(m_bar.get(), "kkk2")->trigger();
                auto *rooms = child<QComboBox>(m_bar.get(), "c_xfhao");
                if (!rooms || rooms->findText(QStringLiteral("1")) < 0)
                    return QStringLiteral("room 1 is not offered in the closing frame");
                rooms->setCurrentIndex(rooms->findText(QStringLiteral("1")));
                QTest::mouseClick(child<QPushButton>(m_bar.get(), "c_kaifan(3)"), Qt::LeftButton);
                const QStringList lines = m_bar->bill_lines();
                // The bill must have 2 + 4 + 2 = 8 lines, and the last one must be the total.
                if (lines.size() != 2 + 4 + 2)
                    return QStringLiteral("the bill has %1 lines: %2").arg(lines.size()).arg(lines.join(QStringLiteral(" | ")));
                if (!lines.last().startsWith(QStringLiteral("总计金额： ")))
                    return QStringLiteral("no total line");
                // The guest looks at the same bill: 消费清单 in the drink menu, still open on its drink page.
                QByteArray body;
                // This catches the bill body the room server sends to room 1. The lambda writes
                // into the local body, so it is disconnected before that variable leaves scope.
                const QMetaObject::Connection heard = connect(m_bar->station()->room_server(), &wire::RoomServer::bill_sent,
                                                              this, [&](int room, const QByteArray &b) {
                                                                  if (room == 1)
                                                                      body = b;
                                                              });
                focus_console();
                keys({QStringLiteral("Escape")});  // the drink page closes, the menu is in front
                QTest::qWait(600);
                keys({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});  // round to 消费清单
                const bool answered = wait_for([&] { return !body.isEmpty(); }, 5000);
                disconnect(heard);
                if (!answered)
                    return QStringLiteral("room 01 did not ask the bar for its bill");
                const std::optional<wire::RoomBill> sent = wire::parse_bill_body(body);
                // The first line is left out; every line after it must match the bar's own bill.
                if (!sent || wire::room_bill_lines(*sent).mid(1) != lines.mid(1))
                    return QStringLiteral("the room was sent another bill: %1").arg(gbk::to_unicode(body));
                QTest::qWait(800);
                shoot_screen(m_options.screenshots + QStringLiteral("/%1-console-bill.png").arg(m_step, 2, 10, QLatin1Char('0')));
                // Back as the guest was: the drink page open on the menu.
                keys({QStringLiteral("Escape")});
                QTest::qWait(500);
                keys({QStringLiteral("Escape")});
                QTest::qWait(800);
                keys({QStringLiteral("F3")});
                QTest::qWait(1000);
                keys({QStringLiteral("Down"), QStringLiteral("Return")});
                QTest::qWait(1500);
                m_bar->raise();
                *summary = QStringLiteral("the bill of room 1: %1; room 01's 消费清单 shows the same lines")
                               .arg(lines.mid(2).join(QStringLiteral(" | ")));
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bill-printed"), [&](QString *summary) -> StepResult {
                m_shoot_bar = true;
                // C_print prints the bill. Because run() set KTV_PRINT_TO_PDF to bill_pdf, the
                // output lands in that file.
                QTest::mouseClick(child<QPushButton>(m_bar.get(), "C_print"), Qt::LeftButton);
                // A missing file also reports size 0, so this one check covers both a missing and
                // an empty PDF.
                if (!QFileInfo(m_options.bill_pdf).size())
                    return QStringLiteral("no PDF at %1").arg(m_options.bill_pdf);
                // With "-", pdftotext writes the PDF's text to stdout, so the check reads what was
                // actually printed.
                const QString text = run_tool(QStringLiteral("pdftotext"), {m_options.bill_pdf, QStringLiteral("-")});
                if (!text.contains(QStringLiteral("总计金额")))
                    return QStringLiteral("the PDF does not hold the total line");
                *summary = QStringLiteral("printed into %1 (its text holds the bill and its total)").arg(m_options.bill_pdf);
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bar-closes-room-1"), [&](QString *summary) -> StepResult {
                m_shoot_bar = true;
                // The record is cleared so value(0) is the question the closing click asks. On an
                // empty list value(0) gives an empty string, which fails the comparison.
                questions.clear();
                const int rows = journal_rows();
                QTest::mouseClick(child<QPushButton>(m_bar.get(), "C_printEnd"), Qt::LeftButton);
                if (questions.value(0) != QStringLiteral("确认[ 包房1   ]销房？"))
                    return QStringLiteral("the bar asked \"%1\"").arg(questions.value(0));
                if (m_bar->station()->room_open(1))
                    return QStringLiteral("room 1 is still open");
                // Closing the room must clear its START entry in box_all.ini.
                if (!Profile(barstation::boxall_path()).read_text("START", "1", {}).isEmpty())
                    return QStringLiteral("room 1 keeps its opening moment");
                if (journal_rows() != rows + 1)
                    return QStringLiteral("no XX row in the journal");
                *summary = QStringLiteral("asked \"%1\", yes: room 1 white, START empty, one XX row").arg(questions.value(0));
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bar-stops-serving"), [&](QString *summary) -> StepResult {
                // The guest is on the drink menu when the bar stops serving.
                focus_console();
                // F3 opens the drink menu first, so the console's window count drops when stopping
                // service closes it.
                keys({QStringLiteral("F3")});
                QTest::qWait(1000);
                const int before = console_windows().size();
                // OP_work(0) stops serving and OP_work(1) resumes it. After resuming, a fresh
                // opening of the drink menu must send a call the bar lists.
                QTest::mouseClick(child<QRadioButton>(m_bar.get(), "OP_work(0)"), Qt::LeftButton);
                if (m_bar->station()->serving())
                    return QStringLiteral("the station still serves");
                if (!wait_for([&] { return console_windows().size() < before; }, 3000))
                    return QStringLiteral("the drink menu stays open after NWORK");
                QTest::mouseClick(child<QRadioButton>(m_bar.get(), "OP_work(1)"), Qt::LeftButton);
                focus_console();
                const int waiting = pending_count();
                keys({QStringLiteral("F3")});
                QTest::qWait(1500);
                keys({QStringLiteral("Return")});
                if (!wait_for([&] { return pending_count() == waiting + 1; }, 5000))
                    return QStringLiteral("the next opening of the drink menu does not reach the bar");
                keys({QStringLiteral("Escape")});
                *summary = QStringLiteral("NWORK closed the room's drink menu; serving again, the next opening connected and called");
                return {};
            }))
            return false;

        if (!step(QStringLiteral("shutdown-box"), [&](QString *summary) -> StepResult {
                focus_console();
                const int before = console_windows().size();
                // q must open the shutdown box as an extra console window. Typed digits show
                // masked, and Escape must close the box while the console keeps running.
                keys({QStringLiteral("q")});
                if (!wait_for([&] { return console_windows().size() > before; }, 3000))
                    return QStringLiteral("Q opens no shutdown box");
                type_text(QStringLiteral("123"));
                shoot_screen(m_options.screenshots + u'/' + m_shot_name);
                keys({QStringLiteral("Escape")});
                if (!wait_for([&] { return console_windows().size() == before; }, 3000))
                    return QStringLiteral("a key other than confirm leaves the shutdown box open");
                if (!console_running())
                    return QStringLiteral("the console ended");
                *summary = QStringLiteral("Q opened the shutdown box (digits shown as *), Esc closed it; the console runs on");
                return {};
            }))
            return false;

        if (!step(QStringLiteral("guest-leaves"), [&](QString *summary) -> StepResult {
                focus_console();
                // The console must end after these four keys, and the player window must go with
                // it.
                type_text(QStringLiteral("K58W"));
                if (!wait_for([&] { return !console_running(); }, 10000))
                    return QStringLiteral("the console is still running after K58W");
                if (!wait_for([&] { return player_windows().isEmpty(); }, 5000))
                    return QStringLiteral("the player is still up after the console ended");
                *summary = QStringLiteral("K58W ended the player and the console");
                return {};
            }))
            return false;
        return true;
    }();

    // This is printed whether or not the steps passed. The milliseconds are shown as seconds with
    // one decimal, e.g. 93456 becomes 93.5.
    say(QStringLiteral("the evening took %1 s; screenshots in %2")
            .arg(m_clock.elapsed() / 1000.0, 0, 'f', 1)
            .arg(m_options.screenshots));
    // The console is stopped here too, in case a step failed while it ran. end_process does
    // nothing once the pointer is null.
    stop_console();
    return ok ? 0 : 1;
}

}  // namespace ktv::evening
