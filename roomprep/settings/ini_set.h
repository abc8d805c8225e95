#pragma once

#include "profile/roomsettings.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace ktv {
class Profile;
}

namespace ktv::roomprep {

/**
 * The room settings dialog "本机设定": edits the console's settings file
 * "\sys\roomdesk.ini", renames the computer to the room name and swaps the
 * installed console build between single and dual interface.
 *
 * "确定" saves and closes; closing the window saves nothing (a program swap
 * done meanwhile stays, as it acts on the files at once).
 */
class ini_set : public QDialog
{
    Q_OBJECT
public:
    explicit ini_set(QWidget *parent = nullptr);
    ~ini_set() override;

    /** Fills the controls from the settings file (done once on construction). */
    void load_settings();
    /** The settings as the controls show them now: what "确定" saves. */
    settings::RoomSettings settings_chosen() const;
    /**
     * Writes settings_chosen() with write_room_settings() (what "确定" does
     * before it closes); on failure save_error() gives the message shown.
     */
    bool save_settings();
    const QString &save_error() const { return m_save_error; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build_ui();
    void choose_iporname(int index);
    void choose_remote(int index);
    void interface_clicked(int sin);
    void set_box_name();
    void accept_and_save();
    QString settings_path() const;

    QLineEdit *m_box_n = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_set_name = nullptr;
    QLineEdit *m_call_s_n = nullptr;
    QLineEdit *m_ipvalue = nullptr;
    QRadioButton *m_iporname[2] = {};
    QPushButton *m_ping = nullptr;
    QRadioButton *m_facesele[2] = {};
    QCheckBox *m_exchangeit = nullptr;
    QScrollBar *m_ori_left = nullptr;
    QScrollBar *m_ori_top = nullptr;
    QRadioButton *m_solu1[2] = {};
    QRadioButton *m_remote[3] = {};
    QLabel *m_i_remo = nullptr;
    QLineEdit *m_hot_key = nullptr;
    QLineEdit *m_shut_pw = nullptr;
    QLineEdit *m_s_name = nullptr;
    QPushButton *m_ok = nullptr;
    int m_sin = 1;  ///< the interface option last chosen (1 single, 0 dual)
    QString m_save_error;
};

/**
 * The console build swap: "双界面" (\a single false) or "单界面" (\a single
 * true). Renames the running console away to the name of its build and the
 * other build into its place. Nothing is renamed while the console runs.
 * When the second rename fails the first is undone, so the folder never
 * ends up without a console. False on failure.
 */
bool swap_console_build(const QString &program_dir, bool single);

/** True when a process of this user runs the program file \a console. */
bool console_running(const QString &console);

}  // namespace ktv::roomprep
