/*
 * Copies the four library files from the song server's mainpath share into the program folder, one
 * after another. download_items fixes the table and its order, download_source builds each network
 * path, and valid_server_name screens the host read from the room settings. run_download calls
 * copy_one for each item, counts successes and failures, and passes the item's own failure text to
 * the hook. The first item's target is the same settings file that copy_one reads the server name
 * from, so later items use the name just downloaded.
 */
#include "library/download.h"

#include "platform/paths.h"
#include "profile/profile.h"
#include "store/filecheck.h"

#include <QDir>
#include <QFileInfo>

namespace ktv::library {

const std::vector<DownloadItem> &download_items()
{
    // Built once on the first call. Only the song database is copied with a check; the other three
    // use CopyCheck::None.
    static const std::vector<DownloadItem> items = {
        {QStringLiteral("\\sys\\roomdesk.ini"), QStringLiteral("\\sys\\s_roomdesk.ini"),
         QStringLiteral("未下载到最新文件！可能会造成内部盘号不符，若点不出歌，请保证歌库服务器正常，并重新下载。"),
         platform::CopyCheck::None},
        {QStringLiteral("\\sys\\allstar.txt"), QStringLiteral("\\sys\\allstar.txt"),
         QStringLiteral("未下载到最新文件！All Stars。"), platform::CopyCheck::None},
        {QStringLiteral("\\sys\\remox.ini"), QStringLiteral("\\sys\\remox.ini"),
         QStringLiteral("未下载到最新文件！"), platform::CopyCheck::None},
        {QStringLiteral("\\song_qv.mdb"), QStringLiteral("\\song_qv.mdb"),
         QStringLiteral("未下载到最新歌库！可能有新录入的歌曲在本包厢点不出！"),
         store::database_copy_check()},
    };
    return items;
}

QString download_source(const QString &server, const DownloadItem &item)
{
    // E.g. server SRV and source \sys\allstar.txt give \\SRV\mainpath\sys\allstar.txt.
    return QStringLiteral("\\\\") + server + QStringLiteral("\\mainpath") + item.source_rel;
}

bool valid_server_name(const QString &server)
{
    if (server.isEmpty() || server == QLatin1String(".") || server == QLatin1String(".."))
        return false;
    for (QChar c : server) {
        // A NUL is refused along with both separators, since any of them would cut or split the
        // host part of the path.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            return false;
    }
    return true;
}

namespace {

/** One copy; false with \a reason when it failed, was cancelled or was declined. */
bool copy_one(const QString &program_dir, const DownloadItem &item, const DownloadHooks &hooks,
              int index, int count, QString *reason)
{
    const Profile settings(platform::path_under(program_dir, u"\\sys\\roomdesk.ini"));
    const QString server = settings.read_text(settings::server_name);
    const QString target = platform::path_under(program_dir, item.target_rel);
    if (hooks.on_begin)
        hooks.on_begin(index, count, target);

    if (!valid_server_name(server)) {
        *reason = server.isEmpty() ? QStringLiteral("no song server name is set")
                                   : QStringLiteral("the song server name '%1' is not a computer name").arg(server);
        return false;
    }
    const QString source = platform::native_path(download_source(server, item));
    const QFileInfo source_info(source);
    if (!source_info.isFile()) {
        *reason = QStringLiteral("cannot read %1").arg(source);
        return false;
    }
    // Without a confirm_replace hook, an existing target is replaced without asking.
    if (QFileInfo::exists(target) && hooks.confirm_replace && !hooks.confirm_replace(target)) {
        *reason = QStringLiteral("replacing %1 was declined").arg(target);
        return false;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    return platform::safe_copy(source, target, item.check, reason, hooks.on_progress);
}

}  // namespace

DownloadResult run_download(const QString &program_dir, const DownloadHooks &hooks)
{
    DownloadResult result;
    const auto &items = download_items();
    const int count = int(items.size());
    for (int i = 0; i < count; ++i) {
        QString reason;
        if (copy_one(program_dir, items[size_t(i)], hooks, i, count, &reason)) {
            ++result.copied;
        } else {
            // A failed item is counted and reported, and the loop goes on to the next file.
            ++result.failed;
            if (hooks.on_failure)
                hooks.on_failure(items[size_t(i)].failure_text, reason);
        }
    }
    return result;
}

}  // namespace ktv::library
