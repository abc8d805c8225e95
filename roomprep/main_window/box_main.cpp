/*
 * Builds the main window by hand at fixed positions and wires its buttons to jobs: the library
 * download, the disk assignment, single generation steps and the full generation. Each job opens
 * with begin_job and closes with end_job; while m_busy is set, another job returns at once, and a
 * close is held in m_close_pending until end_job carries it out. The download copies files under a
 * progress dialog, then runs the disk assignment, which reloads the generator. Generation texts
 * arrive through generation_progress, which writes them to l_doing and turns the event loop at
 * most every 50 ms.
 */
#include "main_window/box_main.h"

#include "settings/ini_set.h"
#include "tool/pictures.h"
#include "tool/setupprompts.h"

#include "library/diskassign.h"
#include "library/download.h"
#include "library/generator.h"
#include "platform/paths.h"
#include "profile/profile.h"
#include "ui/cursor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>

namespace ktv::roomprep {

namespace {

// Horizontal centre of the l_doing label in central-widget coordinates; set_doing centres each
// text on it.
constexpr int doing_centre_x = 232;
constexpr int doing_y = 376;

// The parent owns the button, so it is deleted with the window.
QPushButton *make_button(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

}  // namespace

QString disks_unsaved_text(const QString &path, const QString &why)
{
    // The two-argument arg fills %1 and %2 in one pass, so a '%' inside the path is not read as a
    // placeholder.
    return QStringLiteral("无法写入设置文件 %1，盘号未记录！\n%2").arg(path, why);
}

box_main::box_main(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("box_main"));
    setWindowTitle(QStringLiteral("包厢端设置"));
    build_menu();
    // build_ui must run first: the generator's progress callback calls set_doing, which uses
    // m_doing.
    build_ui();
    // The disk table and the singer register are read here and again after each download.
    m_generator = std::make_unique<library::Generator>(platform::program_dir());
    // The callback captures this; the generator is owned through m_generator, so it never outlives
    // the window.
    m_generator->set_progress([this](const QString &text) { generation_progress(text); });
}

box_main::~box_main() = default;

void box_main::build_menu()
{
    QMenu *system = menuBar()->addMenu(QStringLiteral("(&F)系统   "));
    QAction *settings = system->addAction(QStringLiteral("(&S)包厢设置"));
    settings->setObjectName(QStringLiteral("menu_settings"));
    system->addSeparator();
    QAction *quit = system->addAction(QStringLiteral("(&X)退出"));
    quit->setObjectName(QStringLiteral("menu_quit"));
    connect(settings, &QAction::triggered, this, &box_main::open_settings);
    // Quit goes through closeEvent, so a quit during a job is deferred like any other close.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu *help = menuBar()->addMenu(QStringLiteral("(&H)帮助"));
    help->addAction(QStringLiteral("使用方法"));
    help->addSeparator();
    help->addAction(QStringLiteral("关于澜屿KTV点歌系统"));
}

void box_main::build_ui()
{
    auto *central = new QWidget(this);
    // The fixed width is the room set_doing centres texts in; mouse tracking delivers moves with
    // no button pressed, so leaving the picture hides the hint.
    central->setFixedSize(465, 400);
    central->setMouseTracking(true);
    central->installEventFilter(this);
    setCentralWidget(central);

    m_picture = new QLabel(central);
    m_picture->setObjectName(QStringLiteral("Picture1"));
    const QPixmap picture = pictures::main_picture();
    m_picture->setPixmap(picture);
    m_picture->setGeometry(16, 0, picture.width(), picture.height());
    m_picture->setMouseTracking(true);
    m_picture->installEventFilter(this);

    // A child of the picture, so its geometry is relative to the picture; hidden until the pointer
    // is over the picture.
    m_image = new QLabel(m_picture);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setPixmap(pictures::hint_picture());
    m_image->setGeometry(88, 0, 155, 54);
    m_image->setMouseTracking(true);
    m_image->installEventFilter(this);
    m_image->hide();

    m_download = make_button(central, "Command1", QStringLiteral("下载歌库"), QRect(304, 16, 145, 73));
    // Parallel arrays: index i gives button i its text, object name, x position and generation
    // step.
    const QString step_texts[4] = {QStringLiteral("代"), QStringLiteral("字"), QStringLiteral("星"), QStringLiteral("语")};
    const char *step_names[4] = {"Command4", "Command5", "Command6", "Command7"};
    const int step_x[4] = {304, 341, 379, 416};
    const library::Step steps[4] = {library::Step::Code, library::Step::Words, library::Step::Singers,
                                    library::Step::Langs};
    for (int i = 0; i < 4; ++i) {
        m_steps[i] = make_button(central, step_names[i], step_texts[i], QRect(step_x[i], 144, 33, 21));
        const library::Step step = steps[i];
        // The step is captured by value, so each button runs its own step.
        connect(m_steps[i], &QPushButton::clicked, this, [this, step] { run_step(step); });
    }
    m_generate = make_button(central, "Command2", QStringLiteral("生成列表"), QRect(304, 168, 145, 73));
    m_quit = make_button(central, "Command3", QStringLiteral("退出"), QRect(304, 256, 145, 73));
    // Hidden and without text; the download runs the same assignment through assign_disks_now.
    m_assign = make_button(central, "Command8", QString(), QRect(304, 336, 33, 21));
    m_assign->hide();

    m_doing = new QLabel(central);
    m_doing->setObjectName(QStringLiteral("l_doing"));
    m_doing->setAlignment(Qt::AlignCenter);
    // An empty text still places the label, so it sits at its position before the first job.
    set_doing(QString());

    connect(m_download, &QPushButton::clicked, this, &box_main::download);
    connect(m_generate, &QPushButton::clicked, this, &box_main::generate_all);
    connect(m_quit, &QPushButton::clicked, this, &QWidget::close);
    connect(m_assign, &QPushButton::clicked, this, &box_main::assign_disks);
}

QString box_main::doing_text() const
{
    return m_doing->text();
}

void box_main::set_doing(const QString &text)
{
    m_doing->setText(text);
    m_doing->adjustSize();
    // Centred; a text wider than the window (a failure naming a long path)
    // starts at the left edge, so its beginning stays readable, and the whole
    // text is in the tooltip.
    const int room = m_doing->parentWidget()->width();
    const int width = m_doing->width();
    // qMax keeps the upper bound at least 0, so qBound's bounds never cross. Example with room
    // 465: width 100 gives 232 - 50 = 182; width 500 gives -18, bounded to 0.
    m_doing->move(qBound(0, doing_centre_x - width / 2, qMax(0, room - width)), doing_y);
    m_doing->setToolTip(width > room ? text : QString());
}

void box_main::show_hint(bool shown)
{
    m_image->setVisible(shown);
    if (shown)
        m_picture->setCursor(Qt::WhatsThisCursor);
    else
        m_picture->unsetCursor();
}

bool box_main::eventFilter(QObject *watched, QEvent *event)
{
    // The hint image lies over the picture, so moves on either count as on the picture.
    const bool on_picture = watched == m_picture || watched == m_image;
    if (event->type() == QEvent::MouseMove) {
        if (on_picture) {
            show_hint(true);
            return true;  // the label ignores moves, which would reach the window and hide the hint again
        }
        // Only moves on the central widget itself hide the hint.
        if (watched == centralWidget())
            show_hint(false);
    } else if (on_picture && event->type() == QEvent::MouseButtonRelease) {
        // The event type was checked, so it is a QMouseEvent.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A left-button release on the picture opens the settings and is consumed; other
            // buttons fall through.
            open_settings();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool box_main::begin_job()
{
    // processEvents during a job dispatches clicks; without this guard a click would start a
    // second job inside the first.
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

void box_main::end_job()
{
    m_busy = false;
    // Emitted before a pending close, so listeners see the end even when the window then closes.
    Q_EMIT job_finished();
    if (m_close_pending) {
        m_close_pending = false;
        // m_busy is already false, so this close passes closeEvent.
        close();
    }
}

void box_main::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        // The running job finishes its files first; the window closes right after.
        m_close_pending = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void box_main::open_settings()
{
    // Refused silently while a job runs.
    if (m_busy)
        return;
    ini_set dialog(this);
    run_dialog(&dialog);
}

void box_main::download()
{
    if (!begin_job())
        return;
    {
        // The braces end the cursor override and the progress dialog before the assignment's
        // messages appear.
        const ui::CursorOverride hourglass(Qt::WaitCursor);
        QProgressDialog progress(this);
        progress.setWindowTitle(QStringLiteral("正在复制..."));
        progress.setWindowModality(Qt::WindowModal);
        progress.setCancelButtonText(QStringLiteral("取消"));
        // The range is per mille; with auto reset and auto close off, reaching 1000 at a file's
        // end neither resets nor hides the dialog, and on_begin resets it for the next file.
        progress.setMinimumDuration(400);
        progress.setRange(0, 1000);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        // Times the 50 ms throttle of value updates and event processing.
        QElapsedTimer since_events;
        bool value_set = false;  // the dialog's show timer starts with the first value of each copy

        library::DownloadHooks hooks;
        hooks.on_begin = [&](int index, int count, const QString &target) {
            // Each file is a copy of its own: a cancel of the one before does not carry over.
            progress.reset();
            value_set = false;
            // index counts from 0, so the first of four files reads (1/4).
            progress.setLabelText(QStringLiteral("正在复制 %1 (%2/%3)")
                                      .arg(QFileInfo(target).fileName())
                                      .arg(index + 1)
                                      .arg(count));
        };
        hooks.on_progress = [&](qint64 done, qint64 total) {
            if (!value_set) {
                progress.setValue(0);
                value_set = true;
                since_events.restart();
            }
            // Updates at most every 50 ms, but always on the last chunk so 1000 is reached.
            // Example: 3 of 4 bytes gives 3 * 1000 / 4 = 750; the qint64 product keeps large files
            // from overflowing, and a total of 0 shows 1000 without dividing.
            if (since_events.elapsed() >= 50 || done == total) {
                progress.setValue(total > 0 ? int(done * 1000 / total) : 1000);
                // Lets the cancel button and painting run; clicks on the window's jobs meet
                // begin_job.
                QCoreApplication::processEvents();
                since_events.restart();
            }
            // False reports a cancel to run_download.
            return !progress.wasCanceled();
        };
        hooks.confirm_replace = [&](const QString &target) {
            // The question stands alone: no progress window pops up over it while it waits.
            progress.hide();
            const ui::CursorOverride pointer(Qt::ArrowCursor);
            return ask_yes_no(
                this, QStringLiteral("此文件夹已包含一个名为“%1”的文件。\n\n是否用新文件替换现有文件？")
                          .arg(QFileInfo(target).fileName()));
        };
        // The second text is not used here.
        hooks.on_failure = [&](const QString &text, const QString &) {
            const ui::CursorOverride pointer(Qt::ArrowCursor);
            progress.hide();
            inform(this, text);
        };
        // Runs on this thread, calling the hooks as it copies.
        library::run_download(platform::program_dir(), hooks);
        progress.close();
    }
    // Lists made from a disk table that was not recorded would not find the songs.
    if (assign_disks_now()) {
        inform(this, QStringLiteral("请生成列表"));
        m_generate->setFocus();
    }
    // Runs whether or not the assignment succeeded, so the lock is always released.
    end_job();
}

void box_main::assign_disks()
{
    if (!begin_job())
        return;
    // Its result is not needed here: its messages are already shown.
    assign_disks_now();
    end_job();
}

bool box_main::assign_disks_now()
{
    // The server profile is only read; the room profile is the one the assignment writes.
    const Profile server(platform::program_path(u"\\sys\\s_roomdesk.ini"));
    Profile room(platform::program_path(u"\\sys\\roomdesk.ini"));
    const library::DiskAssignResult result = library::assign_disks(server, room);
    // The assignment writes a new disk table, and a download before it a new
    // singer register: the next generation uses them.
    m_generator->reload();
    // The reload above runs before this check, so it happens on a failed write too.
    if (!result.write_error.isEmpty()) {
        inform(this, disks_unsaved_text(room.path(), result.write_error));
        // False makes the download skip its request to generate the lists.
        return false;
    }
    if (!result.message.isEmpty())
        inform(this, result.message);
    return true;
}

void box_main::generation_progress(const QString &text)
{
    // The label takes every text, but the window repaints and handles input at
    // most every 50 ms, however often the generator reports.
    set_doing(text);
    // The clock is invalid on the first call, so the first text turns the loop at once and starts
    // it; between jobs it keeps running, so the first text of a later job also turns it at once.
    if (!m_events_clock.isValid() || m_events_clock.elapsed() >= 50) {
        QCoreApplication::processEvents();
        m_events_clock.start();
    }
}

bool box_main::run_job(const QList<library::Step> &steps)
{
    const ui::CursorOverride hourglass(Qt::WaitCursor);
    const library::GenerationResult result = m_generator->run_steps(steps);
    if (!result.ok) {
        // On failure the warnings are not shown.
        set_doing(QStringLiteral("生成失败：") + result.error);
    } else if (!result.warnings.isEmpty()) {
        // The lists are written but lack what the warnings name: the end text
        // says so, and a box names each.
        set_doing(doing_text() + QStringLiteral("（有 %1 条警告）").arg(result.warnings.size()));
        constexpr qsizetype shown = 20;
        QString text = QStringLiteral("列表已生成，但有 %1 条警告：\n\n").arg(result.warnings.size())
            + result.warnings.mid(0, shown).join(u'\n');
        if (result.warnings.size() > shown)
            text += QStringLiteral("\n……另有 %1 条").arg(result.warnings.size() - shown);
        inform(this, text);
    }
    return result.ok;
}

bool box_main::run_step(library::Step step)
{
    if (!begin_job())
        return false;
    // The step is run as a one-element list.
    const bool ok = run_job({step});
    end_job();
    return ok;
}

void box_main::generate_all()
{
    if (!begin_job())
        return;
    run_job({library::Step::Code, library::Step::Words, library::Step::Singers, library::Step::Langs});
    // The focus moves to "退出" whether or not the steps succeeded.
    m_quit->setFocus();
    end_job();
}

}  // namespace ktv::roomprep
