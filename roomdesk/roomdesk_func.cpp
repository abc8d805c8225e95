#include "roomdesk_func.h"

#include "listaccess.h"

#include "platform/commands.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "text/gbk.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace ktv::desk {

namespace {

ListAccess *g_list_access = nullptr;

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
        read_setting(settings::key_sound, folder + QStringLiteral("\\wav\\keyin.wav"));
    QString file;
    if (value.startsWith(folder) && value.mid(folder.size()).startsWith(QLatin1Char('\\')))
        file = platform::program_path(value.mid(folder.size()));
    else
        file = platform::native_path(value);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;  // a missing click sound plays nothing
    platform::play_sound(file);
}

}  // namespace ktv::desk
