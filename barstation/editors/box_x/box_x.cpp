/*
 * A room editor over value1.mdb: the editable number box looks up one row of the rooms table,
 * fills the alias, IP, four price and remark boxes, and the update button writes them back. Enter
 * in the number box goes through eventFilter to number_entered, which can offer to add a missing
 * room. A choice from the drop-down goes to number_chosen, which only shows rooms that exist. The
 * period table lives in a group box parked just past the right edge, slid into view by
 * show_periods and out again by hide_periods or a successful save. Every store call takes the
 * copied RoomsFile and reports failures through report. reset_room_count rebuilds all rooms and
 * then writes the count to box_all.ini.
 */
#include "editors/box_x/box_x.h"

#include "station_files/stationprompts.h"
#include "station_files/stationsettings.h"

#include "profile/barsettings.h"
#include "text/numbers.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ktv::barstation {
namespace {

// Every label has the same 90x17 size, and only its position varies.
QLabel *add_label(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, 90, 17);
    return label;
}

// max_length caps what can be typed. For example, the price boxes are created with 4, so a price
// never takes more than four characters.
QLineEdit *add_box(QWidget *parent, const char *name, int x, int y, int w, int max_length)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(x, y, w, 21);
    box->setMaxLength(max_length);
    return box;
}

// Used as the confirmation message after a successful room update.
const QString update_done = QStringLiteral(u"更新成功");

}  // namespace

box_x::box_x(const store::RoomsFile &file, QWidget *parent) : QDialog(parent), m_file(file)
{
    setObjectName(QStringLiteral("box_x"));
    setWindowTitle(QStringLiteral(u"包厢设置"));
    setFixedSize(574, 348);

    add_label(this, QStringLiteral(u"包厢号"), 24, 72);
    m_c_box1 = new QComboBox(this);
    m_c_box1->setObjectName(QStringLiteral("c_box1"));
    m_c_box1->setEditable(true);
    m_c_box1->setInsertPolicy(QComboBox::NoInsert);
    m_c_box1->setGeometry(120, 64, 105, 21);
    // The filter goes on the combo's inner line edit, because that widget receives the key presses
    // while the user types a number.
    m_c_box1->lineEdit()->installEventFilter(this);
    // activated fires only when the user picks an entry from the list, not when a number is typed;
    // typed numbers reach number_entered through Enter.
    connect(m_c_box1, &QComboBox::activated, this, [this](int) { number_chosen(); });

    add_label(this, QStringLiteral(u"包厢别名"), 24, 101);
    m_alias = add_box(this, "box_alias", 120, 94, 153, 20);
    add_label(this, QStringLiteral(u"包厢IP地址"), 24, 129);
    m_ip = add_box(this, "box_ip", 120, 123, 153, 15);
    const int label_tops[4] = {158, 186, 215, 243};
    const int box_tops[4] = {153, 184, 214, 243};
    for (int i = 0; i < 4; ++i) {
        add_label(this, QStringLiteral(u"时段%1包房价").arg(i + 1), 24, label_tops[i]);
        const QByteArray name = "timevalue" + QByteArray::number(i + 1);
        // Boxes are named timevalue1..timevalue4; the fourth one is 113 wide and the others 105.
        m_prices[i] = add_box(this, name.constData(), 120, box_tops[i], i == 3 ? 113 : 105, 4);
    }
    add_label(this, QStringLiteral(u"备注"), 24, 272);
    m_bak = add_box(this, "bak", 120, 272, 185, 40);

    m_update = new QPushButton(QStringLiteral(u"更新"), this);
    m_update->setObjectName(QStringLiteral("c_update"));
    m_update->setGeometry(272, 168, 65, 65);
    // With autoDefault off, Enter in a text box does not press Update by chance.
    m_update->setAutoDefault(false);
    connect(m_update, &QPushButton::clicked, this, &box_x::update_room);

    m_times_button = new QPushButton(QStringLiteral(u"KTV总时段设置"), this);
    m_times_button->setObjectName(QStringLiteral("c_times"));
    // The 574-wide dialog puts the button at x = 191.
    m_times_button->setGeometry(width() / 3, 8, 217, 33);
    m_times_button->setAutoDefault(false);
    connect(m_times_button, &QPushButton::clicked, this, &box_x::show_periods);

    m_f_times = new QGroupBox(QStringLiteral(u"KTV时段表"), this);
    m_f_times->setObjectName(QStringLiteral("f_times"));
    // The frame starts at x = width() (574), just outside the visible area. periods_shown and
    // show_periods rely on that x to tell whether it is hidden.
    m_f_times->setGeometry(width(), 48, 313, 249);
    m_f_times->setAutoFillBackground(true);
    m_f_times->setStyleSheet(QStringLiteral("QGroupBox#f_times { background-color: #C0C0FF; }"));
    for (int row = 0; row < 4; ++row) {
        auto *label = new QLabel(QStringLiteral(u"时段%1").arg(row + 1), m_f_times);
        label->setGeometry(32, 64 + 32 * row, 45, 17);
        for (int side = 0; side < 2; ++side) {
            // The eight boxes hold period start and end pairs. For example, row 2 side 1 gives k =
            // 5, named c_time1(5), and texts[5] in the period read and write.
            const int k = 2 * row + side;
            auto *box = new QComboBox(m_f_times);
            box->setObjectName(QStringLiteral("c_time1(%1)").arg(k));
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setGeometry(side == 0 ? 80 : 192, 56 + 32 * row, 105, 22);
            m_c_time1[k] = box;
        }
    }
    auto *ok = new QPushButton(QStringLiteral(u"确定"), m_f_times);
    ok->setObjectName(QStringLiteral("c_times_ok"));
    ok->setGeometry(80, 200, 57, 25);
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &box_x::save_periods);
    auto *cancel = new QPushButton(QStringLiteral(u"取消"), m_f_times);
    cancel->setObjectName(QStringLiteral("c_times_cancel"));
    cancel->setGeometry(176, 200, 57, 25);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &box_x::hide_periods);

    // "1" goes in before the fill; fill_numbers saves the edit text and restores it after its
    // addItem calls, so this text survives.
    m_c_box1->setEditText(QStringLiteral("1"));
    fill_numbers();
}

