#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ktv::barstation {
class boxserver;
}

namespace ktv::evening {

/** Where the evening takes place and where its results go. */
struct EveningOptions
{
    QString venue;        ///< a sample venue (ktvtool sample-venue)
    QString bin;          ///< the folder of the built programs
    QString screenshots;  ///< one PNG per step is written here
    QString bill_pdf;     ///< the printed bill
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

private:
    /** A step's outcome: empty when it passed, else what went wrong. */
    using StepResult = QString;
    bool step(const QString &name, const std::function<StepResult(QString *summary)> &body);

    // The room console and its player.
    QString start_console(int room);
    void stop_console();
    bool console_running() const;
    QString focus_console();
    void keys(const QStringList &names);
    void type_text(const QString &text);
    QList<qulonglong> console_windows() const;
    QList<qulonglong> player_windows() const;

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
    void shoot_screen(const QString &file);
    void shoot_bar(const QString &file);

    static bool wait_for(const std::function<bool()> &condition, int timeout_ms);
    static QString run_tool(const QString &program, const QStringList &args, int *exit_code = nullptr);

    EveningOptions m_options;
    std::unique_ptr<barstation::boxserver> m_bar;
    QProcess *m_console = nullptr;
    int m_step = 0;
    QString m_shot_name;
    bool m_shoot_bar = false;
    QElapsedTimer m_clock;
};

}  // namespace ktv::evening
