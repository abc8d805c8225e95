#pragma once

#include "store/roomtables.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace ktv::barstation {

/**
 * The room editor "包厢设置": one room of boxx at a time is looked up by its
 * number, added or changed, and the period table (times) is edited in a frame
 * that slides into view. Every step opens value1.mdb, works and closes it.
 */
class box_x : public QDialog
{
    Q_OBJECT
public:
    explicit box_x(const store::RoomsFile &file, QWidget *parent = nullptr);

    /** Shows \a row in the alias, IP, four price and remark boxes and puts the focus on the alias box. */
    void disp_BOXX(const store::RoomRow &row);

    /** The period frame is in view. */
    bool periods_shown() const;

Q_SIGNALS:
    /** Room \a room was saved with the alias \a alias (the board's tooltip follows). */
    void alias_saved(int room, const QString &alias);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill_numbers();
    void number_chosen();
    void number_entered();
    void update_room();
    void show_periods();
    void save_periods();
    void hide_periods();
    /** Reports a failed database step; true when there was one. */
    bool report(const QString &error);

    store::RoomsFile m_file;
    QComboBox *m_c_box1 = nullptr;
    QLineEdit *m_alias = nullptr;
    QLineEdit *m_ip = nullptr;
    QLineEdit *m_prices[4] = {};
    QLineEdit *m_bak = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_times_button = nullptr;
    QGroupBox *m_f_times = nullptr;
    QComboBox *m_c_time1[8] = {};
};

/**
 * The room reset of "KTV包房总数": asks to go on, asks for the number of rooms,
 * rebuilds boxx with rooms 1 .. n and stores the count in BOX/ALLBOX.
 * True when the rooms were reset.
 */
bool reset_room_count(QWidget *owner, const store::RoomsFile &file);

}  // namespace ktv::barstation
