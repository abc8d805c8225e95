#include "settings/ini_set.h"

#include "tool/pictures.h"
#include "tool/setupprompts.h"

#include "platform/hostnamechange.h"
#include "platform/paths.h"
#include "profile/profile.h"
#include "profile/settings.h"
#include "text/gbk.h"
#include "ui/fonts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace ktv::roomprep {

namespace {

constexpr int logo_step = 50;

/**
 * Shows a stored value in full even when it is longer than the field lets the
 * user type: the limit holds typing only, so saving never cuts a value that
 * was not touched.
 */
void show_value(QLineEdit *edit, int limit, const QString &text)
{
    edit->setMaxLength(qMax(limit, int(text.size())));
    edit->setText(text);
}

QLabel *make_label(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLineEdit *make_edit(QWidget *parent, const char *name, int max_chars, const QRect &geometry)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(max_chars);
    edit->setGeometry(geometry);
    return edit;
}

QRadioButton *make_option(QWidget *parent, const QString &name, const QString &text, int x, int y)
{
    auto *option = new QRadioButton(text, parent);
    option->setObjectName(name);
    option->move(x, y);
    option->adjustSize();
    return option;
}

QFrame *make_line(QWidget *parent, int y)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, y - 1, 434, 3);
    return line;
}

}  // namespace

ini_set::ini_set(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ini_set"));
    setWindowTitle(QStringLiteral("本机设定"));
    setFixedSize(434, 423);
    build_ui();
    load_settings();
}

ini_set::~ini_set() = default;

QString ini_set::settings_path() const
{
    return platform::program_path(u"\\sys\\roomdesk.ini");
}

