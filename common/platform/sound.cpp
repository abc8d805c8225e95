#include "platform/sound.h"

#include "platform/commands.h"

#include <QFile>
#include <QProcess>

namespace ktv::platform {
namespace {

std::function<void()> &beep_hook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> o;
    return o;
}

/** A RIFF/WAVE header is what the players here can take. */
bool looks_playable(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

void alert()
{
    if (observer())
        observer()(QString());
    if (beep_hook())
        beep_hook()();
}

}  // namespace

void play_sound(const QString &file)
{
    if (file.isEmpty() || !looks_playable(file)) {
        alert();
        return;
    }
    if (observer())
        observer()(file);
    QStringList parts = command_setting("KTV_SOUND_CMD", "aplay -q");
    if (parts.isEmpty())
        return;
    const QString program = parts.takeFirst();
    parts.append(file);
    if (!QProcess::startDetached(program, parts) && beep_hook())
        beep_hook()();
}

void set_beep_hook(std::function<void()> hook)
{
    beep_hook() = std::move(hook);
}

void set_sound_observer(std::function<void(const QString &)> o)
{
    observer() = std::move(o);
}

}  // namespace ktv::platform
