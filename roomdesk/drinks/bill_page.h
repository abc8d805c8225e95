#pragma once

#include "screen/screen.h"

class QLabel;

namespace ktv::desk {

/**
 * The room's bill, "消费清单" of the drink menu: the lines the bar's close-room
 * panel shows for the room, asked from the bar when the page opens, or a
 * short text when the room is closed or the bar does not answer. The state
 * lives in the room's bar talk; the page renders it, a page of lines at a time.
 */
class BillPage : public Screen
{
    Q_OBJECT
public:
    static constexpr int width_px = 233;
    static constexpr int height_px = 339;
    /** Place on the console's display: left of the drink menu, where the drink pages show. */
    static constexpr int left_px = 159;
    static constexpr int top_px = 70;
    static constexpr int lines_per_page = 11;

    explicit BillPage(Room &room, QWidget *parent = nullptr);

    /** Places the page and asks the bar for the bill. */
    void open_page();
    void key_down(int code, Qt::KeyboardModifiers modifiers) override;
    /** The first line shown. */
    int first_line() const { return m_first; }

    QLabel *l_title = nullptr;
    QLabel *l_lines = nullptr;

Q_SIGNALS:
    void page_closed();

public Q_SLOTS:
    void close_page();

private:
    void render();

    int m_first = 0;
    bool m_closing = false;
};

}  // namespace ktv::desk
