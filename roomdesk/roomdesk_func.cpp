#include "roomdesk_func.h"

#include "listaccess.h"
#include "player_link/killit.h"
#include "song_list/sele_a_song.h"

#include "platform/paths.h"
#include "platform/sound.h"
#include "profile/profile.h"
#include "text/gbk.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace ktv::desk {

Console &console()
{
    static Console values;
    return values;
}

namespace {

ListAccess *g_list_access = nullptr;
bool g_cursor_hidden = false;

Profile settings()
{
    return Profile(platform::program_path(u"\\sys\\roomdesk.ini"));
}

}  // namespace

ListAccess &list_access()
{
    Q_ASSERT(g_list_access);
    return *g_list_access;
}

void set_list_access(ListAccess *access)
{
    g_list_access = access;
}

QString read_ini_str(const char *section, const char *key, const QString &fallback)
{
    return settings().read_text(section, key, fallback);
}

int read_ini_int(const char *section, const char *key, int fallback)
{
    return settings().read_int(section, key, fallback);
}

void write_ini_str(const char *section, const char *key, const QString &value)
{
    settings().write_text(section, key, value);  // the outcome is not reported
}

QString read_remox_str(const char *section, const char *key, const QString &fallback)
{
    return Profile(platform::program_path(u"\\sys\\remox.ini")).read_text(section, key, fallback);
}

QString program_file(const QString &rel)
{
    return platform::program_path(rel);
}

QString KeyMap::play_key_word(int code) const
{
    if (code == TinZ)
        return QStringLiteral("stp");
    if (code == QueR)
        return QStringLiteral("yes");
    if (code == KuiJ)
        return QStringLiteral("FFP");
    if (code == KuiT)
        return QStringLiteral("FBP");
    if (code == ConB)
        return QStringLiteral("REP");
    return QString();
}

QString KeyMap::volume_key_word(int code) const
{
    if (code == DaS)
        return QStringLiteral("ds");
    if (code == XiaoS)
        return QStringLiteral("xs");
    return QString();
}

void KeyMap::load()
{
    const int type = leading_int(read_ini_str("SYSTEM", "REMOTYPE", QStringLiteral("1")).toLatin1());
    const char *section = type == 0 ? "ZOVE1" : type == 1 ? "VUVOZO" : "ZOVE4";
    struct Entry
    {
        const char *name;
        std::int16_t KeyMap::*code;
    };
    static const Entry entries[] = {
        {"GeD", &KeyMap::GeD},     {"JiuD", &KeyMap::JiuD},   {"HuJ", &KeyMap::HuJ},
        {"MuLu", &KeyMap::MuLu},   {"FanH", &KeyMap::FanH},   {"ChaB", &KeyMap::ChaB},
        {"SanC", &KeyMap::SanC},   {"SanY", &KeyMap::SanY},   {"XiaY", &KeyMap::XiaY},
        {"TuiG", &KeyMap::TuiG},   {"HuiC", &KeyMap::HuiC},   {"Left", &KeyMap::Left},
        {"Right", &KeyMap::Right}, {"Up", &KeyMap::Up},       {"Down", &KeyMap::Down},
        {"QuX", &KeyMap::QuX},     {"GonN", &KeyMap::GonN},   {"QueR", &KeyMap::QueR},
        {"KuiJ", &KeyMap::KuiJ},   {"KuiT", &KeyMap::KuiT},   {"ConB", &KeyMap::ConB},
        {"BuoF", &KeyMap::BuoF},   {"TinZ", &KeyMap::TinZ},   {"DaS", &KeyMap::DaS},
        {"XiaoS", &KeyMap::XiaoS}, {"DiaoA", &KeyMap::DiaoA}, {"DiaoS", &KeyMap::DiaoS},
        {"BanC", &KeyMap::BanC},   {"PLUS10", &KeyMap::PLUS10},
    };
    const KeyMap defaults;
    for (const Entry &e : entries) {
        const QString text = read_remox_str(section, e.name, QString::number(defaults.*(e.code)));
        // A value that is not a number counts as 0; the code is kept as a 16-bit number.
        this->*(e.code) = std::int16_t(leading_int(text.toLatin1()));
    }
}

