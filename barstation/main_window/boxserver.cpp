/*
 * Main window of the bar station, holding the menus, the work switch, the pending and completed
 * call lists, the call detail panel, the room cells and the floating open, close and bill panels.
 * Station signals wired in start_up drive the window. Arriving calls are queued and listed once
 * per screen frame, and m_pending_items maps each call id to its pending entry. An answered call
 * moves to the completed list. A one-second timer refreshes the date, the time, NumLock and every
 * entry's waited minutes. The window refuses to close while the station is serving.
 */
#include "main_window/boxserver.h"

#include "editors/editors.h"
#include "main_window/latenessprobe.h"
#include "main_window/roomcell.h"
#include "printing/billprinter.h"
#include "report/reportwindow.h"
#include "station_files/stationprompts.h"
#include "station_files/stationdata.h"
#include "platform/keyboard.h"
#include "ui/fonts.h"
#include "ui/cursor.h"
#include "ui/displayarea.h"
#include "wire/message.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

namespace ktv::barstation {
namespace {

/** One frame of the screen: calls arriving closer together than this are listed together. */
constexpr int listing_frame_ms = 16;

// Only the position is set here; the callers size the label themselves or call adjustSize.
QLabel *make_label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    return label;
}

/** The row titles of the call detail panel, drawn as one picture. */
QPixmap detail_titles()
{
    // Image1 sits at y 32, so the title tops 8, 37, 64, 94, 123 and 152 land at 40, 69, 96, 126,
    // 155 and 184 in the panel, the rows of Label4 to Label9.
    QPixmap pixmap(104, 181);
    // Same grey as the f_detail background, so the picture blends into the panel.
    pixmap.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    painter.setFont(ui::pixel_font(QStringLiteral(u"宋体"), 10.5, true));
    const char16_t *titles[] = {u"包房号：", u"包房名称：", u"服务类型：", u"物品名：", u"服务要求：", u"其它："};
    const int tops[] = {8, 37, 64, 94, 123, 152};
    for (int i = 0; i < 6; ++i)
        painter.drawText(QRect(0, tops[i], 104, 20), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf16(titles[i]));
    return pixmap;
}

const QString serve_text = QStringLiteral(u"响应");
const QString close_text = QStringLiteral(u"关闭");

/**
 * Draws a pending entry with the minutes its call has waited at the right end of
 * its line ("2分"), in the entry's colour; the entry's own text is cut short to
 * leave them room. The entry's text stays the call's list text.
 */
class WaitingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant minutes = index.data(boxserver::waited_role);
        // An entry without a waited count is drawn exactly as the style would draw it.
        if (!minutes.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString waited = QString::number(minutes.toInt()) + QStringLiteral(u"分");
        // Room for the count is its width plus 8 pixels, and 4 more stay free at the right edge.
        // If a 313-pixel row shows "12分" 30 pixels wide, the text gets at most 313 - 38 - 4 = 271
        // pixels; qMax keeps that at 0 for very narrow rows.
        const int room = opt.fontMetrics.horizontalAdvance(waited) + 8;
        opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, qMax(0, opt.rect.width() - room - 4));
        const QWidget *widget = option.widget;
        // The list's own style is used, so its style sheet colours apply; the application style
        // covers options with no widget.
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        // Saving and restoring keeps the font and pen changed here from reaching the next entries
        // painted with this painter.
        painter->save();
        painter->setFont(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        // initStyleOption puts the entry's foreground into the Text colour, so a late entry's
        // count takes the late colour; selected entries use HighlightedText so the count stays
        // readable on the highlight.
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(opt.rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, waited);
        painter->restore();
    }
};

}  // namespace

boxserver::boxserver(const StationOptions &options, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("boxserver"));
    setWindowTitle(QStringLiteral(u"澜屿KTV包房服务器"));
    setFont(ui::pixel_font(QStringLiteral("MS Sans Serif"), 9.75));
    // The station must exist first: start_up, the status panels' first clock tick and the editor
    // callbacks all use it.
    m_station = new Station(options, this);
    const EditorMenu editor_menu = build_menus();
    build_controls();
    build_status_bar();
    // start_up comes last because it writes into the controls and the status panel built above.
    start_up();
    // A load run's measure of the window's thread and of the calls it lists.
    LatenessProbe::from_environment([this]() { return m_l_called->count() + m_List1->count(); }, this);
    // Four callbacks for the editors, in order: whether the station serves, whether a room is
    // open, a room alias to show as its cell's tooltip, and sending a notice to rooms.
    connect_editor_menus(this, editor_menu, {[this]() { return m_station->serving(); }, [this](int room) { return room_open(room); },
                                [this](int room, const QString &alias) {
                                    // Room 0 is the legend cell, so aliases go only to rooms from
                                    // 1 up.
                                    if (RoomCell *c = room >= 1 ? cell(room) : nullptr)
                                        c->setToolTip(alias);
                                },
                                [this](const QString &text, const QList<int> &rooms) {
                                    // A notice is refused while stopped; the editor gets back the
                                    // same words the status line shows.
                                    if (!m_station->serving()) {
                                        const QString why = QStringLiteral(u"吧台不在服务中，信息没有发出。");
                                        m_station->show_status(why);
                                        return why;
                                    }
                                    m_station->send_notice(text, rooms);
                                    return m_station->status();
                                }});
}

