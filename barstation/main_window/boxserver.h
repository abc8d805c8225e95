#pragma once

#include "station/station.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QStringList>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;

namespace ktv::barstation {

class RoomCell;
struct EditorMenu;

/**
 * The bar station's main window: the serving switch, the pending and answered
 * call lists with the call detail panel, the room board with its opening and
 * closing frames and the bill panel, and the status line. It shows the state
 * of its Station and passes the staff's choices to it; it keeps no state of
 * its own beyond what it shows.
 */
class boxserver : public QMainWindow
{
    Q_OBJECT
public:
    explicit boxserver(const StationOptions &options = {}, QWidget *parent = nullptr);
    ~boxserver() override;

    Station *station() const { return m_station; }
    wire::RoomServer *room_server() const { return m_station->room_server(); }

    /** Builds and lays out the room board from box_all.ini and the rooms table. */
    void load_lBOX();
    /** Serving: settings menus off, room menu on, serving icon. */
    void start_Serve();
    /** Stopped: settings menus on, every connected room told "NWORK", pending list emptied. */
    void stop_Serve();
    /** Fills the bill list l_BOXdetail with the bill of the room the bill panel shows. */
    void Fill_l_BOXdetail(int room);

    /** Board cell \a i (0 is the legend); null when it does not exist. */
    RoomCell *cell(int i) const;
    /** Text of the status line (panel 1 of the status bar). */
    QString status_text() const;
    void show_status(const QString &text);
    bool exit_allowed() const { return m_exit_allowed; }
    QString current_call() const { return m_current_call; }
    bool room_open(int room) const { return m_station->room_open(room); }
    /** The room the bill panel shows; 0 when it shows none. */
    int bill_room() const { return m_bill_room; }
    /** The lines of the bill the panel shows (what l_BOXdetail lists and "打印清单" prints). */
    QStringList bill_lines() const { return m_bill_lines; }

    /** The role of a pending entry that holds the whole minutes its call has waited (an int). */
    static constexpr int waited_role = Qt::UserRole + 1;
    /** Item data: when the call arrived, milliseconds since the epoch (absent when unknown). */
    static constexpr int arrived_role = Qt::UserRole + 2;
    /** The colour of a pending entry whose call waited too long. */
    static constexpr QRgb late_colour = 0xFFFF0000;

    /** Shows entry \a row of \a list (l_called or List1) in the detail panel. */
    void show_call(QListWidget *list, int row);
    /** The detail panel's button: answer the selected pending call, or close the panel. */
    void answer_call();

    /** Menu "开房": the opening frame with the closed rooms. */
    void show_opening_frame();
    /** Menu "销房": the closing frame with the open rooms. */
    void show_closing_frame();
    /** The buttons of the two frames: 0 "开房", 1 and 2 "取消", 3 "销房". */
    void c_kaifan_clicked(int index);
    /** "打印清单": prints the bill list. */
    void print_bill();
    /** "完毕": asks, then closes the panel's room; hides the panel. */
    void finish_bill();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    /** Builds the menu bar; the items that open the editors are handed back. */
    EditorMenu build_menus();
    void build_controls();
    void build_room_frames(QWidget *client);
    void build_status_bar();
    void start_up();
    void work_selected(int index);
    void room_double_clicked(int room);
    void update_clock();
    void show_bill_panel(int room, bool board_form);
    void show_room_change_failure(int room, billing::RoomChange result, const QString &error, bool opening);

    void render_serving(bool serving);
    void add_pending(const wire::Call &call);
    /** Lists the calls that arrived since the last frame in one go. */
    void list_arrived();
    void call_answered(const wire::Call &call);
    /** Shows the minutes every pending call has waited. */
    void show_waiting();
    void render_late(const wire::Call &call);
    void clear_pending();
    void render_room(int room, bool open);
    int screen_width() const;

    Station *m_station = nullptr;
    bool m_exit_allowed = false;
    QString m_current_call;
    /** The call the detail panel shows (0: none) and whether it is a pending one. */
    quint64 m_shown_id = 0;
    bool m_shown_pending = false;
    /** The pending list's entries by call id. */
    QHash<quint64, QListWidgetItem *> m_pending_items;
    /**
     * Calls that arrived within a frame of the last listing, listed together when the
     * frame ends: a burst of calls costs one layout and one painting of the list per
     * frame, not one per call. A call arriving later than that is listed at once.
     */
    QList<wire::Call> m_arrived;
    QElapsedTimer m_last_listing;
    QTimer *m_listing_timer = nullptr;
    int m_bill_room = 0;
    QString m_bill_caption;
    QStringList m_bill_lines;

    QMenu *m_asdf1 = nullptr;
    QMenu *m_asdf3 = nullptr;
    QMenu *m_kkk0 = nullptr;

    QRadioButton *m_work[2] = {nullptr, nullptr};
    QLabel *m_i_serve = nullptr;
    QLabel *m_i_stop = nullptr;
    QListWidget *m_l_called = nullptr;
    QListWidget *m_List1 = nullptr;
    QGroupBox *m_f_detail = nullptr;
    QLabel *m_Label4 = nullptr, *m_Label5 = nullptr, *m_Label6 = nullptr, *m_Label7 = nullptr,
           *m_Label8 = nullptr, *m_Label9 = nullptr, *m_Label10 = nullptr, *m_Label11 = nullptr;
    QPushButton *m_Command1 = nullptr;
    QList<RoomCell *> m_lbox;
    QGroupBox *m_f_kaifan = nullptr;
    QComboBox *m_c_fanhao = nullptr;
    QGroupBox *m_f_xiaofan = nullptr;
    QComboBox *m_c_xfhao = nullptr;
    QPushButton *m_c_kaifan[4] = {nullptr, nullptr, nullptr, nullptr};
    QGroupBox *m_f_BOXdetail = nullptr;
    QListWidget *m_l_BOXdetail = nullptr;
    QPushButton *m_C_print = nullptr;
    QPushButton *m_C_printEnd = nullptr;

    QLabel *m_panels[4] = {nullptr, nullptr, nullptr, nullptr};
    QTimer *m_clock = nullptr;
};

}  // namespace ktv::barstation
