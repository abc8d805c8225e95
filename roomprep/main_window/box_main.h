#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>

#include <memory>

class QLabel;
class QPushButton;
class QProgressDialog;

namespace ktv::library {
class Generator;
enum class Step;
}

namespace ktv::roomprep {

/**
 * The set-up tool's main window "包厢端设置": download the song library,
 * open the room settings, generate the song list files.
 *
 * The disk table and the singer register are loaded when the window is made
 * and again after each download, so "生成列表" uses what the download brought.
 * Generation runs on this thread and hands control to the event loop between
 * progress texts, so the window keeps painting; the jobs are locked out
 * while one runs and a close asked for meanwhile waits for its end.
 */
class box_main : public QMainWindow
{
    Q_OBJECT
public:
    explicit box_main(QWidget *parent = nullptr);
    ~box_main() override;

    /** The texts shown in `l_doing` so far, oldest first (kept for checks and the status). */
    QString doing_text() const;
    /** True while a download, an assignment or a generation step runs. */
    bool busy() const { return m_busy; }

    /** "下载歌库": the four copies, then the disk assignment, then "请生成列表". */
    void download();
    /** The disk assignment (the hidden `Command8`). */
    void assign_disks();
    /** One generation step, as its button does. False when it failed. */
    bool run_step(library::Step step);
    /** "生成列表": all four steps in order, then the focus on "退出". */
    void generate_all();
    /** Opens the room settings dialog modally. */
    void open_settings();

Q_SIGNALS:
    /** A job (download, step, all steps) has ended. */
    void job_finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void build_menu();
    void build_ui();
    void set_doing(const QString &text);
    void show_hint(bool shown);
    bool begin_job();
    void end_job();
    void generation_progress(const QString &text);
    /** Generates \a steps (the job already begun); the first failure ends them and is shown. */
    bool run_job(const QList<library::Step> &steps);
    /** Runs the disk assignment and shows what stopped it; false when its keys could not be written. */
    bool assign_disks_now();

    QLabel *m_picture = nullptr;
    QLabel *m_image = nullptr;
    QLabel *m_doing = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_generate = nullptr;
    QPushButton *m_quit = nullptr;
    QPushButton *m_assign = nullptr;
    QPushButton *m_steps[4] = {};
    std::unique_ptr<library::Generator> m_generator;
    bool m_busy = false;
    bool m_close_pending = false;
    QElapsedTimer m_events_clock;  ///< since the last turn of the event loop during generation
};

/** The message when the disk assignment could not write the room's settings file \a path. */
QString disks_unsaved_text(const QString &path, const QString &why);

}  // namespace ktv::roomprep
