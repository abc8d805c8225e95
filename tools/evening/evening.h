#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "ui/recordingprompts.h"

#include <functional>
#include <memory>

namespace ktv::barstation {
class boxserver;
}

namespace ktv::evening {

/** One line of the demo's report on standard output. */
void say(const QString &line);

/**
 * The bar's questions answered as its staff would (yes to each) and its messages said
 * in the report; with \a real_dialogs its own windows open for real and wait until
 * they are closed, else they are only recorded.
 */
class StaffPrompts : public ui::RecordingPrompts
{
public:
    explicit StaffPrompts(bool real_dialogs = false) : m_real_dialogs(real_dialogs) {}
    void inform(QWidget *parent, const QString &title, const QString &text, ui::Icon icon) override;
    int run_dialog(QDialog *dialog) override;

private:
    bool m_real_dialogs;
};

/** Where the evening takes place and where its results go. */
struct EveningOptions
{
    QString venue;        ///< a sample venue (ktvtool sample-venue)
    QString bin;          ///< the folder of the built programs
    QString screenshots;  ///< one PNG per step is written here
    QString bill_pdf;     ///< the printed bill
    /** Instead of the evening: the screens it does not pass (set-up tool, song list, bar editors). */
    bool other_screens = false;
};

/**
 * A guest's evening at the sample venue, run on an X display: the bar station's
 * own window (hosted in this process and worked through its menus and buttons),
 * and the console of room 01 with its player as separate programs, steered by
 * key presses as the remote control sends them. Every step checks what a person
 * would see or what the files must hold, prints one line and saves a screenshot.
 */
class Evening : public QObject
{
    Q_OBJECT
public:
    explicit Evening(EveningOptions options, QObject *parent = nullptr);
    ~Evening() override;

    /** Runs every step; 0 when all passed, 1 at the first failed step. */
    int run();

    /**
     * The screens the evening does not pass, one picture each, opened as a user
     * opens them: a song list with its pinyin strip, the set-up tool (its start
     * question, main window and settings dialog, by its keys) and each editor
     * of the bar station from its menu. 0 when every screen came up.
     */
    int run_other_screens();

private:
    /** A step's outcome: empty when it passed, else what went wrong. */
    using StepResult = QString;
    bool step(const QString &name, const std::function<StepResult(QString *summary)> &body);

    // The room console and its player.
    QProcessEnvironment room_environment(int room) const;
    QString start_console(int room);
    void stop_console();
    bool console_running() const;
    QString focus_console();
    void keys(const QStringList &names);
    void type_text(const QString &text);
    QList<qulonglong> console_windows() const;
    QList<qulonglong> player_windows() const;

    // The set-up tool of room 01.
    QString start_setup_tool();
    void stop_setup_tool();
    QList<qulonglong> setup_windows(const QString &title) const;
    void raise_and_focus(qulonglong window);

    // What a room's files hold.
    QString room_dir() const;
    QStringList queue_records() const;
    QString first_song_code() const;
    /** The song file of that first song, as the list names it. */
    QString first_song_file() const;

    // The bar.
    barstation::boxserver &bar() const { return *m_bar; }
    int pending_count() const;
    int journal_rows() const;

    // Screens.
    QString shot_path(const QString &name) const;
    void shoot_screen(const QString &file);
    void shoot_bar(const QString &file);
    bool shoot_window(qulonglong window, const QString &file);
    /**
     * Chooses the bar's menu item \a item and saves a picture of the modal window
     * it opens (after \a inside has worked in it), then closes that window.
     * Empty when done, else what went wrong.
     */
    QString shoot_modal(const char *item, const QString &file,
                        const std::function<void(QWidget *)> &inside = {});
    /**
     * Opens the bar's menu that holds \a item and chooses it with Enter, calling
     * \a before_enter just before. Empty when done.
     */
    QString choose_from_menu(const char *item, const std::function<void()> &before_enter = {});

    static bool wait_for(const std::function<bool()> &condition, int timeout_ms);
    /** Window ids that "xdotool search --onlyvisible ARGS" finds, in stacking order. */
    static QList<qulonglong> visible_windows(const QStringList &search);
    /** Ends \a process (terminate, then kill) and deletes it. */
    static void end_process(QProcess *&process);
    /** False, after saying which, when xdotool or import is missing. */
    static bool screen_tools_present();
    static QString run_tool(const QString &program, const QStringList &args, int *exit_code = nullptr);

    EveningOptions m_options;
    std::unique_ptr<barstation::boxserver> m_bar;
    QProcess *m_console = nullptr;
    QProcess *m_setup = nullptr;
    int m_step = 0;
    bool m_numbered = true;  ///< the evening's pictures carry their step number
    QString m_shot_name;
    bool m_shoot_bar = false;
    QElapsedTimer m_clock;
};

}  // namespace ktv::evening
