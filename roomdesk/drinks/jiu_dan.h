#pragma once

#include "drinks/bill_page.h"
#include "drinks/jiushui.h"
#include "screen/screen.h"

#include "wire/barlink.h"

#include <QPointer>

#include <cstdint>

class QLabel;
class QTimer;

namespace ktv::desk {

class Flash;

/**
 * The drink menu: the waiter call, the four catalogue categories and the
 * bill entry, with the message line L_MSG where the bar's replies show. It
 * connects the console's bar link when it opens and the link is not up, and
 * leaves the link as it is when it closes.
 */
class Jiu_dan : public Screen
{
    Q_OBJECT
public:
    static constexpr int width_px = 188;
    static constexpr int height_px = 324;
    /** Place on the console's display: over the right-hand panel of the main screen. */
    static constexpr int left_px = 400;
    static constexpr int top_px = 70;
    /** How long the screens stay after the bar stopped serving. */
    static constexpr int bar_stopped_ms = 500;

    /** A menu that connects \a link to the host of BOXSVR/REDOZAZIP, port \a port. */
    Jiu_dan(Room &room, wire::BarLink *link, quint16 port = wire::BarLink::station_port, QWidget *parent = nullptr);
    ~Jiu_dan() override;

    /**
     * Shows the menu at its place with the first item highlighted and
     * connects the bar link unless it is connected already. Does not wait.
     */
    void open_menu();
    /** Opens the menu on the console's bar link and waits until it closes (the main screen's drink key). */
    static void run(Room &room);

    void key_down(int code, Qt::KeyboardModifiers modifiers) override;

    std::int16_t now_Server() const { return m_now_server; }
    /** The drink page, while it is open. */
    JIUSHUI *page() const { return m_page; }
    /** The bill page ("消费清单"), while it is open. */
    BillPage *bill_page() const { return m_bill; }
    bool flashing() const;

    QLabel *items[6] = {};
    QLabel *L_MSG = nullptr;

Q_SIGNALS:
    /** The menu closed (it is deleted later). */
    void menu_closed();

private:
    void paint_items();
    void confirm();
    void act();
    bool open_page(const QString &table);
    void open_bill();
    void close_menu();
    void fail_and_close();

    wire::BarLink *m_link;
    quint16 m_port;
    Flash *m_flash;
    QTimer *m_stop_timer;
    QPointer<JIUSHUI> m_page;
    QPointer<BillPage> m_bill;
    std::int16_t m_now_server = 0;
    bool m_moved = false;        ///< the highlight was moved since the menu opened (red, not yellow)
    bool m_item_opaque = true;   ///< the flash's state of the highlighted item
    bool m_closing = false;
};

}  // namespace ktv::desk