bool box_x::report(const QString &error)
{
    // An empty error means the store step did not fail. Callers use the false result to tell "not
    // found" from a real failure.
    if (error.isEmpty())
        return false;
    inform(this, QStringLiteral("value1.mdb: ") + error);
    return true;
}

void box_x::fill_numbers()
{
    QString error;
    const auto numbers = store::room_numbers(m_file, &error);
    if (!numbers) {
        report(error);
        return;
    }
    // The text is saved because adding items to an editable combo can replace what is shown in its
    // edit field.
    const QString typed = m_c_box1->currentText();
    for (qint64 n : *numbers)
        m_c_box1->addItem(QString::number(n));
    m_c_box1->setEditText(typed);
}

bool box_x::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_c_box1->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            number_entered();
            // Returning true consumes Enter, so the dialog does not also act on the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

/** Shows the room number message and selects the typed text; the room number when it is valid. */
static std::optional<int> checked_number(QWidget *owner, QComboBox *c_box1)
{
    const std::optional<int> room = text::room_number(c_box1->currentText());
    if (!room) {
        inform(owner, QStringLiteral(u"包厢号错，只能是数字，从1到100！"));
        c_box1->lineEdit()->selectAll();
        c_box1->setFocus();
    }
    return room;
}

void box_x::number_chosen()
{
    const std::optional<int> room = checked_number(this, m_c_box1);
    if (!room)
        return;
    QString error;
    // An empty result with an empty error means there is no such room; report then shows nothing,
    // and the boxes keep their old contents.
    if (const auto row = store::find_room(m_file, *room, &error))
        disp_BOXX(*row);
    else
        report(error);
}

void box_x::number_entered()
{
    const std::optional<int> room = checked_number(this, m_c_box1);
    if (!room)
        return;
    QString error;
    if (const auto row = store::find_room(m_file, *room, &error)) {
        disp_BOXX(*row);
        return;
    }
    // Only an empty error, meaning the room is missing rather than a read failure, leads on to the
    // offer to add it.
    if (report(error))
        return;
    const QString typed = m_c_box1->currentText();
    // The question defaults to No; the typed text, not the parsed number, is used as the new combo
    // entry.
    if (ask_yes_no(this, QStringLiteral(u"是否增加包厢") + typed, false)) {
        if (!store::add_room(m_file, *room, typed, &error)) {
            report(error);
            return;
        }
        m_c_box1->addItem(typed);
        m_c_box1->setEditText(typed);
        // The row is read back after adding it so the boxes show what the store created.
        if (const auto row = store::find_room(m_file, *room, &error))
            disp_BOXX(*row);
        else
            report(error);
        return;
    }
    // No: back to the first room.
    const auto numbers = store::room_numbers(m_file, &error);
    if (!numbers) {
        report(error);
        return;
    }
    // With no rooms at all there is nothing to go back to, so only the focus moves.
    if (numbers->isEmpty()) {
        m_alias->setFocus();
        return;
    }
    m_c_box1->setEditText(QString::number(numbers->first()));
    if (const auto row = store::find_room(m_file, numbers->first(), &error))
        disp_BOXX(*row);
    else
        report(error);
    m_alias->setFocus();
}

