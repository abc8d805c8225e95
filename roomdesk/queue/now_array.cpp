#include "queue/now_array.h"

#include "room/playerlink.h"
#include "room/request_queue.h"
#include "room/room.h"

#include "platform/artwork.h"
#include "text/gbk.h"
#include "ui/displayarea.h"
#include "ui/fonts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

namespace ktv::desk {

namespace {
constexpr int width_px = 225;
constexpr int height_px = 325;

/** A queue row that draws its own line through a struck title (as a font decoration it is not drawn everywhere). */
class QueueRow : public QLabel
{
public:
    using QLabel::QLabel;

    void set_struck(bool struck)
    {
        m_struck = struck;
        setProperty("struck", struck);  // shown to onlookers (tests); the screen keeps its own state
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!m_struck || text().isEmpty())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
        const QRect r = contentsRect();
        const int y = r.center().y() + 1;
        const int w = qMin(r.width(), fontMetrics().horizontalAdvance(text()));
        painter.drawLine(r.left(), y, r.left() + w, y);
    }

private:
    bool m_struck = false;
};

void set_struck(QLabel *row, bool struck)
{
    static_cast<QueueRow *>(row)->set_struck(struck);
}
}  // namespace

now_array::now_array(Room &room, QWidget *parent) : Screen(room, ScreenRole::Queue, parent, Qt::Tool)
{
    // BanC and the volume keys go to the player; a volume key with Shift only brings this screen up.
    PlayerKeyRules keys;
    keys.passed = Room::switch_key | Room::volume_keys;
    keys.shift_holds_volume = true;
    set_player_keys(keys);
    setObjectName(QStringLiteral("now_array"));
    setWindowTitle(QStringLiteral("当前排队歌曲"));
    set_background(QColor(0x00, 0x00, 0xFF), platform::artwork_file(QStringLiteral("queue_bg.png")));
    for (int i = 0; i < 10; ++i) {
        auto *label = new QueueRow(this);
        label->setObjectName(QStringLiteral("sname_%1").arg(i));
        label->setGeometry(6, 3 + 32 * i, 257, 31);
        label->setFont(ui::pixel_font(QStringLiteral("MS Sans Serif"), 18));
        label->setFrameShape(QFrame::Box);
        label->setLineWidth(1);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
        pal.setColor(QPalette::Window, QColor(0xFF, 0x00, 0x00));
        label->setPalette(pal);
        label->setMouseTracking(true);
        sname[i] = label;
    }
    VS1 = new QScrollBar(Qt::Vertical, this);
    VS1->setObjectName(QStringLiteral("VS1"));
    VS1->setGeometry(213, -3, 17, 330);
    VS1->setFocusPolicy(Qt::NoFocus);
    VS1->setEnabled(false);  // it only shows the page
    // The player's "played" reports strike songs while this screen is loaded.
    connect(&room.player(), &PlayerLink::played, this, [this](const QByteArray &file) {
        if (this->room().screens().is_loaded(this))
            remote_Delete_one(file);
    });
    // A song queued, moved or removed meanwhile (from a phone, say) shows at once.
    connect(&room, &Room::queue_changed, this, &now_array::reread);
}

now_array *now_array::open_screen(Room &room)
{
    if (auto *loaded = qobject_cast<now_array *>(room.screens().find(ScreenRole::Queue))) {
        bring_to_front(loaded);
        return loaded;
    }
    auto *screen = new now_array(room);
    screen->load();
    return screen;
}

void now_array::load()
{
    const QRect display = ui::display_area();
    const RunValues &values = room().values();
    const int display_w = display.isEmpty() ? values.screen_w_px : display.width();
    setGeometry(values.screen_left + display_w - width_px, 0, width_px, height_px);
    bring_to_front(this);
    init_Sname();
    read_IN_Array();
    // The page shows after a wait of 300 ms on a timer of this screen: a
    // screen closed meanwhile takes the timer with it, nothing runs on.
    QTimer::singleShot(300, this, &now_array::show_first_page);
}

void now_array::show_first_page()
{
    m_shown = true;
    VS1->setMaximum(m_n / 10);
    m_pagex = 0;
    disp_SongsName(0);
    m_selected = 0;
    highlight(0, true);
    bring_to_front(this);
}

void now_array::init_Sname()
{
    for (QLabel *label : sname) {
        label->clear();
        set_struck(label, false);
    }
}

void now_array::read_IN_Array()
{
    listfile::QueueOutcome read;
    const QList<listfile::ListRecordFields> records = read_queue(&m_read_bytes, &read);
    // A queue that cannot be read is not an empty one: it is said so, and never written over.
    m_unreadable = !read.ok();
    // Counters of this screen are 16-bit: at most 32 767 lines are taken.
    m_n = int(qMin<qsizetype>(records.size(), max_entries));
    // Lines beyond what the screen can page through are kept as they are and
    // written back after the others, so a very long queue loses nothing.
    m_beyond = records.mid(m_n);
    m_entries.clear();
    m_entries.reserve(m_n + 1);
    for (int i = 0; i < m_n; ++i) {
        const listfile::ListRecordFields &r = records.at(i);
        Entry e;
        if (r.size() > 0)
            e.first = r.at(0);
        if (r.size() > 1)
            e.second = r.at(1);
        if (r.size() > 2) {
            e.title = r.at(2).text;
            e.title_quoted = r.at(2).quoted;
        }
        m_entries.append(e);
    }
    m_entries.append(Entry{});  // entry n is always empty
    if (m_unreadable)
        sname[0]->setText(request_outcome_text(read.result == listfile::QueueResult::LockTimedOut
                                                   ? RequestOutcome::LockTimedOut
                                                   : RequestOutcome::QueueUnreadable));
}