void ini_set::build_ui()
{
    // Room name, with its hint while the name field has the focus.
    make_label(this, QStringLiteral("本包厢名"), 8, 16);
    m_box_n = make_edit(this, "t_box_n", 10, QRect(72, 8, 105, 25));
    m_set_name = new QPushButton(QStringLiteral("设包厢名"), this);
    m_set_name->setObjectName(QStringLiteral("c_box_name"));
    m_set_name->setGeometry(184, 8, 65, 25);
    m_hint = new QLabel(QStringLiteral("包厢名改变后要重起动这台电脑才能生效！"), this);
    m_hint->setObjectName(QStringLiteral("l_hint"));
    m_hint->setGeometry(0, 0, 73, 73);
    m_hint->setWordWrap(true);
    m_hint->setAutoFillBackground(true);
    m_hint->setStyleSheet(QStringLiteral("background-color: #FFFF80;"));
    m_hint->hide();
    m_box_n->installEventFilter(this);

    // The bar station, by name or by address.
    make_label(this, QStringLiteral("呼叫服务器名"), 16, 80);
    auto *iporname = new QButtonGroup(this);
    m_iporname[0] = make_option(this, QStringLiteral("iporname_0"), QString(), 104, 56);
    m_iporname[1] = make_option(this, QStringLiteral("iporname_1"), QString(), 104, 88);
    iporname->addButton(m_iporname[0], 0);
    iporname->addButton(m_iporname[1], 1);
    m_call_s_n = make_edit(this, "call_s_n", 10, QRect(128, 48, 105, 25));
    m_ipvalue = make_edit(this, "ipvalue", 15, QRect(128, 88, 121, 18));
    m_ping = new QPushButton(QStringLiteral("测试网络"), this);
    m_ping->setObjectName(QStringLiteral("ping1"));
    m_ping->setGeometry(264, 88, 89, 25);
    connect(iporname, &QButtonGroup::idClicked, this, &ini_set::choose_iporname);

    // Interface form.
    auto *face = new QGroupBox(QStringLiteral("界面形式"), this);
    face->setGeometry(264, 0, 161, 81);
    auto *facesele = new QButtonGroup(this);
    m_facesele[1] = make_option(face, QStringLiteral("facesele_1"), QStringLiteral("双界面"), 16, 24);
    m_facesele[0] = make_option(face, QStringLiteral("facesele_0"), QStringLiteral("单界面"), 88, 24);
    facesele->addButton(m_facesele[0], 0);
    facesele->addButton(m_facesele[1], 1);
    m_exchangeit = new QCheckBox(QStringLiteral("交换点歌界面"), face);
    m_exchangeit->setObjectName(QStringLiteral("exchangeit"));
    m_exchangeit->move(16, 48);
    m_exchangeit->adjustSize();
    // Option 0 is the single interface, which the settings file stores as SIN "1".
    connect(facesele, &QButtonGroup::idClicked, this, [this](int id) { interface_clicked(id == 0 ? 1 : 0); });

    // Playback screen resolution and border adjustment.
    auto *screen = new QGroupBox(QStringLiteral("播歌屏幕分辩率,边界调整"), this);
    screen->setGeometry(24, 120, 161, 113);
    m_ori_left = new QScrollBar(Qt::Horizontal, screen);
    m_ori_left->setObjectName(QStringLiteral("ori_left"));
    m_ori_left->setGeometry(8, 16, 129, 17);
    m_ori_top = new QScrollBar(Qt::Vertical, screen);
    m_ori_top->setObjectName(QStringLiteral("ori_top"));
    m_ori_top->setGeometry(8, 32, 17, 73);
    for (QScrollBar *bar : {m_ori_left, m_ori_top}) {
        bar->setRange(0, settings::logo_max);
        bar->setSingleStep(logo_step);
        bar->setPageStep(logo_step);
    }
    auto *solu1 = new QButtonGroup(this);
    m_solu1[0] = make_option(screen, QStringLiteral("solu1_0"), QStringLiteral("640*480"), 64, 80);
    m_solu1[1] = make_option(screen, QStringLiteral("solu1_1"), QStringLiteral("800*600"), 64, 96);
    solu1->addButton(m_solu1[0], 0);
    solu1->addButton(m_solu1[1], 1);

    // Remote control type, with its picture.
    auto *remote = new QGroupBox(QStringLiteral("遥控器选择"), this);
    remote->setGeometry(240, 120, 161, 113);
    auto *remotes = new QButtonGroup(this);
    const QString remote_names[3] = {QStringLiteral("遥控器2"), QStringLiteral("遥控器"), QStringLiteral("遥控器4")};
    const int remote_y[3] = {24, 56, 84};
    for (int i = 0; i < 3; ++i) {
        m_remote[i] = make_option(remote, QStringLiteral("sele_remo1_%1").arg(i), remote_names[i], 16, remote_y[i]);
        remotes->addButton(m_remote[i], i);
    }
    m_i_remo = new QLabel(remote);
    m_i_remo->setObjectName(QStringLiteral("i_remo"));
    m_i_remo->setGeometry(96, 16, 57, 89);
    connect(remotes, &QButtonGroup::idClicked, this, &ini_set::choose_remote);

    // Shutdown hot key and password, song server.
    make_line(this, 248);
    make_label(this, QStringLiteral("遥控关机热键"), 16, 264);
    make_label(this, QStringLiteral("遥控关机密码"), 16, 296);
    m_hot_key = make_edit(this, "shut_hotKey", 1, QRect(120, 256, 25, 26));
    m_hot_key->setFont(ui::pixel_font(QStringLiteral("Times New Roman"), 12, true));
    m_hot_key->setStyleSheet(QStringLiteral("background-color: #FFE0C0;"));
    m_hot_key->setToolTip(QStringLiteral("单击键盘设置退出程序热键"));
    m_hot_key->installEventFilter(this);
    m_shut_pw = make_edit(this, "shut_pw", 8, QRect(120, 296, 97, 18));
    m_shut_pw->setEchoMode(QLineEdit::Password);
    // On one line, ending just before S_NAME.
    QLabel *server_label = make_label(this, QStringLiteral("歌库服务器名"), 0, 274);
    server_label->move(312 - 6 - server_label->width(), 274);
    m_s_name = make_edit(this, "S_NAME", 12, QRect(312, 272, 113, 18));

    make_line(this, 336);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("c_ok"));
    m_ok->setGeometry(344, 384, 73, 25);

    connect(m_set_name, &QPushButton::clicked, this, &ini_set::set_box_name);
    m_rename = new platform::HostnameChange(this);
    connect(m_rename, &platform::HostnameChange::finished, this, &ini_set::rename_finished);
    connect(m_ok, &QPushButton::clicked, this, &ini_set::accept_and_save);
    m_hint->raise();
    // Enter in a field presses no button: the dialog saves only on a click of "确定",
    // and the computer is renamed only on a click of "设包厢名".
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void ini_set::load_settings()
{
    show_value(m_box_n, 10, Profile(settings_path()).read_text(settings::room_name_for_setup));
    const settings::RoomSettings s = settings::read_room_settings(settings_path());
    show_value(m_call_s_n, 10, s.bar_name);
    show_value(m_ipvalue, 15, s.bar_address);
    choose_iporname(s.bar_by_address ? 1 : 0);
    m_exchangeit->setChecked(s.screens_swapped);
    m_sin = s.single_screen ? 1 : 0;
    m_installed_sin = m_sin;
    m_facesele[m_sin == 1 ? 0 : 1]->setChecked(true);
    m_exchangeit->setEnabled(m_sin != 1);
    m_solu1[s.wide_video ? 1 : 0]->setChecked(true);
    m_ori_left->setValue(s.logo_x);
    m_ori_top->setValue(s.logo_y);
    choose_remote(s.remote_type);
    show_value(m_hot_key, 1, s.shutdown_key);
    show_value(m_shut_pw, 8, s.shutdown_password);
    show_value(m_s_name, 12, s.server_name);
}

