#pragma once

#include "billing/money.h"
#include "station_files/roomaddresses.h"
#include "wire/roomserver.h"

#include <QHostAddress>
#include <QList>
#include <QMainWindow>

class QAction;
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

/** Where the station listens for the rooms. */
struct StationOptions
{
    QHostAddress address = QHostAddress::Any;
    quint16 port = wire::RoomServer::default_port;
};

/**
 * The bar station's main window: the serving switch, the pending and answered
 * call lists with the call detail panel, the room board and the status line.
 * It hosts the room server: rooms connect to it, their calls are listed here
 * and answered from the detail panel, each answer written to the journal.
 */
class boxserver : public QMainWindow, public wire::RoomHandler
{
    Q_OBJECT
public:
    explicit boxserver(const StationOptions &options = {}, QWidget *parent = nullptr);
    ~boxserver() override;

    /** Builds and lays out the room board from box_all.ini and the rooms table. */
    void load_lBOX();
    /** Serving: settings menus off, room menu on, serving icon. */
    void start_Serve();
    /** Stopped: settings menus on, every connected room told "NWORK", pending list emptied. */
    void stop_Serve();
    /** Fills the consumption detail list of \a room. */
    void Fill_l_BOXdetail(int room);

    /** Board cell \a i (0 is the legend); null when it does not exist. */
    RoomCell *cell(int i) const;
    /** Text of the status line (panel 1 of the status bar). */
    QString status_text() const;
    bool exit_allowed() const { return m_exit_allowed; }
    QString current_call() const { return m_current_call; }
    wire::RoomServer *room_server() const { return m_server; }

    /** Shows entry \a row of \a list (l_called or List1) in the detail panel. */
    void show_call(QListWidget *list, int row);
    /** The detail panel's button: answer the selected pending call, or close the panel. */
    void answer_call();

    // The room server's view of the station.
    bool serving() const override;
    int room_count() const override;
    bool room_open(int room) const override;
    std::optional<QString> room_address(int room) override;
    QString alert_sound(wire::Command command) const override;
    void call_arrived(const QString &entry) override;
    void show_status(const QString &text) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build_menus();
    void build_controls();
    void build_status_bar();
    void start_up(const StationOptions &options);
    void work_selected(int index);
    void room_double_clicked(int room);
    void update_clock();

    bool m_exit_allowed = false;
    QString m_current_call;
    /** The pending entry the detail panel shows; null when it shows none or an answered one. */
    QListWidgetItem *m_shown_pending = nullptr;
    /** The unit price of the call the detail panel shows (what Label10 says). */
    Money m_shown_price;
    RoomAddresses m_addresses;
    int m_slot_count = 0;

    wire::RoomServer *m_server = nullptr;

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
    QGroupBox *m_f_xiaofan = nullptr;
    QGroupBox *m_f_BOXdetail = nullptr;
    QListWidget *m_l_BOXdetail = nullptr;

    QLabel *m_panels[4] = {nullptr, nullptr, nullptr, nullptr};
    QTimer *m_clock = nullptr;
};

}  // namespace ktv::barstation