boxserver::~boxserver() = default;

// Actions stored in the returned EditorMenu are connected to their editors by connect_editor_menus
// in the constructor.
EditorMenu boxserver::build_menus()
{
    EditorMenu editors;
    QMenuBar *bar = menuBar();
    auto menu = [bar](const char *name, const char16_t *caption) {
        QMenu *m = bar->addMenu(QString::fromUtf16(caption));
        m->setObjectName(QString::fromLatin1(name));
        // The menu-bar action gets the name too, since render_serving enables and disables whole
        // menus through menuAction.
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [](QMenu *m, const char *name, const char16_t *caption) {
        QAction *a = m->addAction(QString::fromUtf16(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto separator = [](QMenu *m, const char *name) {
        QAction *a = m->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
    };

    // The settings and service menus are kept as members because render_serving turns them off
    // while serving and turns the KTV menu on.
    m_asdf1 = menu("asdf1", u"设置    ");
    editors.room_count = item(m_asdf1, "asdf20", u"KTV包房总数");
    editors.rooms = item(m_asdf1, "asdf2", u"各包房参数");
    separator(m_asdf1, "asdf30");
    editors.welcome_words = item(m_asdf1, "asdf31", u"通知信息编辑");
    separator(m_asdf1, "asdf32");
    editors.sounds = item(m_asdf1, "asdf33", u"有服务时音响");
    separator(m_asdf1, "asdf34");
    QAction *quit = item(m_asdf1, "asdf39", u"退出");
    // Quitting goes through close, so closeEvent's rule on serving still applies.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    m_asdf3 = menu("asdf3", u"服务    ");
    editors.wine = item(m_asdf3, "asdf4", u"可供各种酒");
    editors.disc = item(m_asdf3, "asdf5", u"可供小碟");
    editors.cafe = item(m_asdf3, "asdf51", u"可供咖啡");
    editors.coco = item(m_asdf3, "asfd52", u"可供饮料");
    item(m_asdf3, "asdf6", u"其他");
    separator(m_asdf3, "asdf7");
    item(m_asdf3, "asdf8", u"服务员");
    separator(m_asdf3, "asdf80");
    item(m_asdf3, "asdf81", u"通知包厢更新");

    QMenu *notice = menu("asdf9", u"通知    ");
    item(notice, "asdf10", u"火警");
    separator(notice, "asdf11");
    editors.message = item(notice, "asdf12", u"信息");

    m_kkk0 = menu("kkk0", u"KTV   ");
    connect(item(m_kkk0, "kkk1", u"开房"), &QAction::triggered, this, &boxserver::show_opening_frame);
    connect(item(m_kkk0, "kkk2", u"销房"), &QAction::triggered, this, &boxserver::show_closing_frame);
    connect(item(m_kkk0, "kkk3", u"营业报表"), &QAction::triggered, this, [this]() { open_report(this); });

    QMenu *about = menu("abbbb", u"关于");
    editors.about = item(about, "abbb1", u"澜屿吧台服务系统");
    separator(about, "abbb2");
    item(about, "abbb3", u"帮助");
    return editors;
}

void boxserver::build_controls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    auto *frame1 = new QGroupBox(QStringLiteral(u"本机工作状态"), client);
    frame1->setObjectName(QStringLiteral("Frame1"));
    frame1->setGeometry(16, 0, 209, 97);
    const char16_t *work_captions[] = {u"停止服务", u"正在服务"};
    const char *work_colours[] = {"#FFC0FF", "#00FF00"};
    // Both radio buttons share frame1 as parent, so Qt keeps them mutually exclusive.
    for (int i = 0; i < 2; ++i) {
        auto *op = new QRadioButton(QString::fromUtf16(work_captions[i]), frame1);
        op->setObjectName(QStringLiteral("OP_work(%1)").arg(i));
        op->setGeometry(8, i == 0 ? 24 : 56, 89, 33);
        op->setStyleSheet(QStringLiteral("QRadioButton { background-color: %1; }").arg(QLatin1String(work_colours[i])));
        // Only the button turning on reports, so one switch change calls work_selected once rather
        // than also for the button turning off.
        connect(op, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                work_selected(i);
        });
        m_work[i] = op;
    }
    m_i_serve = new QLabel(frame1);
    m_i_serve->setObjectName(QStringLiteral("i_serve"));
    m_i_serve->setGeometry(144, 40, 32, 32);
    m_i_serve->setPixmap(style()->standardIcon(QStyle::SP_MediaPlay).pixmap(32, 32));
    // The stop and play icons share one place; render_serving shows just one of them.
    m_i_stop = new QLabel(frame1);
    m_i_stop->setObjectName(QStringLiteral("i_stop"));
    m_i_stop->setGeometry(144, 40, 32, 32);
    m_i_stop->setPixmap(style()->standardIcon(QStyle::SP_MediaStop).pixmap(32, 32));

    const QString title_style = QStringLiteral("QLabel { color: #FF0000; background-color: #FFFFFF; font-weight: bold; }");
    QLabel *label2 = make_label(client, "Label2", QStringLiteral(u"等待服务："), 248, 8);
    label2->resize(73, 25);
    label2->setStyleSheet(title_style);
    label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_l_called = new QListWidget(client);
    m_l_called->setObjectName(QStringLiteral("l_called"));
    m_l_called->setGeometry(248, 24, 313, 207);
    m_l_called->setFont(ui::pixel_font(QStringLiteral("MS Sans Serif"), 18, true));
    // Every entry is one line of the same font: the view need not measure each one again
    // whenever an entry comes or goes, so a long list costs no more per call than a short one.
    m_l_called->setUniformItemSizes(true);
    m_l_called->setStyleSheet(QStringLiteral("QListWidget { color: #0000FF; }"));
    // The delegate draws each pending entry's waited minutes at the right end of its line.
    m_l_called->setItemDelegate(new WaitingDelegate(m_l_called));
    QLabel *label3 = make_label(client, "Label3", QStringLiteral(u"已完成的服务："), 248, 240);
    label3->resize(113, 25);
    label3->setStyleSheet(title_style);
    label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_List1 = new QListWidget(client);
    m_List1->setObjectName(QStringLiteral("List1"));
    m_List1->setGeometry(248, 256, 313, 100);
    m_List1->setStyleSheet(QStringLiteral("QListWidget { color: #00FF00; background-color: #808080; }"));
    m_List1->setUniformItemSizes(true);
    // Both lists pass the clicked row; show_call reads the call id from the entry's UserRole data.
    connect(m_l_called, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { show_call(m_l_called, m_l_called->row(item)); });
    connect(m_List1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { show_call(m_List1, m_List1->row(item)); });

    m_f_detail = new QGroupBox(QStringLiteral(u" 详细要求 "), client);
    m_f_detail->setObjectName(QStringLiteral("f_detail"));
    m_f_detail->setGeometry(16, 104, 209, 249);
    m_f_detail->setStyleSheet(QStringLiteral(
        "QGroupBox#f_detail { background-color: #808080; color: #FFFFFF; }"
        " QLabel { color: #FFFFFF; background: transparent; }"));
    auto *image1 = new QLabel(m_f_detail);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(8, 32, 104, 181);
    image1->setPixmap(detail_titles());
    // Label10 and Label11 receive the price and item text in show_call but start hidden.
    struct Place { QLabel **label; const char *name; int x, y; bool visible; } places[] = {
        {&m_Label4, "Label4", 80, 40, true},   {&m_Label5, "Label5", 80, 69, true},
        {&m_Label6, "Label6", 104, 96, true},  {&m_Label7, "Label7", 64, 126, true},
        {&m_Label8, "Label8", 96, 155, true},  {&m_Label9, "Label9", 64, 184, true},
        {&m_Label10, "Label10", 16, 208, false}, {&m_Label11, "Label11", 16, 232, false},
    };
    for (const Place &p : places) {
        *p.label = make_label(m_f_detail, p.name, QString(), p.x, p.y);
        (*p.label)->setFont(ui::pixel_font(QStringLiteral(u"宋体"), 12, true));
        (*p.label)->setVisible(p.visible);
    }
    // show_call switches this caption between serve_text and close_text.
    m_Command1 = new QPushButton(serve_text, m_f_detail);
    m_Command1->setObjectName(QStringLiteral("Command1"));
    m_Command1->setGeometry(120, 216, 81, 25);
    m_Command1->setStyleSheet(QStringLiteral("QPushButton { color: #000000; }"));
    connect(m_Command1, &QPushButton::clicked, this, &boxserver::answer_call);
    // The detail panel stays hidden until an entry is clicked.
    m_f_detail->hide();

    // The legend is m_lbox[0], so m_lbox[i] is the cell of room i for every room; cell() and
    // load_lBOX rely on this.
    auto *legend = new RoomCell(0, client);
    legend->setObjectName(QStringLiteral("lbox(0)"));
    legend->setGeometry(16, 376, 41, 17);
    legend->setText(QStringLiteral(u"空房"));
    m_lbox.append(legend);

    build_room_frames(client);
}

void boxserver::build_room_frames(QWidget *client)
{
    auto frame = [client](const char *name, const char16_t *caption, QRect geometry) {
        auto *box = new QGroupBox(QString::fromUtf16(caption), client);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(geometry);
        // Filled backgrounds let the floating panels cover the controls beneath them; each stays
        // hidden until its menu item or button shows it.
        box->setAutoFillBackground(true);
        box->hide();
        return box;
    };
    // All four buttons share m_c_kaifan and c_kaifan_clicked: 0 opens a room, 1 cancels opening, 2
    // cancels closing and 3 shows the bill of the room to close.
    auto button = [this](QWidget *parent, int index, const char16_t *caption, QRect geometry) {
        auto *b = new QPushButton(QString::fromUtf16(caption), parent);
        b->setObjectName(QStringLiteral("c_kaifan(%1)").arg(index));
        b->setGeometry(geometry);
        connect(b, &QPushButton::clicked, this, [this, index]() { c_kaifan_clicked(index); });
        m_c_kaifan[index] = b;
    };
    auto rooms_list = [](QWidget *parent, const char *name) {
        auto *list = new QComboBox(parent);
        list->setObjectName(QString::fromLatin1(name));
        list->setEditable(false);  // a choice from the list only
        list->setGeometry(16, 24, 81, list->sizeHint().height());
        return list;
    };

    m_f_kaifan = frame("f_kaifan", u"开房", {272, 64, 121, 129});
    m_c_fanhao = rooms_list(m_f_kaifan, "c_fanhao");
    button(m_f_kaifan, 0, u"开房", {16, 56, 81, 25});
    button(m_f_kaifan, 1, u"取消", {16, 88, 81, 25});

    m_f_xiaofan = frame("f_xiaofan", u"销房", {392, 64, 121, 129});
    m_c_xfhao = rooms_list(m_f_xiaofan, "c_xfhao");
    button(m_f_xiaofan, 3, u"销房", {16, 56, 81, 25});
    button(m_f_xiaofan, 2, u"取消", {16, 88, 81, 25});

    // Placed at the origin here; show_bill_panel moves it to the right edge on each show.
    m_f_BOXdetail = frame("f_BOXdetail", u"消费明细", {0, 0, 225, 489});
    m_l_BOXdetail = new QListWidget(m_f_BOXdetail);
    m_l_BOXdetail->setObjectName(QStringLiteral("l_BOXdetail"));
    m_l_BOXdetail->setGeometry(8, 16, 209, 420);
    m_C_print = new QPushButton(QStringLiteral(u"打印清单"), m_f_BOXdetail);
    m_C_print->setObjectName(QStringLiteral("C_print"));
    m_C_print->setGeometry(16, 448, 97, 25);
    connect(m_C_print, &QPushButton::clicked, this, &boxserver::print_bill);
    m_C_printEnd = new QPushButton(QStringLiteral(u"完毕"), m_f_BOXdetail);
    m_C_printEnd->setObjectName(QStringLiteral("C_printEnd"));
    m_C_printEnd->setGeometry(136, 448, 73, 25);
    connect(m_C_printEnd, &QPushButton::clicked, this, &boxserver::finish_bill);
}

void boxserver::build_status_bar()
{
    QStatusBar *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("SBar1"));
    bar->setSizeGripEnabled(false);
    setStatusBar(bar);
    // Panel 0 shows messages, 1 the date, 2 the time and 3 the NumLock state.
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("SBar1_panel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
    }
    // The message panel takes what the three fixed panels leave (about 501 pixels on an
    // 800-pixel screen), so all four stay on screen.
    m_panels[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_panels[0], 1);
    for (int i = 1; i < 4; ++i) {
        m_panels[i]->setFixedWidth(96);
        bar->addPermanentWidget(m_panels[i]);
    }
    m_panels[3]->setText(QStringLiteral("NUM"));
    m_panels[3]->setAlignment(Qt::AlignCenter);
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &boxserver::update_clock);
    // One tick a second; the call right after fills the panels before the first tick.
    m_clock->start(1000);
    update_clock();
}

