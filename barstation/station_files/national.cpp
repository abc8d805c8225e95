#include "station_files/national.h"

#include "station_files/stationprompts.h"

#include "platform/paths.h"
#include "platform/share.h"
#include "platform/singleinstance.h"

#include <QString>

namespace ktv::barstation {

bool check_single_instance(platform::SingleInstance &guard)
{
    if (guard.acquire())
        return true;
    if (!guard.error().isEmpty()) {
        // Not another copy: the lock itself is out of reach, and the staff must hear why.
        show_critical(nullptr, QStringLiteral(u"无法确认本程序是否已在运行，单实例锁文件不可用：") + guard.error());
        return false;
    }
    show_critical(nullptr, QStringLiteral(u"这程序已执行"));
    guard.ask_holder_to_raise();
    return false;
}

bool publish_program_share()
{
    return platform::publish_share(QStringLiteral("RedoZaz"), platform::program_dir(), QStringLiteral(u"吧台服务"));
}

}  // namespace ktv::barstation
