/*
 * Sends a free text to rooms that have guests. The constructor builds the widgets, then loads the
 * welcome words into the editable combo and the open rooms into the list, once only. Which rooms
 * are open comes from the room_open callback. Both send buttons gather room numbers and go through
 * send, which checks the text, hands it to the send_notice callback and shows the status text that
 * callback returns in m_outcome.
 */
#include "editors/msg2box/msg2box.h"

#include "editors/all_set/all_set.h"
#include "editors/editors.h"
#include "listfile/flowword.h"
#include "station_files/stationsettings.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace ktv::barstation {

msg2box::msg2box(RoomOpen room_open, SendNotice send_notice, QWidget *parent)
    : QDialog(parent), m_room_open(std::move(room_open)), m_send_notice(std::move(send_notice))
{
    setObjectName(QStringLiteral("msg2box"));
    setWindowTitle(QStringLiteral(u"发给包房的信息"));
    setFixedSize(459, 262);

    m_Combo1 = new QComboBox(this);
    m_Combo1->setObjectName(QStringLiteral("Combo1"));
    m_Combo1->setEditable(true);
    // NoInsert keeps typed text out of the list of ready texts; currentText still returns what was
    // typed.
    m_Combo1->setInsertPolicy(QComboBox::NoInsert);
    m_Combo1->setGeometry(16, 32, 425, 21);

    auto *label = new QLabel(QStringLiteral(u"已 有 客 人 的 包 房"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setGeometry(8, 64, 25, 161);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    m_L_boxx = new QListWidget(this);
    m_L_boxx->setObjectName(QStringLiteral("L_boxx"));
    m_L_boxx->setGeometry(32, 64, 129, 184);
    // In MultiSelection mode each click toggles one room, so several rooms can be chosen without
    // modifier keys.
    m_L_boxx->setSelectionMode(QAbstractItemView::MultiSelection);

    connect(add_button(this, "Command1", QStringLiteral(u"<-  发往指定包厢"), QRect(168, 72, 145, 33)),
            &QPushButton::clicked, this, &msg2box::send_to_chosen);
    connect(add_button(this, "C_ALL", QStringLiteral(u"<<- 发往全部包厢"), QRect(208, 128, 145, 33)),
            &QPushButton::clicked, this, &msg2box::send_to_all);
    m_outcome = new QLabel(this);
    m_outcome->setObjectName(QStringLiteral("l_outcome"));
    m_outcome->setGeometry(168, 168, 281, 36);
    m_outcome->setWordWrap(true);
    connect(add_button(this, "Command2", QStringLiteral(u"返回"), QRect(328, 208, 89, 33)), &QPushButton::clicked, this, &QDialog::close);
    add_button(this, "Command3", QStringLiteral(u"取消"), QRect(360, 128, 73, 33))->hide();

    load_Welcome();
    load_Active_box();
}

void msg2box::load_Welcome()
{
    m_Combo1->clear();
    m_Combo1->addItems(listfile::read_welcome_words(welcome_words_path()));
    // The edit text is set after addItems, so it replaces the first welcome word that addItems
    // made current.
    m_Combo1->setEditText(QStringLiteral(u"澜屿KTV点歌欢迎您!"));
}

void msg2box::send_to_chosen()
{
    QList<int> rooms;
    // Each item's text is the room number written by load_Active_box, so toInt gives that number
    // back.
    for (const QListWidgetItem *item : m_L_boxx->selectedItems())
        rooms.append(item->text().toInt());
    if (rooms.isEmpty()) {
        m_outcome->setText(QStringLiteral(u"请先在左边选择包房。"));
        return;
    }
    send(rooms);
}

void msg2box::send_to_all()
{
    // An empty list stands for every open room in the SendNotice contract.
    send({});
}

void msg2box::send(const QList<int> &rooms)
{
    const QString text = m_Combo1->currentText();
    // A text of only spaces is refused, but an accepted text is sent as typed, untrimmed.
    if (text.trimmed().isEmpty()) {
        m_outcome->setText(QStringLiteral(u"请先写好要发的信息。"));
        return;
    }
    // Without a callback nothing is sent and m_outcome keeps its previous text.
    if (m_send_notice)
        m_outcome->setText(m_send_notice(text, rooms));
}

void msg2box::load_Active_box()
{
    m_L_boxx->clear();
    // Rooms are numbered from 1 to the room-count setting; a count of 0 or less gives an empty
    // list. With n = 3 and only room 2 open, the list holds "2".
    const int n = room_count_setting();
    for (int i = 1; i <= n; ++i) {
        if (m_room_open && m_room_open(i))
            m_L_boxx->addItem(QString::number(i));
    }
}

}  // namespace ktv::barstation
