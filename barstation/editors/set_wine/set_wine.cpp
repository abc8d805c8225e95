/*
 * Edits one catalogue table of the rooms file. List1 mirrors store::CatalogueCodes through its
 * reset, appended and removed signals, so list row i always shows code i. m_view holds the row
 * being shown and does the find, add, save and remove. Rec_set must be set before the first show,
 * because showEvent opens the catalogue once. Choosing a code loads its row. Change mode unlocks
 * name, price and picture and locks the list and add/delete; a second click saves after the price
 * check. An event filter on the name and price boxes handles Enter, select-all and the price check
 * on leaving.
 */
#include "editors/set_wine/set_wine.h"

#include "editors/editors.h"
#include "station_files/stationprompts.h"

#include "platform/artwork.h"
#include "platform/paths.h"
#include "text/numbers.h"
#include "ui/cursor.h"

#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace ktv::barstation {
namespace {

const QString change_text = QStringLiteral(u"修改品名单价");
const QString confirm_text = QStringLiteral(u"确认修改");

// Any table name other than disc, cafe or coco gets the wine caption.
QString caption_of(const QString &table)
{
    if (table == u"disc")
        return QStringLiteral(u"编辑可供小碟列表");
    if (table == u"cafe")
        return QStringLiteral(u"编辑可供咖啡列表");
    if (table == u"coco")
        return QStringLiteral(u"编辑可供饮料列表");
    return QStringLiteral(u"编辑可供酒水列表");
}

QLabel *add_label(QWidget *parent, const QString &text, int x, int y, int w)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, w, 17);
    return label;
}

}  // namespace

// m_codes has the dialog as its parent, so the dialog deletes it.
Set_wine::Set_wine(const store::RoomsFile &file, QWidget *parent)
    : QDialog(parent), m_file(file), m_codes(new store::CatalogueCodes(this))
{
    setObjectName(QStringLiteral("Set_wine"));
    setFixedSize(532, 395);

    add_label(this, QStringLiteral(u"可供物品代号"), 24, 16, 121);
    m_List1 = new QListWidget(this);
    m_List1->setObjectName(QStringLiteral("List1"));
    m_List1->setGeometry(24, 40, 121, 292);
    // Only a selection chooses an entry: the list's own current row on getting the focus does not.
    connect(m_List1, &QListWidget::itemSelectionChanged, this, &Set_wine::entry_chosen);
    // The list shows the codes.
    connect(m_codes, &store::CatalogueCodes::reset, this, [this] {
        // A reset rebuilds the whole list in code order, which keeps list rows and code indexes
        // the same.
        m_List1->clear();
        for (qint64 id : m_codes->codes())
            m_List1->addItem(QString::number(id));
    });
    connect(m_codes, &store::CatalogueCodes::appended, this, [this](int row) {
        m_List1->addItem(QString::number(m_codes->codes().at(row)));
    });
    // takeItem only detaches the item; the delete frees it.
    connect(m_codes, &store::CatalogueCodes::removed, this, [this](int row) { delete m_List1->takeItem(row); });

    add_label(this, QStringLiteral(u"品名"), 152, 40, 40);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("t_name"));
    m_name->setGeometry(200, 32, 289, 25);
    m_name->setMaxLength(50);
    m_name->installEventFilter(this);
    add_label(this, QStringLiteral(u"单价"), 152, 72, 40);
    m_price = new QLineEdit(this);
    m_price->setObjectName(QStringLiteral("t_price"));
    m_price->setGeometry(200, 72, 81, 25);
    m_price->setMaxLength(7);
    m_price->installEventFilter(this);

    m_C_cng_pm_dj = add_button(this, "C_cng_pm_dj", change_text, QRect(168, 120, 113, 33));
    connect(m_C_cng_pm_dj, &QPushButton::clicked, this, &Set_wine::change_clicked);

    m_pic1 = new QLabel(this);
    m_pic1->setObjectName(QStringLiteral("pic1"));
    m_pic1->setGeometry(304, 64, 201, 241);
    m_pic1->setFrameShape(QFrame::Box);
    m_pic1->setAlignment(Qt::AlignCenter);

    m_picture_button = add_button(this, "c_picture", QStringLiteral(u"指定物品图象->"), QRect(160, 272, 129, 25));
    connect(m_picture_button, &QPushButton::clicked, this, &Set_wine::choose_picture);
    m_photo = new QLineEdit(this);
    m_photo->setObjectName(QStringLiteral("t_photo"));
    m_photo->setGeometry(160, 312, 345, 19);
    m_photo->setReadOnly(true);
    m_photo->setFocusPolicy(Qt::NoFocus);

    m_frame = new QGroupBox(this);
    m_frame->setObjectName(QStringLiteral("f_add_delete"));
    m_frame->setGeometry(24, 344, 193, 49);
    m_add = add_button(m_frame, "c_add", QStringLiteral(u"增加"), QRect(16, 16, 65, 25));
    connect(m_add, &QPushButton::clicked, this, &Set_wine::add_item);
    m_delete = add_button(m_frame, "c_delete", QStringLiteral(u"删除"), QRect(112, 16, 57, 25));
    connect(m_delete, &QPushButton::clicked, this, &Set_wine::delete_item);

    m_back = add_button(this, "c_back", QStringLiteral(u"返回"), QRect(432, 360, 65, 25));
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);

    // Until an entry is chosen, the edit boxes, the picture button and the change button are
    // disabled, while add and delete stay usable.
    m_name->setEnabled(false);
    m_price->setEnabled(false);
    m_picture_button->setEnabled(false);
    m_C_cng_pm_dj->setEnabled(false);
}

