#include "main_window/boxserver.h"

#include "editors/editors.h"
#include "main_window/roomcell.h"
#include "national/national.h"
#include "national/stationdata.h"
#include "wire/message.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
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
#include <QTimer>

namespace ktv::barstation {
namespace {

/** Point sizes of the screens are pixel sizes at 96 dpi. */
int px(double points) { return int(points * 96.0 / 72.0 + 0.5); }

QFont font_of(const QString &family, double points, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(px(points));
    f.setBold(bold);
    return f;
}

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
    QPixmap pixmap(104, 181);
    pixmap.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    painter.setFont(font_of(QStringLiteral(u"宋体"), 10.5, true));
    const char16_t *titles[] = {u"包房号：", u"包房名称：", u"服务类型：", u"物品名：", u"服务要求：", u"其它："};
    const int tops[] = {8, 37, 64, 94, 123, 152};
    for (int i = 0; i < 6; ++i)
        painter.drawText(QRect(0, tops[i], 104, 20), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf16(titles[i]));
    return pixmap;
}

/**
 * The NumLock state from the keyboard LEDs the kernel shows in /sys/class/leds;
 * -1 when no keyboard shows one (a remote display, a container).
 */
int num_lock_state()
{
    const QDir leds(QStringLiteral("/sys/class/leds"));
    const QStringList names = leds.entryList({QStringLiteral("*::numlock")}, QDir::Dirs | QDir::System);
    if (names.isEmpty())
        return -1;
    for (const QString &name : names) {
        QFile f(leds.filePath(name) + QStringLiteral("/brightness"));
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() != "0")
            return 1;
    }
    return 0;
}

const QString serve_text = QStringLiteral(u"响应");
const QString close_text = QStringLiteral(u"关闭");

}  // namespace

boxserver::boxserver(const StationOptions &options, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("boxserver"));
    setWindowTitle(QStringLiteral(u"澜屿KTV包房服务器"));
    setFont(font_of(QStringLiteral("MS Sans Serif"), 9.75));
    build_menus();
    build_controls();
    build_status_bar();
    start_up(options);
    connect_editor_menus(this, {[this]() { return serving(); }, [this](int room) { return room_open(room); },
                                [this](int room, const QString &alias) {
                                    if (RoomCell *c = room >= 1 ? cell(room) : nullptr)
                                        c->setToolTip(alias);
                                }});
}

boxserver::~boxserver() = default;

