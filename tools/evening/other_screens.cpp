// The screens a guest's evening does not pass: a song list with its pinyin strip, the
// set-up tool with its settings dialog, and the bar station's editors.
#include "evening.h"

#include "billing/moment.h"
#include "billing/report.h"
#include "billing/timecharge.h"
#include "main_window/boxserver.h"
#include "main_window/roomcell.h"
#include "profile/profile.h"
#include "report/reportwindow.h"
#include "store/roomtables.h"
#include "ui/recordingprompts.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace ktv::evening {

// ---------------------------------------------------------------- the set-up tool

QString Evening::start_setup_tool()
{
    // roomprep gets room 01's environment and runs in its KTV_PROGRAM_DIR, so it works on that
    // room's set-up just as the console of room 01 does.
    const QProcessEnvironment env = room_environment(1);
    m_setup = new QProcess(this);
    m_setup->setProcessEnvironment(env);
    m_setup->setWorkingDirectory(env.value(QStringLiteral("KTV_PROGRAM_DIR")));
    // The tool's own output goes straight to this process's output, so no pipe has to be read
    // while it runs.
    m_setup->setProcessChannelMode(QProcess::ForwardedChannels);
    // m_setup is kept even when the start fails; setup_windows treats a tool that is not running
    // as having no windows.
    m_setup->start(m_options.bin + QStringLiteral("/roomprep"), {});
    if (!m_setup->waitForStarted(5000))
        return QStringLiteral("roomprep does not start: %1").arg(m_setup->errorString());
    return {};
}

void Evening::stop_setup_tool()
{
    end_process(m_setup);
}

QList<qulonglong> Evening::setup_windows(const QString &title) const
{
    // Without a running tool no search is made, so an ended tool yields an empty list instead of
    // the windows of whatever process now holds its old pid.
    if (!m_setup || m_setup->state() == QProcess::NotRunning)
        return {};
    // --all makes xdotool require both the pid and the name to match. The title is anchored at
    // both ends, so "roomprep" finds only a window titled exactly that, not one whose title merely
    // starts with it.
    return visible_windows({QStringLiteral("--all"), QStringLiteral("--pid"), QString::number(m_setup->processId()),
                         QStringLiteral("--name"),
                         QStringLiteral("^") + title + QStringLiteral("$")});
}

void Evening::raise_and_focus(qulonglong window)
{
    // Raising a window does not move the keyboard focus, and the key presses that follow go to the
    // focused window, hence both calls and the short pause for the window manager.
    run_tool(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), QString::number(window)});
    run_tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)});
    QTest::qWait(200);
}

bool Evening::shoot_window(qulonglong window, const QString &file)
{
    int code = -1;
    // ImageMagick's import grabs the window by its X id; an exit status of 0 with an empty or
    // missing file still counts as a failure.
    run_tool(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(window), file}, &code);
    return code == 0 && QFileInfo(file).size() > 0;
}

// ---------------------------------------------------------------- the bar's editors

QString Evening::choose_from_menu(const char *item, const std::function<void()> &before_enter)
{
    // The menu item is found by its object name anywhere under the bar's window; an unknown name
    // gives the "no menu item" failure below.
    auto *action = m_bar->findChild<QAction *>(QLatin1String(item));
    QMenu *menu = nullptr;
    // An action can belong to several widgets; the first QMenu among them is the menu that gets
    // opened.
    for (QObject *owner : action ? action->associatedObjects() : QObjectList{})
        if ((menu = qobject_cast<QMenu *>(owner)))
            break;
    if (!menu)
        return QStringLiteral("no menu item %1").arg(QLatin1String(item));
    m_bar->raise();
    m_bar->activateWindow();
    // Making the menu's title the menu bar's active action pops the menu open as a click on the
    // title would; it appears a little later, hence the wait.
    m_bar->menuBar()->setActiveAction(menu->menuAction());
    if (!wait_for([&] { return menu->isVisible(); }, 3000))
        return QStringLiteral("the menu %1 does not open").arg(menu->title().trimmed());
    // Highlighting the item and pressing Return goes through the menu's own keyboard handling, so
    // the action fires as when a user chooses it.
    menu->setActiveAction(action);
    QTest::qWait(100);
    // before_enter runs before Return because the action may open a modal window whose event loop
    // keeps keyClick from returning until that window closes; anything that must act inside it has
    // to be queued first.
    if (before_enter)
        before_enter();
    QTest::keyClick(menu, Qt::Key_Return);
    return {};
}