void boxserver::update_clock()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_panels[1]->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
    m_panels[2]->setText(now.toString(QStringLiteral("HH:mm:ss")));
    m_panels[3]->setEnabled(platform::num_lock_state() != 0);  // greyed while NumLock is off
    // Waited minutes are refreshed on the same one-second tick as the clock.
    show_waiting();
}

void boxserver::show_waiting()
{
    // Returns early when no station exists yet.
    if (!m_station)
        return;
    // One reading of the clock for the whole pass, and plain numbers per call:
    // the list may hold thousands of calls while rooms keep calling.
    const qint64 at = m_station->now().toMSecsSinceEpoch();
    for (auto it = m_pending_items.cbegin(); it != m_pending_items.cend(); ++it) {
        QListWidgetItem *item = it.value();
        const QVariant arrived = item->data(arrived_role);
        // An entry whose call had no valid arrival time keeps the count it got when listed.
        if (!arrived.isValid())
            continue;
        // Arrival at 10:00:00.000 and now 10:02:59.999 give 179999 ms, which is 2 whole minutes; a
        // clock reading before the arrival clamps to 0 instead of a negative count.
        const int minutes = int(qMax<qint64>(0, at - arrived.toLongLong()) / 60000);
        // Comparing first skips the write for most entries, whose minute has not yet turned.
        if (item->data(waited_role).toInt() != minutes)
            item->setData(waited_role, minutes);
    }
}