Set_wine::~Set_wine() = default;

QString Set_wine::default_picture_file(const QString &table)
{
    // catalogue_table_for maps the name first, so wine gets picture A and every other table gets
    // picture B.
    return platform::artwork_file(store::catalogue_table_for(table) == u"wine" ? QStringLiteral("catalogue_a.png")
                                                                              : QStringLiteral("catalogue_b.png"));
}

void Set_wine::showEvent(QShowEvent *event)
{
    // Opening on the first show, not in the constructor, lets a Rec_set given after construction
    // take effect. Later shows do not reload.
    if (!m_opened) {
        m_opened = true;
        open_catalogue();
    }
    QDialog::showEvent(event);
}

void Set_wine::open_catalogue()
{
    m_table = store::catalogue_table_for(m_rec_set);
    setWindowTitle(caption_of(m_table));
    if (m_table == u"disc")
        Fill_list2();
    else if (m_table == u"cafe")
        Fill_list3();
    else if (m_table == u"coco")
        Fill_list4();
    else
        Fill_list1();

    // A failure to open is reported, but the method goes on; the boxes stay empty when current()
    // gives no row.
    if (!m_view.open(m_file, m_table))
        inform(this, QStringLiteral("value1.mdb: ") + m_view.error());
    // The view starts on its first row, shown in the (disabled) boxes while no entry is chosen.
    const auto first = m_view.current();
    m_name->setText(first ? first->name : QString());
    m_price->setText(first ? first->price : QString());
    m_photo->setText(first ? first->photo : QString());
    // A missing picture file gives a null pixmap, which leaves the picture label blank.
    m_default_picture = QPixmap(default_picture_file(m_table));
    m_pic1->setPixmap(m_default_picture);
}

void Set_wine::fill_codes(const QString &table)
{
    // The wait cursor lasts until the end of this scope, load included.
    const ui::CursorOverride wait;
    QString error;
    if (!m_codes->load(m_file, table, &error))
        inform(this, QStringLiteral("value1.mdb: ") + error);
}

void Set_wine::entry_chosen()
{
    const QList<QListWidgetItem *> selected = m_List1->selectedItems();
    // An empty selection comes from delete's clearing; the m_changing test keeps change mode from
    // being interrupted.
    if (selected.isEmpty() || m_changing)
        return;
    // Because list rows match code indexes, the selected row gives its code; no code or no
    // matching row ends the choice.
    const std::optional<qint64> code = m_codes->code_at(m_List1->row(selected.first()));
    if (!code || !m_view.find(*code)) {
        // A miss without a view error returns silently, with the previous row still shown.
        if (!m_view.error().isEmpty())
            inform(this, QStringLiteral("value1.mdb: ") + m_view.error());
        return;
    }
    // Choosing re-enables the add/delete frame, which add_item had disabled.
    m_frame->setEnabled(true);
    m_C_cng_pm_dj->setEnabled(true);
    show_row(m_view.current());
}

void Set_wine::show_row(const std::optional<store::CatalogueRow> &row)
{
    m_name->setText(row ? row->name : QString());
    m_price->setText(row ? row->price : QString());
    m_photo->setText(row ? row->photo : QString());
    show_picture(row ? row->photo : QString());
}

