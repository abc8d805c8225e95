/*
 * Builds and runs the command that publishes a folder as a network share. share_command takes the
 * program from the KTV_SHARE_CMD setting and appends name, path, remark and guest read access;
 * publish_share runs it through the runner set for tests, or otherwise waits up to 5000 ms.
 */
#include "platform/share.h"

#include "platform/commands.h"

namespace ktv::platform {
namespace {

ShareRunner &runner()
{
    static ShareRunner r;
    return r;
}

}  // namespace

void set_share_runner(ShareRunner r)
{
    runner() = std::move(r);
}

QStringList share_command(const QString &name, const QString &path, const QString &remark)
{
    QStringList command = command_setting("KTV_SHARE_CMD", "net usershare add");
    command << name << path << remark << QStringLiteral("Everyone:R") << QStringLiteral("guest_ok=y");
    return command;
}

bool publish_share(const QString &name, const QString &path, const QString &remark)
{
    QStringList command = share_command(name, path, remark);
    // Five words are always appended, so five or fewer means no program was given.
    if (command.size() <= 5)
        return false;  // KTV_SHARE_CMD set empty: sharing is switched off
    const QString program = command.takeFirst();
    const int code = runner() ? runner()(program, command) : run_and_wait(program, command, 5000);
    return code == 0;
}

}  // namespace ktv::platform