QString Evening::shoot_modal(const char *item, const QString &file, const std::function<void(QWidget *)> &inside)
{
    // Both are set by take_picture, which runs inside the modal window's event loop, and read here
    // once that loop has ended.
    QString failure;
    bool done = false;
    // The window runs its own event loop once the item is chosen: the picture is taken
    // from inside that loop, then the window is closed as its close box does.
    const auto take_picture = [&] {
        QWidget *window = nullptr;
        // The window is found as whichever modal widget is active rather than by its name, so
        // every menu item that opens a modal dialog is pictured the same way.
        if (!wait_for([&] { return (window = QApplication::activeModalWidget()) && window->isVisible(); }, 5000)) {
            failure = QStringLiteral("menu item %1 opens no window").arg(QLatin1String(item));
        } else {
            // Gives the window time to lay itself out and paint before inside works in it and
            // before the grab.
            QTest::qWait(300);
            if (inside)
                inside(window);
            // grab() renders the widget itself, so other windows overlapping it on the screen do
            // not show in the picture.
            if (!window->grab().save(file))
                failure = QStringLiteral("cannot save %1").arg(file);
            // Closing the window ends its modal loop, which lets the Return key press in
            // choose_from_menu return.
            window->close();
        }
        // done is set on the failure path too, so the wait below ends as soon as take_picture has
        // given up.
        done = true;
    };
    // A zero-delay timer queues take_picture just before Return; it fires once the modal window's
    // event loop is running, since keyClick does not return while that loop runs.
    if (QString chosen = choose_from_menu(item, [&] { QTimer::singleShot(0, this, take_picture); });
        !chosen.isEmpty())
        return chosen;
    // The 10 s cover the whole stay of the window, and also the case where no window opens, when
    // take_picture itself waits up to 5 s before giving up.
    if (!wait_for([&] { return done; }, 10000))
        return QStringLiteral("the window of menu item %1 did not close").arg(QLatin1String(item));
    // Lets the closed window vanish from the screen before the next step takes its picture.
    QTest::qWait(200);
    return failure;
}

// ---------------------------------------------------------------- the screens