void now_array::disp_SongsName(int page)
{
    const int k = qMin(m_n - 10 * page, 9);
    for (int i = 0; i <= k; ++i) {
        const int index = 10 * page + i;
        if (index < 0 || index >= m_entries.size())
            continue;
        const Entry &e = m_entries.at(index);
        sname[i]->setText(gbk::to_unicode(e.title));
        set_struck(sname[i], e.struck != 0);
    }
    VS1->setValue(page);
}

void now_array::highlight(int row, bool on)
{
    sname[row]->setAutoFillBackground(on);  // red behind the selected row, transparent elsewhere
    sname[row]->setProperty("selected", on);
}

now_array::Entry *now_array::entry_on_row(int row)
{
    // A row shows entry row + 10 * page; entry n and rows beyond show no song.
    const int e = row + 10 * m_pagex;
    if (e < 0 || e > m_n || e >= m_entries.size() || m_entries.at(e).title.isEmpty())
        return nullptr;
    return &m_entries[e];
}

void now_array::reread()
{
    if (!m_shown || m_edited || m_closing || !room().screens().is_loaded(this))
        return;
    init_Sname();
    read_IN_Array();
    VS1->setMaximum(m_n / 10);
    m_pagex = qMin(m_pagex, m_n / 10);
    disp_SongsName(m_pagex);
}

void now_array::dele_ONE()
{
    Entry *entry = entry_on_row(m_selected);
    if (m_unreadable || !entry)
        return;
    m_edited = true;
    entry->struck = entry->struck ? 0 : -1;
    set_struck(sname[m_selected], entry->struck != 0);
}

void now_array::remote_Delete_one(const QByteArray &file_name)
{
    for (Entry &e : m_entries) {
        if (!e.title.isEmpty() && e.first.text == file_name) {
            e.struck = -1;
            disp_SongsName(m_pagex);
            return;
        }
    }
}

bool now_array::Write_Array()
{
    if (m_unreadable)
        return false;  // what could not be read is left as it is
    QList<listfile::ListRecordFields> records;
    for (int i = 0; i <= m_n && i < m_entries.size(); ++i) {
        const Entry &e = m_entries.at(i);
        if (e.title.isEmpty() || e.struck != 0)
            continue;
        records.append({e.first, e.second, listfile::ListField{e.title, e.title_quoted}});
    }
    records += m_beyond;
    // Requests appended while the screen was open are kept after the others;
    // when the file was changed otherwise meanwhile, the screen's view wins.
    const QByteArray now = queue_bytes();
    QByteArray appended;
    if (now.size() > m_read_bytes.size() && now.startsWith(m_read_bytes)) {
        appended = now.mid(m_read_bytes.size());
        if (!m_read_bytes.isEmpty() && !m_read_bytes.endsWith('\n'))
            appended.prepend("\r\n");
    }
    return write_queue(records, appended);
}

void now_array::key_down(int code, Qt::KeyboardModifiers)
{
    const KeyMap &k = room().keys();
    if (code == k.QuX || code == k.GeD || code == k.MuLu) {
        close_screen();
    } else if (!m_shown) {
        // the page is not shown yet: nothing to strike, move or page
    } else if (code == k.SanC) {
        dele_ONE();
    } else if (code == k.ChaB) {
        const int e = m_selected + 10 * m_pagex;
        if (e <= 0 || !entry_on_row(m_selected))
            return;
        const Entry taken = m_entries.takeAt(e);
        m_entries.insert(0, taken);
        m_edited = true;
        disp_SongsName(m_pagex);
    } else if (code == k.SanY) {
        init_Sname();
        m_pagex = qMax(0, m_pagex - 1);
        disp_SongsName(m_pagex);
    } else if (code == k.XiaY) {
        init_Sname();
        m_pagex = (m_pagex + 1) % (m_n / 10 + 1);
        disp_SongsName(m_pagex);
    } else if (code == k.Up) {
        highlight(m_selected, false);
        m_selected = m_selected == 0 ? 9 : m_selected - 1;
        highlight(m_selected, true);
    } else if (code == k.Down) {
        highlight(m_selected, false);
        m_selected = (m_selected + 1) % 10;
        highlight(m_selected, true);
    }
}

void now_array::close_screen()
{
    close();
}

void now_array::closeEvent(QCloseEvent *event)
{
    if (!m_closing) {
        m_closing = true;
        Write_Array();  // on an error the old queue stays whole
        room().unload(this);
        room().hand_back(true);  // the list screens get their pinyin strip back as well
    }
    event->accept();
}

}  // namespace ktv::desk