void boxserver::render_late(const wire::Call &call)
{
    // Only a listed entry changes; a call still queued for the next frame is not in
    // m_pending_items yet.
    if (QListWidgetItem *item = m_pending_items.value(call.id)) {
        item->setForeground(QColor::fromRgba(late_colour));
        item->setData(waited_role, m_station->waited_minutes(call));
    }
}

void boxserver::start_up()
{
    const QRect display = ui::display_area();  // the whole display, or the demo's share of it
    // An empty area leaves the window's default geometry.
    if (!display.isEmpty())
        setGeometry(display);
    // Signals are connected before the first drawing, so changes made from here on reach the
    // window; the current status is shown once by hand.
    connect(m_station, &Station::status_changed, this, &boxserver::show_status);
    connect(m_station, &Station::serving_changed, this, &boxserver::render_serving);
    m_listing_timer = new QTimer(this);
    m_listing_timer->setSingleShot(true);
    // Single-shot: add_pending starts it only for the rest of a frame, and list_arrived empties
    // the whole queue.
    connect(m_listing_timer, &QTimer::timeout, this, &boxserver::list_arrived);
    connect(m_station, &Station::call_added, this, &boxserver::add_pending);
    connect(m_station, &Station::call_answered, this, &boxserver::call_answered);
    connect(m_station, &Station::call_late, this, &boxserver::render_late);
    connect(m_station, &Station::pending_cleared, this, &boxserver::clear_pending);
    connect(m_station, &Station::room_changed, this, &boxserver::render_room);
    show_status(m_station->status());

    // Draws the current serving state once, since the signal connected above covers only what the
    // station emits later.
    render_serving(m_station->serving());
    load_lBOX();
}

