#pragma once

#include "store/cataloguecodes.h"
#include "store/roomtables.h"

#include <QDialog>
#include <QPixmap>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ktv::barstation {

/**
 * The catalogue editor: the item codes of one catalogue table (wine, disc,
 * cafe or coco) with the chosen item's name, price and picture. Browse mode
 * lists, adds and deletes; change mode ("修改品名单价" ... "确认修改") edits
 * the name, the price and the picture of one item. The codes live in a
 * widget-free list (store::CatalogueCodes) the code list shows. The editor keeps the shared
 * view of its table open while it is open.
 */
class Set_wine : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString Rec_set READ Rec_set WRITE setRec_set)
public:
    explicit Set_wine(const store::RoomsFile &file, QWidget *parent = nullptr);
    ~Set_wine() override;

    /** The catalogue to edit, set before the window is shown: "wine", "disc", "cafe" or "coco" (else "wine"). */
    QString Rec_set() const { return m_rec_set; }
    void setRec_set(const QString &table) { m_rec_set = table; }

    /** Fill List1 with the item codes of wine, disc, cafe and coco. */
    void Fill_list1() { fill_codes(QStringLiteral("wine")); }
    void Fill_list2() { fill_codes(QStringLiteral("disc")); }
    void Fill_list3() { fill_codes(QStringLiteral("cafe")); }
    void Fill_list4() { fill_codes(QStringLiteral("coco")); }

    /** The item codes the code list shows. */
    const store::CatalogueCodes &codes() const { return *m_codes; }

    /** True while an item is being changed. */
    bool changing() const { return m_changing; }

    /** The default picture of \a table: picture A for wine, picture B for the others. */
    static QString default_picture_file(const QString &table);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open_catalogue();
    void fill_codes(const QString &table);
    void entry_chosen();
    void show_row(const std::optional<store::CatalogueRow> &row);
    void show_picture(const QString &photo);
    void add_item();
    void delete_item();
    void change_clicked();
    void choose_picture();
    void set_change_mode(bool on);
    bool price_ok();

    store::RoomsFile m_file;
    QString m_rec_set = QStringLiteral("wine");
    QString m_table;
    bool m_opened = false;
    bool m_changing = false;
    store::CatalogueView m_view;
    store::CatalogueCodes *m_codes = nullptr;
    QPixmap m_default_picture;

    QListWidget *m_List1 = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_price = nullptr;
    QPushButton *m_C_cng_pm_dj = nullptr;
    QLabel *m_pic1 = nullptr;
    QPushButton *m_picture_button = nullptr;
    QLineEdit *m_photo = nullptr;
    QGroupBox *m_frame = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_back = nullptr;
};

}  // namespace ktv::barstation