void boxserver::build_menus()
{
    QMenuBar *bar = menuBar();
    auto menu = [bar](const char *name, const char16_t *caption) {
        QMenu *m = bar->addMenu(QString::fromUtf16(caption));
        m->setObjectName(QString::fromLatin1(name));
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

    m_asdf1 = menu("asdf1", u"设置    ");
    item(m_asdf1, "asdf20", u"KTV包房总数");
    item(m_asdf1, "asdf2", u"各包房参数");
    separator(m_asdf1, "asdf30");
    item(m_asdf1, "asdf31", u"通知信息编辑");
    separator(m_asdf1, "asdf32");
    item(m_asdf1, "asdf33", u"有服务时音响");
    separator(m_asdf1, "asdf34");
    QAction *quit = item(m_asdf1, "asdf39", u"退出");
    connect(quit, &QAction::triggered, this, &QWidget::close);

    m_asdf3 = menu("asdf3", u"服务    ");
    item(m_asdf3, "asdf4", u"可供各种酒");
    item(m_asdf3, "asdf5", u"可供小碟");
    item(m_asdf3, "asdf51", u"可供咖啡");
    item(m_asdf3, "asfd52", u"可供饮料");
    item(m_asdf3, "asdf6", u"其他");
    separator(m_asdf3, "asdf7");
    item(m_asdf3, "asdf8", u"服务员");
    separator(m_asdf3, "asdf80");
    item(m_asdf3, "asdf81", u"通知包厢更新");

    QMenu *notice = menu("asdf9", u"通知    ");
    item(notice, "asdf10", u"火警");
    separator(notice, "asdf11");
    item(notice, "asdf12", u"信息");

    m_kkk0 = menu("kkk0", u"KTV   ");
    item(m_kkk0, "kkk1", u"开房");
    item(m_kkk0, "kkk2", u"销房");

    QMenu *about = menu("abbbb", u"关于");
    item(about, "abbb1", u"澜屿吧台服务系统");
    separator(about, "abbb2");
    item(about, "abbb3", u"帮助");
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
    for (int i = 0; i < 2; ++i) {
        auto *op = new QRadioButton(QString::fromUtf16(work_captions[i]), frame1);
        op->setObjectName(QStringLiteral("OP_work(%1)").arg(i));
        op->setGeometry(8, i == 0 ? 24 : 56, 89, 33);
        op->setStyleSheet(QStringLiteral("QRadioButton { background-color: %1; }").arg(QLatin1String(work_colours[i])));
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
    m_l_called->setFont(font_of(QStringLiteral("MS Sans Serif"), 18, true));
    m_l_called->setStyleSheet(QStringLiteral("QListWidget { color: #0000FF; }"));
    QLabel *label3 = make_label(client, "Label3", QStringLiteral(u"已完成的服务："), 248, 240);
    label3->resize(113, 25);
    label3->setStyleSheet(title_style);
    label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_List1 = new QListWidget(client);
    m_List1->setObjectName(QStringLiteral("List1"));
    m_List1->setGeometry(248, 256, 313, 100);
    m_List1->setStyleSheet(QStringLiteral("QListWidget { color: #00FF00; background-color: #808080; }"));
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
    struct Place { QLabel **label; const char *name; int x, y; bool visible; } places[] = {
        {&m_Label4, "Label4", 80, 40, true},   {&m_Label5, "Label5", 80, 69, true},
        {&m_Label6, "Label6", 104, 96, true},  {&m_Label7, "Label7", 64, 126, true},
        {&m_Label8, "Label8", 96, 155, true},  {&m_Label9, "Label9", 64, 184, true},
        {&m_Label10, "Label10", 16, 208, false}, {&m_Label11, "Label11", 16, 232, false},
    };
    for (const Place &p : places) {
        *p.label = make_label(m_f_detail, p.name, QString(), p.x, p.y);
        (*p.label)->setFont(font_of(QStringLiteral(u"宋体"), 12, true));
        (*p.label)->setVisible(p.visible);
    }
    m_Command1 = new QPushButton(serve_text, m_f_detail);
    m_Command1->setObjectName(QStringLiteral("Command1"));
    m_Command1->setGeometry(120, 216, 81, 25);
    m_Command1->setStyleSheet(QStringLiteral("QPushButton { color: #000000; }"));
    connect(m_Command1, &QPushButton::clicked, this, &boxserver::answer_call);
    m_f_detail->hide();

    auto *legend = new RoomCell(0, client);
    legend->setObjectName(QStringLiteral("lbox(0)"));
    legend->setGeometry(16, 376, 41, 17);
    legend->setText(QStringLiteral(u"空房"));
    m_lbox.append(legend);

    m_f_kaifan = new QGroupBox(QStringLiteral(u"开房"), client);
    m_f_kaifan->setObjectName(QStringLiteral("f_kaifan"));
    m_f_kaifan->setGeometry(272, 64, 121, 129);
    m_f_kaifan->hide();
    m_f_xiaofan = new QGroupBox(QStringLiteral(u"销房"), client);
    m_f_xiaofan->setObjectName(QStringLiteral("f_xiaofan"));
    m_f_xiaofan->setGeometry(392, 64, 121, 129);
    m_f_xiaofan->hide();
    m_f_BOXdetail = new QGroupBox(QStringLiteral(u"消费明细"), client);
    m_f_BOXdetail->setObjectName(QStringLiteral("f_BOXdetail"));
    m_f_BOXdetail->resize(225, 489);
    m_l_BOXdetail = new QListWidget(m_f_BOXdetail);
    m_l_BOXdetail->setObjectName(QStringLiteral("l_BOXdetail"));
    m_l_BOXdetail->setGeometry(8, 16, 209, 420);
    m_f_BOXdetail->hide();
}

void boxserver::build_status_bar()
{
    QStatusBar *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("SBar1"));
    bar->setSizeGripEnabled(false);
    setStatusBar(bar);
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
    m_clock->start(1000);
    update_clock();
}

void boxserver::update_clock()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_panels[1]->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
    m_panels[2]->setText(now.toString(QStringLiteral("HH:mm:ss")));
    m_panels[3]->setEnabled(num_lock_state() != 0);  // greyed while NumLock is off
}