// A reload reuses existing cells and only creates those still missing, with the legend's font and
// size.
void boxserver::load_lBOX()
{
    RoomCell *legend = m_lbox[0];
    const int top = legend->y();
    legend->setText(QStringLiteral(u"空房"));

    // Rooms are loaded before their count is read.
    m_station->load_rooms();
    const int n = m_station->room_count();
    for (int i = 1; i <= n; ++i) {
        RoomCell *c = cell(i);
        if (!c) {
            c = new RoomCell(i, legend->parentWidget());
            c->setObjectName(QStringLiteral("lbox(%1)").arg(i));
            c->setFont(legend->font());
            c->resize(legend->size());
            connect(c, &RoomCell::double_clicked, this, &boxserver::room_double_clicked);
            m_lbox.append(c);
        }
        // Only the row is set here; the layout loop below places each cell for good.
        c->move(c->x(), top);
        c->setText(QString::number(i));
        render_room(i, m_station->room_open(i));
    }

    QString error;
    // A read error is shown in the status line, but any aliases returned are still applied; alias
    // k goes to room k, and aliases beyond the existing cells are dropped.
    const QStringList aliases = room_aliases(&error);
    if (!error.isEmpty())
        show_status(QStringLiteral("value1.mdb: ") + error);
    for (int k = 1; k <= aliases.size(); ++k) {
        if (RoomCell *c = cell(k))
            c->setToolTip(aliases[k - 1]);
    }

    // Ten rooms a row beside the legend column; rows below the first leave column 0 empty.
    const int left = legend->x(), w = legend->width(), h = legend->height();
    for (int i = 0; i <= n; ++i) {
        RoomCell *c = cell(i);
        if (!c)
            continue;
        // With 41-by-17 cells: room 1 is row 0, column 1; room 10 is row 0, column 10; room 11
        // goes to row 1, column 1, at left + 41 and top + 17.
        const int row = i == 0 ? 0 : (i - 1) / 10;
        const int col = i - 10 * row;
        c->move(left + w * col, top + h * row);
        c->show();
    }
}

void boxserver::start_Serve()
{
    m_station->start_serving();
}

void boxserver::stop_Serve()
{
    m_station->stop_serving();
}

