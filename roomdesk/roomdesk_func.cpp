#include "roomdesk_func.h"

#include "listaccess.h"

#include "platform/commands.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "text/gbk.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <cmath>

namespace ktv::desk {

namespace {

ListAccess *g_list_access = nullptr;
bool g_cursor_hidden = false;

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

void shutdown_windows()
{
    platform::run_shutdown();  // it returns at once; a failure is not reported
}

std::optional<SongListRequest> open_song_list(const QString &prefix, int n, int kind, int sub)
{
    const QString path =
        program_file(QStringLiteral("\\out\\") + prefix + QString::number(n) + QStringLiteral(".txt"));
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        return std::nullopt;
    SongListRequest request;
    request.file = path;
    request.caption = gbk::to_unicode(list_access().list_caption(n, kind, sub));
    request.kind = SongListRequest::Kind(kind);
    return request;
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

}  // namespace ktv::desk