void boxserver::start_up(const StationOptions &options)
{
    if (QScreen *s = screen()) {
        const QRect g = s->geometry();
        setGeometry(g);
    }
    publish_program_share();  // a failure changes nothing for the station

    m_slot_count = room_count_setting();
    m_server = new wire::RoomServer(this, m_slot_count, this);
    if (!m_server->listen(options.address, options.port))
        show_status(QStringLiteral(u"端口") + QString::number(options.port) + QStringLiteral(u"无法监听：")
                    + m_server->error_string());

    stop_Serve();
    start_Serve();
    m_work[1]->setChecked(true);
    m_exit_allowed = false;
    check_databases();
    load_lBOX();
    m_addresses.load();
}

void boxserver::load_lBOX()
{
    RoomCell *legend = m_lbox[0];
    const int top = legend->y();
    legend->setText(QStringLiteral(u"空房"));

    const int n = room_count_setting();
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
        c->move(c->x(), top);
        c->setText(QString::number(i));
        const bool open = !read_boxall_ini(QStringLiteral("START"), QString::number(i), QString()).isEmpty();
        c->set_colour(open ? RoomCell::red : RoomCell::white);
    }

    QString error;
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
        const int row = i == 0 ? 0 : (i - 1) / 10;
        const int col = i - 10 * row;
        c->move(left + w * col, top + h * row);
        c->show();
    }
}

void boxserver::start_Serve()
{
    m_asdf1->menuAction()->setEnabled(false);
    m_asdf3->menuAction()->setEnabled(false);
    m_kkk0->menuAction()->setEnabled(true);
    m_i_stop->hide();
    m_i_serve->show();
}

void boxserver::stop_Serve()
{
    m_asdf1->menuAction()->setEnabled(true);
    m_asdf3->menuAction()->setEnabled(true);
    m_i_stop->show();
    m_i_serve->hide();
    m_server->stop_all();
    m_kkk0->menuAction()->setEnabled(false);
    m_shown_pending = nullptr;
    m_l_called->clear();
}

void boxserver::Fill_l_BOXdetail(int room)
{
    Q_UNUSED(room);
    m_l_BOXdetail->clear();
}

RoomCell *boxserver::cell(int i) const
{
    return i >= 0 && i < m_lbox.size() ? m_lbox[i] : nullptr;
}

QString boxserver::status_text() const
{
    return m_panels[0]->text();
}

void boxserver::work_selected(int index)
{
    if (index == 1) {
        start_Serve();
        m_exit_allowed = false;
        m_server->resume();
        return;
    }
    if (ask_yes_no(this, QStringLiteral(u"确认客人都不需要服务了？"))) {
        stop_Serve();
        m_exit_allowed = true;
    } else {
        m_work[1]->setChecked(true);
    }
}

void boxserver::room_double_clicked(int room)
{
    RoomCell *c = cell(room);
    if (!c || c->colour() != RoomCell::red)
        return;
    m_f_kaifan->hide();
    m_f_xiaofan->hide();
    m_f_BOXdetail->setTitle(QStringLiteral(u"包房 ") + QString::number(room) + QStringLiteral(u"  消费明细"));
    const int screen_width = screen() ? screen()->geometry().width() : width();
    m_f_BOXdetail->move(screen_width - m_f_BOXdetail->width() - 7, 13);
    Fill_l_BOXdetail(room);
    m_f_BOXdetail->show();
    m_f_BOXdetail->raise();
}