settings::RoomSettings ini_set::settings_chosen() const
{
    settings::RoomSettings s;
    s.bar_name = m_call_s_n->text();
    s.bar_address = m_ipvalue->text();
    s.bar_by_address = !m_iporname[0]->isChecked();
    s.screens_swapped = m_exchangeit->isChecked();
    s.single_screen = m_facesele[0]->isChecked();
    for (int i = 0; i < 3; ++i) {
        if (m_remote[i]->isChecked())
            s.remote_type = i;
    }
    s.wide_video = !m_solu1[0]->isChecked();
    s.logo_x = m_ori_left->value();
    s.logo_y = m_ori_top->value();
    s.shutdown_password = m_shut_pw->text();
    s.shutdown_key = m_hot_key->text();
    s.server_name = m_s_name->text();
    return s;
}

bool ini_set::save_settings()
{
    // SIN records the build that is installed: a choice whose swap failed is not it.
    settings::RoomSettings chosen = settings_chosen();
    chosen.single_screen = m_installed_sin == 1;
    return settings::write_room_settings(settings_path(), chosen, &m_save_error);
}

bool ini_set::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box_n) {
        if (event->type() == QEvent::FocusIn)
            m_hint->show();
        else if (event->type() == QEvent::FocusOut)
            m_hint->hide();
    } else if (watched == m_hot_key && event->type() == QEvent::KeyPress) {
        // Every character typed becomes the whole hot key.
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint()) {
            m_hot_key->setText(text.left(1));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ini_set::choose_iporname(int index)
{
    m_iporname[index == 1 ? 1 : 0]->setChecked(true);
    m_call_s_n->setEnabled(index != 1);
    m_ipvalue->setEnabled(index == 1);
    m_ping->setEnabled(index == 1);
}

void ini_set::choose_remote(int index)
{
    m_remote[index]->setChecked(true);
    m_i_remo->setPixmap(pictures::remote_cell(index));
}

void ini_set::interface_clicked(int sin)
{
    if (sin == m_sin)
        return;
    m_sin = sin;
    m_exchangeit->setEnabled(sin != 1);
    if (!swap_console_build(platform::program_dir(), sin == 1)) {
        inform(this, QStringLiteral("SELECT OK MODE"));
        return;
    }
    m_installed_sin = sin;
}

void ini_set::set_box_name()
{
    // The folder the settings file is found in, whatever the case of its name.
    QDir().mkpath(QFileInfo(settings_path()).absolutePath());
    Profile ini(settings_path());
    const QString name = m_box_n->text();
    QString unmappable;
    if (gbk::from_unicode_exact(name, &unmappable).isNull()) {
        inform(this, settings::unmappable_message(name, unmappable));
        return;
    }
    if (!ini.write_text(settings::room_name, name)) {
        // The computer keeps its name too, so that the two never disagree.
        inform(this, settings::unsaved_message(settings_path(), ini.error()));
        return;
    }
    // Names that are no computer name (empty, or starting with "-") are not
    // passed on; the room name is saved and the restart asked for all the same.
    if (!m_rename->start(name)) {
        inform(this, restart_text());
        return;
    }
    // The command may take its time: the dialog stays usable meanwhile, and
    // the outcome is shown when it has ended.
    m_set_name->setEnabled(false);
    m_renaming_to = name;
}

void ini_set::rename_finished(bool ok)
{
    m_set_name->setEnabled(true);
    inform(this, ok ? restart_text()
                    : QStringLiteral("包厢名已保存，但计算机名未能改为“%1”！").arg(m_renaming_to));
}

bool ini_set::renaming() const
{
    return m_rename->running();
}

QString ini_set::restart_text()
{
    return QStringLiteral("请重新启动本机，以使新包厢名生效！");
}

void ini_set::accept_and_save()
{
    if (!save_settings()) {
        // Saying nothing would pass for a saved dialog; it stays open instead.
        inform(this, m_save_error);
        return;
    }
    accept();
}

bool console_running(const QString &console)
{
    const QString wanted = QFileInfo(console).canonicalFilePath();
    if (wanted.isEmpty())
        return false;
    // Every process whose program file is this console (processes of other users
    // cannot be read and are passed over).
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool is_pid = false;
        pid.toInt(&is_pid);
        if (!is_pid)
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
        if (!exe.isEmpty() && QFileInfo(exe).canonicalFilePath() == wanted)
            return true;
    }
    return false;
}

bool swap_console_build(const QString &program_dir, bool single)
{
    const QString console = platform::path_under(program_dir, u"\\roomdesk");
    // A running console keeps its program file, as it does where renaming a running program fails.
    if (console_running(console))
        return false;
    // The build that runs now is put away under its own name; the other one comes in.
    const QString put_away = platform::path_under(program_dir, single ? u"\\d.dll" : u"\\s.dll");
    const QString bring_in = platform::path_under(program_dir, single ? u"\\s.dll" : u"\\d.dll");

    if (QFileInfo::exists(put_away) || !QFileInfo::exists(console) || !QFile::rename(console, put_away))
        return false;
    if (QFileInfo::exists(console) || !QFileInfo::exists(bring_in) || !QFile::rename(bring_in, console)) {
        QFile::rename(put_away, console);
        return false;
    }
    return true;
}

}  // namespace ktv::roomprep