int Evening::run_other_screens()
{
    // The clock times this run alone; its total is said at the end, whether the run passed or
    // failed.
    m_clock.start();
    // These pictures are named by their screen alone, without the step numbers the evening's
    // pictures carry.
    m_numbered = false;
    QDir().mkpath(m_options.screenshots);
    if (!screen_tools_present())
        return 1;
    // The bar's questions are answered as the staff would (yes to stopping the service);
    // its windows open for real and wait until the picture is taken.
    StaffPrompts staff(true);

    // The steps run inside this lambda so that a failed step can return false at once, while the
    // closing report and the stopping of the console and the set-up tool below still happen.
    const bool ok = [&] {
        // The bar station is built in this process, so its widgets can be found by object name and
        // worked with QTest as well as through its menus.
        m_bar = std::make_unique<barstation::boxserver>();
        m_bar->show();
        // Nothing is tried before the station serves; the room calls below go to its room server,
        // and the settings step stops that service.
        if (!wait_for([&] { return m_bar->station()->serving(); }, 5000))
            return say(QStringLiteral("the bar station does not serve")), false;

        if (!step(QStringLiteral("console-song-list"), [&](QString *summary) -> StepResult {
                if (QString failure = start_console(1); !failure.isEmpty())
                    return failure;
                // Gives the console time to show its first screen before any key is sent to it.
                QTest::qWait(1500);
                if (QString failure = focus_console(); !failure.isEmpty())
                    return failure;
                // The song list opens as one more console window, so a growing count of console
                // windows is the sign that it came up.
                const int before = console_windows().size();
                // 語種點歌 and confirm: the songs of the first language, ordered by title.
                keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
                if (!wait_for([&] { return console_windows().size() > before; }, 3000))
                    return QStringLiteral("語種點歌 opens no song list");
                keys({QStringLiteral("Right")});  // the strip's next initial
                QTest::qWait(800);
                shoot_screen(shot_path(QStringLiteral("console-song-list")));
                keys({QStringLiteral("Home")});
                QTest::qWait(800);
                focus_console();
                // K58W, typed as keys, ends the console; the step waits for the process to end and
                // for the player's windows to go, so the bar station's steps start on a clear
                // screen.
                type_text(QStringLiteral("K58W"));
                if (!wait_for([&] { return !console_running(); }, 10000))
                    return QStringLiteral("the console is still running after K58W");
                // The result is not checked: a player window that lingers only holds up the next
                // step by up to 5 s.
                wait_for([&] { return player_windows().isEmpty(); }, 5000);
                *summary = QStringLiteral("語種點歌: the first language's songs under the pinyin strip, initial C chosen");
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bar-bill-time-line"), [&](QString *summary) -> StepResult {
                // The time charge on, room 2 open since 2 h 15 min ago at 60 an hour all day.
                const QString bar_dir = m_options.venue + QStringLiteral("/bar");
                const billing::ReportSource source = billing::bar_report_source(bar_dir);
                // Writing 1 under TIME / CHARGE in the bar's box file turns the time charge on for
                // the bills that follow.
                Profile(source.boxall_path).write_str("TIME", "CHARGE", "1");
                QString error;
                // The two filled periods meet at 6:00 and at 18:00, so every hour of the day falls
                // in one of them; the remaining fields are left empty.
                if (!store::write_periods(source.rooms, {QStringLiteral("6:00"), QStringLiteral("18:00"),
                                                         QStringLiteral("18:00"), QStringLiteral("6:00"), {}, {}, {}, {}},
                                          &error))
                    return error;
                if (auto room = store::find_room(source.rooms, 2, &error)) {
                    room->timevalue = {QStringLiteral("40"), QStringLiteral("60"), QStringLiteral("0"), QStringLiteral("0")};
                    store::update_room(source.rooms, *room, &error);
                }
                // The start time is written only after the room has been opened through the
                // station.
                if (m_bar->station()->open_room(2, &error) != billing::RoomChange::Done)
                    return QStringLiteral("room 2 does not open: ") + error;
                // 135 minutes back from now is the 2 h 15 min the room has been open, written in
                // the text form billing::moment_text gives.
                Profile(source.boxall_path)
                    .write_text("START", "2", billing::moment_text(QDateTime::currentDateTime().addSecs(-135 * 60)));
                barstation::RoomCell *cell = m_bar->cell(2);
                if (!cell)
                    return QStringLiteral("no board cell for room 2");
                // A double click on room 2's cell brings up its bill; only then are the bill's
                // lines read.
                QTest::mouseDClick(cell, Qt::LeftButton);
                QTest::qWait(300);
                const QStringList lines = m_bar->bill_lines();
                // The time line is found by billing::time_line_name appearing in any bill line; on
                // failure all lines are joined with | to show what the bill did hold.
                if (lines.filter(QString::fromUtf16(billing::time_line_name)).isEmpty())
                    return QStringLiteral("the bill of room 2 has no time line: ") + lines.join(u'|');
                auto *panel = m_bar->findChild<QWidget *>(QStringLiteral("f_BOXdetail"));
                if (!panel || !panel->grab().save(shot_path(QStringLiteral("bar-bill-time-line"))))
                    return QStringLiteral("no picture of the bill panel");
                // C_printEnd ends room 2's bill, after which the room closes.
                QTest::mouseClick(m_bar->findChild<QPushButton *>(QStringLiteral("C_printEnd")), Qt::LeftButton);
                *summary = QStringLiteral("the time charge on: room 2's bill ends with its time line, then it closes");
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bar-waiting-times"), [&](QString *summary) -> StepResult {
                // Three calls of room 1, 5.5, 1.5 and 0 minutes ago by the station's clock.
                barstation::Station *bar = m_bar->station();
                QString error;
                if (!bar->room_open(1) && bar->open_room(1, &error) != billing::RoomChange::Done)
                    return QStringLiteral("room 1 does not open: ") + error;
                // The offset is shared with the clock given to the station, so moving it on here
                // moves the time the station sees.
                auto offset = std::make_shared<qint64>(0);
                bar->set_clock([offset]() { return QDateTime::currentDateTime().addSecs(*offset); });
                const QString port = QString::number(m_bar->room_server()->port());
                const QStringList calls = {QStringLiteral("WINE_[01]BB(2)3"), QStringLiteral("WAITE[01]AA()0"),
                                           QStringLiteral("COCO_[01]DD(1)2")};
                // After each call the clock moves on by that many seconds: the first call ends up
                // 240 + 90 = 330 s (5.5 min) old, the second 90 s (1.5 min) and the last 0.
                const qint64 steps[] = {240, 90, 0};
                for (int k = 0; k < calls.size(); ++k) {
                    // Each call is sent with ktvtool to the room server's port, as a room would
                    // send it, and counts as listed once the pending count has grown by exactly
                    // one.
                    const int before = m_bar->station()->pending_count();
                    run_tool(m_options.bin + QStringLiteral("/ktvtool"),
                             {QStringLiteral("room-call"), QStringLiteral("--port"), port, calls[k]});
                    if (!wait_for([&] { return m_bar->station()->pending_count() == before + 1; }, 5000))
                        return QStringLiteral("the bar does not list ") + calls[k];
                    *offset += steps[k];
                }
                bar->check_waiting();
                QTest::qWait(1500);  // the window shows the minutes at its next second
                auto *list = m_bar->findChild<QWidget *>(QStringLiteral("l_called"));
                if (!list || !m_bar->grab().save(shot_path(QStringLiteral("bar-waiting-times"))))
                    return QStringLiteral("no picture of the waiting calls");
                // The station's own clock is given back once the picture is saved, so later steps
                // see the real time.
                bar->set_clock({});
                *summary = QStringLiteral("the pending calls with their waiting minutes, the oldest red (late past %1 minutes)")
                               .arg(bar->late_minutes());
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bar-report"), [&](QString *summary) -> StepResult {
                // kkk3 is the object name of the menu item KTV > 营业报表, as the failure text below
                // names it.
                if (QString failure = choose_from_menu("kkk3"); !failure.isEmpty())
                    return failure;
                barstation::ReportWindow *window = nullptr;
                if (!wait_for([&] {
                        window = m_bar->findChild<barstation::ReportWindow *>(QStringLiteral("report_window"));
                        // The report is pictured only after busy() turns false, so its figures are
                        // already filled in.
                        return window && window->isVisible() && !window->busy();
                    }, 10000))
                    return QStringLiteral("KTV > 营业报表 opens no report");
                QTest::qWait(500);
                if (!window->grab().save(shot_path(QStringLiteral("bar-report"))))
                    return QStringLiteral("no picture of the report");
                const QString takings = window->report().takings.to_short_text();
                window->close();
                *summary = QStringLiteral(u"KTV > 营业报表: today's takings ") + takings
                    + QStringLiteral(", per room and item, and the hourly chart");
                return {};
            }))
            return false;

        // Set by the question step and used by the two set-up steps after it.
        qulonglong main_window = 0;
        if (!step(QStringLiteral("setup-tool-question"), [&](QString *summary) -> StepResult {
                // Lowering the bar keeps it from covering the set-up tool's windows, whose
                // pictures are taken from the X display.
                m_bar->lower();
                if (QString failure = start_setup_tool(); !failure.isEmpty())
                    return failure;
                QList<qulonglong> question;
                // The start question is the window titled exactly roomprep; the last one found in
                // stacking order is taken as the topmost.
                if (!wait_for([&] { return !(question = setup_windows(QStringLiteral("roomprep"))).isEmpty(); }, 10000))
                    return QStringLiteral("roomprep asks nothing at its start");
                QTest::qWait(500);
                if (!shoot_window(question.last(), shot_path(QStringLiteral("setup-tool-question"))))
                    return QStringLiteral("no picture of the question");
                raise_and_focus(question.last());
                keys({QStringLiteral("Return")});  // 是(Y), the default button
                QList<qulonglong> windows;
                if (!wait_for([&] { return !(windows = setup_windows(QStringLiteral("包厢端设置"))).isEmpty(); }, 10000))
                    return QStringLiteral("the main window 包厢端设置 does not come up after 是(Y)");
                main_window = windows.last();
                *summary = QStringLiteral("roomprep asks whether this is a room computer; 是(Y) opens 包厢端设置");
                return {};
            }))
            return false;

        if (!step(QStringLiteral("setup-tool"), [&](QString *summary) -> StepResult {
                QTest::qWait(500);
                if (!shoot_window(main_window, shot_path(QStringLiteral("setup-tool"))))
                    return QStringLiteral("no picture of the main window");
                *summary = QStringLiteral("the set-up tool's main window");
                return {};
            }))
            return false;

        if (!step(QStringLiteral("setup-tool-settings"), [&](QString *summary) -> StepResult {
                raise_and_focus(main_window);
                keys({QStringLiteral("alt+f"), QStringLiteral("s")});  // (&F)系统 > (&S)包厢设置
                QList<qulonglong> dialog;
                if (!wait_for([&] { return !(dialog = setup_windows(QStringLiteral("本机设定"))).isEmpty(); }, 5000))
                    return QStringLiteral("(&F)系统 > (&S)包厢设置 opens no 本机设定");
                raise_and_focus(dialog.last());
                // The focus leaves the room name, so its hint no longer covers the label "本包厢名".
                keys({QStringLiteral("Tab")});
                QTest::qWait(300);
                if (!shoot_window(dialog.last(), shot_path(QStringLiteral("setup-tool-settings"))))
                    return QStringLiteral("no picture of the settings dialog");
                keys({QStringLiteral("Escape")});
                if (!wait_for([&] { return setup_windows(QStringLiteral("本机设定")).isEmpty(); }, 3000))
                    return QStringLiteral("Esc leaves 本机设定 open");
                raise_and_focus(main_window);
                keys({QStringLiteral("alt+f"), QStringLiteral("x")});  // (&F)系统 > (&X)退出
                // The tool has to end through its own menu; stopping it at the end of the run only
                // matters when it did not.
                if (!wait_for([&] { return m_setup->state() == QProcess::NotRunning; }, 5000))
                    return QStringLiteral("(&F)系统 > (&X)退出 does not end the set-up tool");
                *summary = QStringLiteral("(&F)系统 > (&S)包厢设置 opens 本机设定; Esc closes it, (&X)退出 ends the tool");
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bar-settings-menu"), [&](QString *summary) -> StepResult {
                m_bar->raise();
                m_shoot_bar = true;
                // OP_work(0) is the 停止服务 button; since StaffPrompts answers yes to the stop
                // question, the station must have stopped serving right after the click.
                QTest::mouseClick(m_bar->findChild<QRadioButton *>(QStringLiteral("OP_work(0)")), Qt::LeftButton);
                if (m_bar->station()->serving())
                    return QStringLiteral("the station still serves after 停止服务");
                QTest::qWait(300);
                // The settings menu as the staff see it once the service is stopped.
                auto *menu = m_bar->findChild<QMenu *>(QStringLiteral("asdf1"));
                // asdf1 is the 设置 menu; the step expects it to be enabled once the service is
                // stopped, because the editors below are opened from it.
                if (!menu || !menu->isEnabled())
                    return QStringLiteral("the menu 设置 stays disabled after 停止服务");
                m_bar->menuBar()->setActiveAction(menu->menuAction());
                QTest::qWait(500);
                shoot_screen(shot_path(QStringLiteral("bar-settings-menu")));
                // Hiding the menu again lets the first editor's choose_from_menu start from a
                // closed menu bar.
                menu->hide();
                QTest::qWait(200);
                *summary = QStringLiteral("停止服务: the menus 设置 and 服务 open the editors");
                return {};
            }))
            return false;

        // Each entry gives the picture's name, the object name of the menu item that opens the
        // editor and the step's summary line.
        const struct
        {
            const char *name, *item, *what;
        } editors[] = {
            {"bar-room-editor", "asdf2", "设置 > 各包房参数: the room editor"},
            {"bar-welcome-editor", "asdf31", "设置 > 通知信息编辑: the welcome words"},
            {"bar-sounds", "asdf33", "设置 > 有服务时音响: the alert sounds"},
            {"bar-catalogue-editor", "asdf4", "服务 > 可供各种酒: the catalogue editor"},
            {"bar-about", "abbb1", "关于 > 澜屿吧台服务系统: the about box"},
        };
        // The catalogue editor with its first item chosen, as for a change.
        const auto choose_first = [](QWidget *window) {
            auto *list = window->findChild<QListWidget *>(QStringLiteral("List1"));
            if (list && list->count() > 0) {
                // Clicks the centre of the first item's rectangle, given in the list viewport's
                // coordinates.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
                QTest::qWait(300);
            }
        };
        for (const auto &editor : editors) {
            if (!step(QLatin1String(editor.name), [&](QString *summary) -> StepResult {
                    // Only the catalogue editor gets choose_first; the other windows are pictured
                    // as they open.
                    const bool catalogue = QByteArray(editor.item) == "asdf4";
                    if (QString failure = shoot_modal(editor.item, shot_path(QLatin1String(editor.name)),
                                                      catalogue ? std::function<void(QWidget *)>(choose_first)
                                                                : std::function<void(QWidget *)>());
                        !failure.isEmpty())
                        return failure;
                    *summary = QString::fromUtf8(editor.what);
                    return {};
                }))
                return false;
        }

        if (!step(QStringLiteral("bar-room-periods"), [&](QString *summary) -> StepResult {
                // asdf2 again opens the room editor, this time with c_times clicked, so that its
                // period table shows in the picture.
                QString failure = shoot_modal("asdf2", shot_path(QStringLiteral("bar-room-periods")), [](QWidget *editor) {
                    if (auto *periods = editor->findChild<QPushButton *>(QStringLiteral("c_times")))
                        QTest::mouseClick(periods, Qt::LeftButton);
                    QTest::qWait(300);
                });
                if (!failure.isEmpty())
                    return failure;
                *summary = QStringLiteral("the room editor with its period table");
                return {};
            }))
            return false;

        if (!step(QStringLiteral("bar-message-window"), [&](QString *summary) -> StepResult {
                // The message window is looked up among the top-level widgets by its name msg2box
                // instead of as the active modal widget.
                if (QString failure = choose_from_menu("asdf12"); !failure.isEmpty())
                    return failure;
                QWidget *window = nullptr;
                if (!wait_for([&] {
                        const auto windows = QApplication::topLevelWidgets();
                        for (QWidget *w : windows)
                            if (w->objectName() == QLatin1String("msg2box") && w->isVisible())
                                window = w;
                        return window != nullptr;
                    }, 5000))
                    return QStringLiteral("通知 > 信息 opens no message window");
                QTest::qWait(300);
                window->grab().save(shot_path(QStringLiteral("bar-message-window")));
                window->close();
                *summary = QStringLiteral("通知 > 信息: the message window (it opens while serving too)");
                return {};
            }))
            return false;
        return true;
    }();

    // The time and the folder are said whether or not every screen came up.
    say(QStringLiteral("the screens took %1 s; pictures in %2")
            .arg(m_clock.elapsed() / 1000.0, 0, 'f', 1)
            .arg(m_options.screenshots));
    // Whatever a failed step left running, the set-up tool or the console, is stopped here before
    // the exit status is returned.
    stop_setup_tool();
    stop_console();
    return ok ? 0 : 1;
}

}  // namespace ktv::evening