void boxserver::render_serving(bool serving)
{
    // The switch shows what the station does (a station that cannot listen is stopped),
    // without asking the staff as their own choice of it does.
    {
        // The blocker keeps the button's toggled signal from reaching work_selected. The other
        // button, switched off by exclusivity, still emits toggled(false), which the lambda
        // ignores.
        const QSignalBlocker block(m_work[serving ? 1 : 0]);
        m_work[serving ? 1 : 0]->setChecked(true);
    }
    // Exit and the settings and service menus are allowed only while stopped; the KTV menu only
    // while serving.
    m_exit_allowed = !serving;
    m_asdf1->menuAction()->setEnabled(!serving);
    m_asdf3->menuAction()->setEnabled(!serving);
    m_kkk0->menuAction()->setEnabled(serving);
    m_i_stop->setVisible(!serving);
    m_i_serve->setVisible(serving);
}

void boxserver::render_room(int room, bool open)
{
    // The legend is never coloured.
    if (RoomCell *c = room >= 1 ? cell(room) : nullptr)
        c->set_colour(open ? RoomCell::red : RoomCell::white);
}

// Calls are grouped per screen frame. The first call after a quiet frame is listed at once; if the
// last listing was 5 ms ago, the timer lists the queue 11 ms later. While the timer runs, calls
// only join the queue.
void boxserver::add_pending(const wire::Call &call)
{
    m_arrived.append(call);
    if (m_listing_timer->isActive())
        return;
    // Before the first listing the clock is invalid, which counts as a full frame gone.
    const qint64 since = m_last_listing.isValid() ? m_last_listing.elapsed() : listing_frame_ms;
    if (since >= listing_frame_ms)
        list_arrived();
    else
        m_listing_timer->start(int(listing_frame_ms - since));
}

void boxserver::list_arrived()
{
    m_listing_timer->stop();
    m_last_listing.start();
    QList<wire::Call> arrived;
    arrived.reserve(m_arrived.size());
    arrived.swap(m_arrived);  // the queue keeps room for the next frame's calls
    for (const wire::Call &call : arrived) {
        auto *item = new QListWidgetItem(call.entry);
        // The call id in UserRole is how show_call and answer_call find the call again.
        item->setData(Qt::UserRole, QVariant::fromValue(call.id));
        item->setData(waited_role, m_station->waited_minutes(call));
        if (call.arrived.isValid())
            item->setData(arrived_role, call.arrived.toMSecsSinceEpoch());
        if (call.late)
            item->setForeground(QColor::fromRgba(late_colour));
        m_l_called->addItem(item);
        m_pending_items.insert(call.id, item);
    }
}

// The answered call is added to the completed list either way.
void boxserver::call_answered(const wire::Call &call)
{
    auto *done = new QListWidgetItem(call.entry);
    done->setData(Qt::UserRole, QVariant::fromValue(call.id));
    m_List1->addItem(done);
    // A call answered before its frame came up is dropped from the queue and never listed.
    if (QListWidgetItem *item = m_pending_items.take(call.id))
        delete m_l_called->takeItem(m_l_called->row(item));
    else
        m_arrived.removeIf([&](const wire::Call &c) { return c.id == call.id; });
    // If the detail panel shows this call, the panel closes.
    if (m_shown_id == call.id) {
        m_shown_pending = false;
        m_l_called->setCurrentRow(-1);  // no other entry becomes selected by the removal
        m_f_detail->hide();
    }
}

// The completed list is kept. With m_shown_pending false, a detail panel still on show only closes
// at its button.
void boxserver::clear_pending()
{
    m_shown_pending = false;
    m_pending_items.clear();
    m_arrived.clear();
    m_listing_timer->stop();
    m_l_called->clear();
}

int boxserver::screen_width() const
{
    const QRect display = ui::display_area();
    // Without a display area, the window's own width stands in.
    return display.isEmpty() ? width() : display.width();
}

void boxserver::show_opening_frame()
{
    m_f_BOXdetail->hide();
    m_c_fanhao->clear();
    for (int room : m_station->closed_rooms())
        m_c_fanhao->addItem(QString::number(room), room);
    // The first closed room is preselected; with none, the index is -1, and the open button
    // reports that no room is free.
    m_c_fanhao->setCurrentIndex(m_c_fanhao->count() > 0 ? 0 : -1);
    // On an 800-pixel display the 121-pixel frame lands at x = 800 - 121 - 33 = 646.
    m_f_kaifan->move(screen_width() - m_f_kaifan->width() - 33, 33);
    m_f_kaifan->show();
    m_f_kaifan->raise();
    show_status(m_c_fanhao->count() > 0 ? QStringLiteral(u"选择一个房号") : QStringLiteral(u"没有空房可开。"));
}