void box_x::disp_BOXX(const store::RoomRow &row)
{
    m_alias->setFocus();
    m_alias->setText(row.box_alias);
    m_ip->setText(row.box_ip);
    for (int i = 0; i < 4; ++i)
        m_prices[i]->setText(row.timevalue[size_t(i)]);
    m_bak->setText(row.bak);
}

void box_x::update_room()
{
    // The row of the number standing in the box now, whether or not Enter was pressed.
    const qint64 room = text::round_half_even(text::leading_number(m_c_box1->currentText()));
    store::RoomRow row;
    row.box_num = room;
    row.box_alias = m_alias->text();
    row.box_ip = m_ip->text();
    for (int i = 0; i < 4; ++i)
        row.timevalue[size_t(i)] = m_prices[i]->text();
    row.bak = m_bak->text();
    QString error;
    if (!store::update_room(m_file, row, &error)) {
        report(error);  // no row of that number: nothing written, nothing said
        return;
    }
    // The signal is sent only after a successful write; the room number is narrowed to int for the
    // signal.
    Q_EMIT alias_saved(int(room), row.box_alias);
    inform(this, update_done);
}

bool box_x::periods_shown() const
{
    return m_f_times->x() < width();
}

void box_x::show_periods()
{
    QString error;
    const auto texts = store::read_periods(m_file, &error);
    if (!texts) {
        report(error);
        return;
    }
    for (int k = 0; k < 8; ++k)
        m_c_time1[k]->setEditText((*texts)[size_t(k)]);
    // The frame slides to a third of the dialog width and is raised so it covers the room boxes
    // beneath it.
    m_f_times->move(width() / 3, m_f_times->y());
    m_f_times->raise();
}

void box_x::save_periods()
{
    store::PeriodTexts texts;
    for (int k = 0; k < 8; ++k)
        texts[size_t(k)] = m_c_time1[k]->currentText();
    QString error;
    if (!store::write_periods(m_file, texts, &error)) {
        report(error);
        return;  // the frame stays, so the texts are not lost
    }
    hide_periods();
}

void box_x::hide_periods()
{
    // Only x changes; the frame keeps its y, so a later show_periods puts it back in the same
    // place.
    m_f_times->move(width(), m_f_times->y());
}

bool reset_room_count(QWidget *owner, const store::RoomsFile &file)
{
    if (!ask_yes_no(owner, QStringLiteral(u"重设包房参数将会使以前的包房参数丢失，确认要继续？"), false))
        return false;
    const QString typed = input_text(owner, QStringLiteral(u"输入KTV包房总数（不含大厅）"));
    const double v = text::leading_number(typed);
    // The negated test also rejects a NaN from text that does not parse. For example, 0 and 101
    // are refused, while 100 is accepted.
    if (!(v > 0 && v <= 100)) {
        inform(owner, QStringLiteral(u"输入错误,本次操作取消!"));
        return false;
    }
    // The rooms are rebuilt first, in one transaction, and the count written only when
    // that worked, so the count and the rooms table never disagree.
    const int n = int(text::round_half_even(v));
    QString error;
    if (!store::reset_rooms(file, n, &error)) {
        inform(owner, QStringLiteral("value1.mdb: ") + error);
        return false;
    }
    // The count stored is the text of v as typed, while the rooms table was rebuilt with the
    // rounded n.
    if (!write_boxall_ini(settings::bar::room_count, QString::fromLatin1(text::number_text(v)))) {
        inform(owner, QStringLiteral("box_all.ini: ") + boxall_path());
        return false;
    }
    inform(owner, QStringLiteral(u"更新成功,请退出程序重新运行!"));
    return true;
}

}  // namespace ktv::barstation