void Set_wine::show_picture(const QString &photo)
{
    if (photo.isEmpty()) {
        m_pic1->setPixmap(m_default_picture);
        return;
    }
    // native_path converts the stored path before the file is loaded.
    const QPixmap picture(platform::native_path(photo));
    if (!picture.isNull())  // a file that cannot be loaded leaves the picture as it was
        m_pic1->setPixmap(picture.scaled(m_pic1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void Set_wine::add_item()
{
    const ui::CursorOverride wait;
    const std::optional<qint64> id = m_view.add();
    if (!id) {
        inform(this, QStringLiteral("value1.mdb: ") + m_view.error());
        return;
    }
    m_codes->append(*id);
    // Setting the current row selects the new item, which fires itemSelectionChanged, so
    // entry_chosen finds and shows the new row before change mode starts.
    m_List1->setCurrentRow(m_List1->count() - 1);  // chooses it
    m_frame->setEnabled(false);
    // Entering change mode at once lets the new item be named and priced straight away.
    change_clicked();
}

void Set_wine::delete_item()
{
    if (m_List1->selectedItems().isEmpty()) {
        inform(this, QStringLiteral(u"请选择要删除的物品代号"));
        return;
    }
    // The true argument makes No the default answer.
    if (!ask_yes_no(this, QStringLiteral(u"确认删除[") + m_name->text() + QStringLiteral(u"] ？"), true))
        return;
    if (!m_view.remove_current()) {
        inform(this, QStringLiteral("value1.mdb: ") + m_view.error());
        return;
    }
    // The blocker keeps removing the item and clearing the selection from running entry_chosen.
    // The row is read from the selection before remove_at removes the item through the removed
    // signal.
    const QSignalBlocker block(m_List1);
    m_codes->remove_at(m_List1->row(m_List1->selectedItems().first()));
    m_List1->setCurrentRow(-1);
    m_List1->clearSelection();
    // The deleted item can no longer be changed: the change button waits for the next choice.
    m_C_cng_pm_dj->setEnabled(false);
    show_row(std::nullopt);
}

void Set_wine::change_clicked()
{
    // The same button toggles: the first click enters change mode, and the second saves.
    if (!m_changing) {
        set_change_mode(true);
        m_name->setFocus();
        return;
    }
    // An empty name is replaced by the placeholder "品名" instead of being refused.
    if (m_name->text().trimmed().isEmpty())
        m_name->setText(QStringLiteral(u"品名"));
    if (!price_ok())
        return;
    // price_ok has just checked that short_price gives a value, so dereferencing the optional
    // holds.
    const int price = *text::short_price(m_price->text());
    if (!m_view.save(m_name->text(), price, m_photo->text())) {
        inform(this, QStringLiteral("value1.mdb: ") + m_view.error());
        return;
    }
    set_change_mode(false);
    // After a save, the change button stays off until another item is chosen; set_change_mode has
    // already unlocked the list.
    m_C_cng_pm_dj->setEnabled(false);
}

void Set_wine::set_change_mode(bool on)
{
    m_changing = on;
    m_frame->setEnabled(!on);
    m_List1->setEnabled(!on);
    m_name->setEnabled(on);
    m_price->setEnabled(on);
    m_picture_button->setEnabled(on);
    m_C_cng_pm_dj->setText(on ? confirm_text : change_text);
}

bool Set_wine::price_ok()
{
    if (text::short_price(m_price->text()))
        return true;
    inform(this, QStringLiteral(u"请输入金额"));
    m_price->setFocus();
    return false;
}

void Set_wine::choose_picture()
{
    const QString folder = platform::program_path(u"\\photo\\");
    const QString chosen = open_file(
        this, QStringLiteral(u"请选择相应图片"),
        QStringLiteral(u"图片文件 (*.jpg *.JPG *.jpeg *.JPEG *.bmp *.BMP *.gif *.GIF)"), folder);
    // Cancelling the file dialog clears the path, so the next save stores the item without a
    // picture.
    if (chosen.isEmpty()) {
        m_photo->clear();
        m_pic1->setPixmap(m_default_picture);
        return;
    }
    const QPixmap picture(chosen);
    // A file Qt cannot load leaves both the picture and the path unchanged.
    if (picture.isNull())
        return;  // picture and path stay as they were
    m_pic1->setPixmap(picture.scaled(m_pic1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_photo->setText(chosen);
}

bool Set_wine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_name && watched != m_price)
        return QDialog::eventFilter(watched, event);
    auto *box = static_cast<QLineEdit *>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Deferred to the event loop, so the select-all runs after the mouse press that gave the
        // focus has placed the cursor.
        QTimer::singleShot(0, box, &QLineEdit::selectAll);  // after the click that gave the focus
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter moves from name to price to the change button. Returning true consumes the key, so
        // it never reaches the dialog's default-button handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (box == m_name)
                m_price->setFocus();
            else
                m_C_cng_pm_dj->setFocus();
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Another window taking the focus, or the price message itself, is not leaving the box.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !m_changing)
            break;
        if (box == m_name && m_name->text().trimmed().isEmpty())
            m_name->setText(QStringLiteral(u"品名"));
        // When the pointer is over Back, no complaint is raised, so leaving to press Back is
        // quiet. The check is deferred and repeated: if a click on the confirm button already ran
        // price_ok and put the focus back in price, the deferred call sees the focus there and
        // shows no second message.
        if (box == m_price && !text::short_price(m_price->text()) && !m_back->underMouse())
            QTimer::singleShot(0, this, [this]() {
                if (m_changing && !text::short_price(m_price->text()) && m_price->isEnabled() && !m_price->hasFocus())
                    price_ok();
            });
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace ktv::barstation