void boxserver::show_closing_frame()
{
    m_f_BOXdetail->hide();
    m_c_xfhao->clear();
    for (int room : m_station->open_rooms())
        m_c_xfhao->addItem(QString::number(room), room);
    m_c_xfhao->setCurrentIndex(-1);  // nothing is preselected
    // Both frames are 121 wide, so the closing frame lines up under the opening frame at y = 33 +
    // 129 + 13 = 175.
    m_f_xiaofan->move(screen_width() - m_f_kaifan->width() - 33, 33 + m_f_kaifan->height() + 13);
    m_f_xiaofan->show();
    m_f_xiaofan->raise();
}

// Only a failed change opens a dialog; the other refusals go to the status line, and success shows
// nothing.
void boxserver::show_room_change_failure(int room, billing::RoomChange result, const QString &error, bool opening)
{
    const QString r = QString::number(room);
    switch (result) {
    case billing::RoomChange::Done:
        return;
    case billing::RoomChange::NoSuchRoom:
        show_status(QStringLiteral(u"包房") + r + QStringLiteral(u"不存在。"));
        return;
    case billing::RoomChange::AlreadyOpen:
        show_status(QStringLiteral(u"包房") + r + QStringLiteral(u"已经开房。"));
        return;
    case billing::RoomChange::AlreadyClosed:
        show_status(QStringLiteral(u"包房") + r + QStringLiteral(u"已经销房。"));
        return;
    case billing::RoomChange::Failed:
        show_critical(this, QStringLiteral(u"包房") + r + (opening ? QStringLiteral(u"未能开房：") : QStringLiteral(u"未能销房："))
                                + error);
        return;
    }
}

void boxserver::c_kaifan_clicked(int index)
{
    switch (index) {
    case 0: {
        if (m_c_fanhao->currentIndex() < 0) {
            show_status(QStringLiteral(u"没有空房可开。"));
            return;
        }
        const int room = m_c_fanhao->currentData().toInt();
        QString error;
        const billing::RoomChange result = ui::while_waiting([&] { return m_station->open_room(room, &error); });
        // On any refusal the frame stays open, so another room can be chosen.
        if (result != billing::RoomChange::Done) {
            show_room_change_failure(room, result, error, true);
            return;
        }
        m_f_kaifan->hide();
        show_status(QString());
        return;
    }
    case 1:
        m_f_kaifan->hide();
        show_status(QString());
        return;
    case 2:
        m_f_xiaofan->hide();
        show_status(QString());
        return;
    case 3: {
        if (m_c_xfhao->currentIndex() < 0) {
            show_status(QStringLiteral(u"请先选择要销房的房号。"));
            return;
        }
        // Nothing closes yet: the bill is shown first, and finish_bill asks before closing the
        // room.
        show_bill_panel(m_c_xfhao->currentData().toInt(), false);
        show_status(QString());
        return;
    }
    default:
        return;
    }
}

// board_form is true from a double-clicked cell and false from the closing frame; it only shapes
// the caption.
void boxserver::show_bill_panel(int room, bool board_form)
{
    m_f_kaifan->hide();
    m_f_xiaofan->hide();
    m_bill_room = room;
    m_bill_caption = billing::bill_caption(room, board_form);
    m_f_BOXdetail->setTitle(m_bill_caption);
    // The panel is kept 7 pixels from the right edge and 13 from the top.
    m_f_BOXdetail->move(screen_width() - m_f_BOXdetail->width() - 7, 13);
    Fill_l_BOXdetail(room);
    m_f_BOXdetail->show();
    m_f_BOXdetail->raise();
}

void boxserver::Fill_l_BOXdetail(int room)
{
    // show_bill_panel has already set room and caption, so its caption stands; a fresh default
    // caption is made only for another room or an empty caption.
    if (room != m_bill_room || m_bill_caption.isEmpty()) {
        m_bill_room = room;
        m_bill_caption = billing::bill_caption(room);
    }
    m_l_BOXdetail->clear();
    billing::Bill bill;
    QString error, note;
    const bool read = ui::while_waiting([&] { return m_station->bill(room, &bill, &error, &note); });
    if (read) {
        // The lines are kept so print_bill prints exactly what the panel shows.
        m_bill_lines = billing::bill_lines(m_bill_caption, bill);
        if (!note.isEmpty())
            show_status(QStringLiteral(u"包房时长未计费：") + note);
    } else {
        // On a failed read the panel shows just the caption and an empty line.
        m_bill_lines = QStringList{m_bill_caption, QString()};
        show_status(QStringLiteral(u"消费明细无法读取：") + error);
    }
    m_l_BOXdetail->addItems(m_bill_lines);
}