void boxserver::show_call(QListWidget *list, int row)
{
    QListWidgetItem *item = list->item(row);
    if (!item)
        return;
    m_current_call = item->text();
    const wire::CallEntry e = wire::decode_entry(m_current_call);
    m_Label9->setText(e.slot);
    m_Label4->setText(e.room);

    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CallDetails details = call_details(int(wire::numeric_value(e.room)), wire::catalogue_table(e.category),
                                             wire::numeric_value(e.item), &error);
    QApplication::restoreOverrideCursor();
    // A room missing from the rooms table shows no name rather than the last room's.
    m_Label5->setText(details.room_found ? details.alias : QString());
    m_Label6->setText(e.category);
    m_Label11->setText(e.item);
    const CatalogueItem &found = details.item;
    m_Label7->setText(found.found ? found.name : QStringLiteral(" "));
    m_Label10->setText(found.found ? found.price.to_short_text() : QStringLiteral("0"));
    // The unit price the answer records; a negative price records nothing.
    m_shown_price = found.found && found.price > Money() ? found.price : Money();
    if (!error.isEmpty())
        show_status(QStringLiteral("value1.mdb: ") + error);

    m_Label8->setText(e.quantity);
    for (QLabel *label : {m_Label4, m_Label5, m_Label6, m_Label7, m_Label8, m_Label9, m_Label10, m_Label11})
        label->adjustSize();
    m_shown_pending = list == m_l_called ? item : nullptr;
    m_Command1->setText(list == m_l_called ? serve_text : close_text);
    m_f_detail->show();
    m_f_detail->raise();
}

void boxserver::answer_call()
{
    if (m_Command1->text() == close_text) {
        m_f_detail->hide();
        return;
    }
    const QList<QListWidgetItem *> selected = m_l_called->selectedItems();
    if (selected.isEmpty() || selected.first()->text().isEmpty())
        return;
    QListWidgetItem *item = selected.first();
    if (item != m_shown_pending || item->text() != m_current_call) {
        // The selection moved away from the entry on show (arrow keys): show the
        // selected entry first, so the journal and the answer speak of the same call.
        show_call(m_l_called, m_l_called->row(item));
        return;
    }
    m_current_call = item->text();

    // An answer counts once the calling room can hear it and the journal holds it: a room
    // that is gone leaves the call pending, and so does a journal that cannot be written
    // (nothing is sent then, so the call can be answered again once the file is back).
    const int slot = int(wire::numeric_value(m_Label9->text()));
    const int room = int(wire::numeric_value(m_Label4->text()));
    const QString unreachable = QStringLiteral(u"没有包厢呼叫、包厢端故障或退出。");
    if (!m_server->can_answer(slot, room)) {
        show_status(unreachable);
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    JournalRow row;
    const QDateTime now = QDateTime::currentDateTime();
    row.box_num = wire::numeric_value(m_Label4->text());
    row.date = now.date();
    row.time = now.time();
    row.calltype = m_Label6->text();
    row.callvalue = wire::numeric_value(m_Label11->text());
    row.callvaluename = m_Label7->text();
    row.callnum = wire::numeric_value(m_Label8->text());
    row.thisvalue = m_shown_price * wire::numeric_value(m_Label8->text());
    QString error;
    const bool recorded = append_journal(row, &error);
    QApplication::restoreOverrideCursor();
    if (!recorded) {
        show_status(QStringLiteral(u"消费记录未能写入detail.mdb：") + error);
        return;
    }

    if (!m_server->answer(slot, room))
        show_status(unreachable);  // the room went in the moment between; the call is recorded
    m_List1->addItem(m_current_call);
    delete m_l_called->takeItem(m_l_called->row(item));
    m_shown_pending = nullptr;
    m_l_called->setCurrentRow(-1);  // no other entry becomes selected by the removal
    m_f_detail->hide();
}

bool boxserver::serving() const
{
    return !m_work[0]->isChecked();
}

int boxserver::room_count() const
{
    return room_count_setting();
}

bool boxserver::room_open(int room) const
{
    const RoomCell *c = room >= 1 ? cell(room) : nullptr;
    return c && c->colour() == RoomCell::red;
}

std::optional<QString> boxserver::room_address(int room)
{
    return m_addresses.address(room);
}

QString boxserver::alert_sound(wire::Command command) const
{
    return alert_sound_path(QString::fromLatin1(wire::sound_key(command)));
}

void boxserver::call_arrived(const QString &entry)
{
    m_l_called->addItem(entry);
}

void boxserver::show_status(const QString &text)
{
    m_panels[0]->setText(text);
}

void boxserver::closeEvent(QCloseEvent *event)
{
    if (!m_exit_allowed) {
        event->ignore();
        return;
    }
    stop_Serve();
    m_server->release_all();
    event->accept();
}

}  // namespace ktv::barstation
