#pragma once

#include "screen/screen.h"

class QLabel;

namespace ktv::store {
class DrinkList;
}
namespace ktv::wire {
class BarLink;
}

namespace ktv::desk {

class Flash;

/**
 * The drink page: four items of one catalogue table with price and quantity.
 * The guest moves the highlight, sets quantities, pages, and confirms a row,
 * which sends its order to the bar; the page stays open for further orders.
 */
class JIUSHUI : public Screen
{
    Q_OBJECT
public:
    static constexpr int width_px = 233;
    static constexpr int height_px = 339;
    /** Place on the console's display: left of the drink menu. */
    static constexpr int left_px = 159;
    static constexpr int top_px = 70;

    /**
     * A page on the catalogue table \a curr_TYPE ("wine", "coco", "cafe" or
     * "disc") of the catalogue copy \a database, sending through \a link.
     */
    JIUSHUI(Room &room, wire::BarLink *link, const QString &curr_TYPE, const QString &database, const QString &password,
            QWidget *parent = nullptr);
    ~JIUSHUI() override;

    /** Loads the first four items and places the page; false (error()) when the page cannot be loaded. */
    bool load_page();
    QString error() const;

    void key_down(int code, Qt::KeyboardModifiers modifiers) override;

    QString curr_TYPE() const { return m_type; }
    const store::DrinkList &list() const { return *m_list; }
    bool flashing() const;

    QLabel *i_row[4] = {};
    QLabel *l_name[4] = {};
    QLabel *l_price[4] = {};
    QLabel *l_num[4] = {};
    QLabel *l_msg = nullptr;

Q_SIGNALS:
    /** The page closed (it is deleted later). */
    void page_closed();

public Q_SLOTS:
    void close_page();

private:
    void show_rows();
    void paint_rows();
    void confirm();
    void send_order();

    wire::BarLink *m_link;
    QString m_type;
    store::DrinkList *m_list;
    Flash *m_flash;
    bool m_closing = false;
};

}  // namespace ktv::desk