void boxserver::print_bill()
{
    QString error;
    const bool printed = ui::while_waiting([&] { return print_lines(m_bill_lines, &error); });
    // A failed print opens a dialog with the error text.
    if (!printed)
        show_critical(this, error);
}

void boxserver::finish_bill()
{
    const int room = m_bill_room;
    // A closed room or room 0 only hides the panel. If the question is declined, the room stays
    // open and the panel still hides.
    if (room > 0 && m_station->room_open(room)) {
        // The question quotes the first five characters of the bill caption.
        const QString question = QStringLiteral(u"确认[ ") + m_bill_caption.left(5) + QStringLiteral(u" ]销房？");
        if (ask_yes_no(this, question)) {
            QString error;
            const billing::RoomChange result = ui::while_waiting([&] { return m_station->close_room(room, &error); });
            // Only Failed keeps the panel. Other refusals, such as a room already closed, hide it
            // with no message.
            if (result == billing::RoomChange::Failed) {
                show_room_change_failure(room, result, error, false);
                return;  // the panel stays, so the room can be closed once the file is back
            }
        }
    }
    m_f_BOXdetail->hide();
}

RoomCell *boxserver::cell(int i) const
{
    // Index 0 is the legend; out of range gives null.
    return i >= 0 && i < m_lbox.size() ? m_lbox[i] : nullptr;
}

QString boxserver::status_text() const
{
    return m_panels[0]->text();
}

void boxserver::show_status(const QString &text)
{
    m_panels[0]->setText(text);
}

void boxserver::work_selected(int index)
{
    // Starting is not asked about; refusals show up through serving_changed.
    if (index == 1) {
        start_Serve();  // the station's serving_changed sets the switch, also when it cannot listen
        return;
    }
    // If the station is already stopped, choosing stop only allows exit.
    if (!m_station->serving()) {
        m_exit_allowed = true;
        return;
    }
    if (ask_yes_no(this, QStringLiteral(u"确认客人都不需要服务了？"))) {
        stop_Serve();
        m_exit_allowed = true;
    } else {
        // Declining puts the switch back on serving without passing through this method again.
        render_serving(true);
    }
}

void boxserver::room_double_clicked(int room)
{
    // Double-clicking a closed room does nothing.
    if (!m_station->room_open(room))
        return;
    show_bill_panel(room, true);
}

void boxserver::show_call(QListWidget *list, int row)
{
    QListWidgetItem *item = list->item(row);
    if (!item)
        return;
    const quint64 id = item->data(Qt::UserRole).value<quint64>();
    // If no call is found for the id, the panel stays as it was.
    const wire::Call *call = ui::while_waiting([&] { return m_station->look_up(id); });
    if (!call)
        return;
    m_current_call = call->entry;
    m_Label4->setText(call->fields.room);
    m_Label5->setText(call->room_alias);
    m_Label6->setText(call->fields.category);
    m_Label7->setText(call->name);
    m_Label8->setText(call->fields.quantity);
    m_Label9->setText(call->fields.slot);
    m_Label10->setText(call->price.to_short_text());
    m_Label11->setText(call->fields.item);
    // The labels were created without a size, so each is sized to its new text.
    for (QLabel *label : {m_Label4, m_Label5, m_Label6, m_Label7, m_Label8, m_Label9, m_Label10, m_Label11})
        label->adjustSize();
    m_shown_id = id;
    // An entry from the completed list, or one the station no longer holds as pending, gets the
    // close button.
    m_shown_pending = list == m_l_called && m_station->is_pending(id);
    m_Command1->setText(m_shown_pending ? serve_text : close_text);
    m_f_detail->show();
    m_f_detail->raise();
}

void boxserver::answer_call()
{
    // For a call that is not pending, the button only closes the panel.
    if (!m_shown_pending) {
        m_f_detail->hide();
        return;
    }
    const QList<QListWidgetItem *> selected = m_l_called->selectedItems();
    // With nothing selected in the pending list, the click does nothing.
    if (selected.isEmpty())
        return;
    QListWidgetItem *item = selected.first();
    if (item->data(Qt::UserRole).value<quint64>() != m_shown_id) {
        // The selection moved away from the entry on show (arrow keys): show the
        // selected entry first, so the journal and the answer speak of the same call.
        show_call(m_l_called, m_l_called->row(item));
        return;
    }
    // The wait cursor lasts until this method returns.
    const ui::CursorOverride wait;
    m_station->answer(m_shown_id);  // the station's signals update the lists and the status line
}

void boxserver::closeEvent(QCloseEvent *event)
{
    // While serving, closing is refused; stopping through the work switch allows it again.
    if (!m_exit_allowed) {
        event->ignore();
        return;
    }
    // Serving stops, and the room server releases everything, before the window is allowed to
    // close.
    stop_Serve();
    m_station->room_server()->release_all();
    event->accept();
}

}  // namespace ktv::barstation
