#include "platform/sound.h"

#include "platform/commands.h"
#include "platform/filestamp.h"

#include <QFile>
#include <QHash>
#include <QMutex>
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
bool has_wave_header(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

/** A file changed this close to the moment its header was read may change again unseen. */
constexpr qint64 settle_ns = 2'000'000'000;
/** The header checks kept; a station plays a handful of sounds. */
constexpr qsizetype kept_checks = 64;

struct HeaderCheck
{
    FileStamp stamp;
    qint64 checked_at_ns = 0;
    bool playable = false;
};

/**
 * The header check of \a file, kept per path while the file keeps its stamp:
 * a sound played for every call costs a stat, not an open and a read.
 */
bool looks_playable(const QString &file)
{
    FileStamp stamp;
    if (!stamp_file(file, &stamp))
        return false;
    static QMutex mutex;
    static QHash<QString, HeaderCheck> checks;
    {
        const QMutexLocker lock(&mutex);
        const auto it = checks.constFind(file);
        if (it != checks.constEnd() && it->stamp == stamp && settled(stamp, it->checked_at_ns, settle_ns))
            return it->playable;
    }
    HeaderCheck check;
    check.stamp = stamp;
    check.checked_at_ns = now_ns();
    check.playable = has_wave_header(file);
    const QMutexLocker lock(&mutex);
    if (checks.size() >= kept_checks)
        checks.clear();
    checks.insert(file, check);
    return check.playable;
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