void delay_ms(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void hide_cursor()
{
    if (g_cursor_hidden)
        return;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    g_cursor_hidden = true;
}

void show_cursor()
{
    if (!g_cursor_hidden)
        return;
    QGuiApplication::restoreOverrideCursor();
    g_cursor_hidden = false;
}

bool cursor_hidden()
{
    return g_cursor_hidden;
}

void show_taskbar()
{
    // The desktops the console runs on have no taskbar to restore.
}

int open_song_list(const QString &prefix, int n, int kind, int sub)
{
    const QString path =
        program_file(QStringLiteral("\\out\\") + prefix + QString::number(n) + QStringLiteral(".txt"));
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        return 9;
    sele_a_song::OPEN_File_Name = path;
    sele_a_song::DISP_CAPTION = gbk::to_unicode(list_access().list_caption(n, kind, sub));
    return 0;
}

void play_key_click()
{
    if (console().key_click_muted)
        return;
    // The default is the program folder followed by "\wav\keyin.wav", cut to 55 bytes like any value.
    const QString folder = platform::program_dir();
    const QString value =
        read_ini_str("WAV", "keyin", folder + QStringLiteral("\\wav\\keyin.wav"));
    QString file;
    if (value.startsWith(folder) && value.mid(folder.size()).startsWith(QLatin1Char('\\')))
        file = platform::program_path(value.mid(folder.size()));
    else
        file = platform::native_path(value);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;  // a missing click sound plays nothing
    platform::play_sound(file);
}

int windows_vk(int key, bool keypad)
{
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 96 + (key - Qt::Key_0);
        if (key == Qt::Key_Minus)
            return 109;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 48 + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 65 + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Asterisk: return keypad ? 106 : 0;
    case Qt::Key_Plus: return keypad ? 107 : 187;
    case Qt::Key_Minus: return 189;
    case Qt::Key_Slash: return keypad ? 111 : 191;
    case Qt::Key_BracketLeft: return 219;
    case Qt::Key_BracketRight: return 221;
    // Input-method processing: what Windows reports while an input method takes the key.
    case Qt::Key_unknown: return 229;
    default: return 0;
    }
}

int windows_vk(const QKeyEvent *event)
{
    return windows_vk(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
}

void install_font_substitutions()
{
    const QString cjk = QStringLiteral("WenQuanYi Zen Hei");
    for (const char16_t *name : {u"宋体", u"黑体", u"楷体_GB2312", u"仿宋_GB2312"})
        QFont::insertSubstitution(QString::fromUtf16(name), cjk);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("DejaVu Sans"), cjk});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"), {QStringLiteral("DejaVu Serif"), cjk});
}

QFont pixel_font(const QString &family, double points, bool bold)
{
    QFont font(family);
    font.setPixelSize(int(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    return font;
}

QString artwork_dir()
{
    const QString env = qEnvironmentVariable("KTV_ARTWORK_DIR");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/artwork");
}

QString artwork_file(const QString &name)
{
    return artwork_dir() + QLatin1Char('/') + name;
}

namespace {
const char *const unloaded_property = "ktv_unloaded";
bool is_loaded(const QWidget *w)
{
    return !w->property(unloaded_property).toBool();
}
}  // namespace

QWidget *find_screen(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && is_loaded(w))
            return w;
    return nullptr;
}

QWidget *find_screen_titled(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == title && is_loaded(w))
            return w;
    return nullptr;
}

void unload_screen(QWidget *screen)
{
    if (!screen || !is_loaded(screen))
        return;
    screen->setProperty(unloaded_property, true);
    screen->hide();
    screen->deleteLater();
}

void set_screen_loaded(QWidget *screen, bool loaded)
{
    if (screen)
        screen->setProperty(unloaded_property, !loaded);
}

QWidget *hand_back_screen()
{
    for (const QString &name : {QStringLiteral("sele_a_song"), QStringLiteral("sele_star"), QStringLiteral("roomdesk")})
        if (QWidget *screen = find_screen(name))
            return screen;
    return nullptr;
}

void bring_to_front(QWidget *screen)
{
    if (!screen)
        return;
    screen->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        screen->raise();
    screen->activateWindow();
    screen->setFocus(Qt::OtherFocusReason);
}

Hooks &hooks()
{
    static Hooks h;
    return h;
}

void message_box(QWidget *parent, const QString &text)
{
    if (hooks().message_box) {
        hooks().message_box(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

void open_drink_menu()
{
    if (hooks().open_drink_menu)
        hooks().open_drink_menu();
}

void open_shutdown_box()
{
    if (hooks().open_shutdown_box)
        hooks().open_shutdown_box();
}

void exit_procedure()
{
    if (hooks().exit_procedure) {
        hooks().exit_procedure();
        return;
    }
    QCoreApplication::exit(0);
    // Before the event loop runs, exit() has no loop to end: the quit also
    // waits for it, so an exit asked for during loading still ends the console.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace ktv::desk

namespace ktv::desk {

bool start_program(const QString &program)
{
    if (hooks().start_program)
        return hooks().start_program(program);
    if (!QFileInfo(program).isFile())
        return false;
    return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
}

void close_windows_titled(const QString &text)
{
    if (hooks().close_windows_titled)
        hooks().close_windows_titled(text);
    else
        close_x11_windows_titled(text);
}

}  // namespace ktv::desk
