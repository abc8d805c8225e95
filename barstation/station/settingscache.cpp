/*
 * Keeps what box_all.ini says (room count, largest order quantity, late minutes) and the alert
 * sounds' paths until the file's stamp changes. Every getter first calls check_file, which stats
 * the file at most every check_interval_ms and drops every kept value when the stamp differs or is
 * too fresh to be trusted; the getter then reads its own value again only when it is missing.
 * Sound paths are also dropped after sound_refresh_ns, whatever the file does.
 */
#include "station/settingscache.h"

#include "station_files/stationsettings.h"

#include "platform/paths.h"

namespace ktv::barstation {
namespace {

/** A file changed this close to the moment it was read may change again unseen. */
constexpr qint64 settle_ns = 2'000'000'000;
/** How long a sound's path found in its folder is trusted without looking again. */
constexpr qint64 sound_refresh_ns = 1'000'000'000;

}  // namespace

void SettingsCache::check_file()
{
    // Within check_interval_ms (5 ms) of the last look, the kept values are used without a stat.
    if (m_looked_at.isValid() && m_looked_at.elapsed() < check_interval_ms)
        return;
    m_looked_at.start();
    const QString dir = platform::program_dir();
    // A new program folder or no known path: the path is found again and the stamp is cleared, so
    // the comparison below cannot match.
    if (dir != m_dir || m_path.isEmpty()) {
        m_dir = dir;
        m_path = boxall_path();
        m_stamp.reset();
        m_checked_at_ns = 0;
    }
    platform::FileStamp now;
    bool exists = platform::stamp_file(m_path, &now);
    if (!exists) {
        // Gone, or written anew under another spelling of its name.
        m_path = boxall_path();
        exists = platform::stamp_file(m_path, &now);
    }
    const std::optional<platform::FileStamp> stamp = exists ? std::optional(now) : std::nullopt;
    // Needs a kept stamp, so a missing file is never trusted and is read again at every look. A
    // file stamped within settle_ns (2 s) of when it was checked is not trusted either.
    const bool trusted = m_stamp && stamp == m_stamp && platform::settled(*m_stamp, m_checked_at_ns, settle_ns);
    if (trusted)
        return;
    m_stamp = stamp;
    m_checked_at_ns = platform::now_ns();
    m_room_count.reset();
    m_max_order_quantity.reset();
    m_late_minutes.reset();
    m_sounds.clear();
}

int SettingsCache::room_count()
{
    check_file();
    if (!m_room_count)
        m_room_count = room_count_setting();
    return *m_room_count;
}

qint64 SettingsCache::max_order_quantity()
{
    check_file();
    if (!m_max_order_quantity)
        m_max_order_quantity = max_order_quantity_setting();
    return *m_max_order_quantity;
}

int SettingsCache::late_minutes()
{
    check_file();
    if (!m_late_minutes)
        m_late_minutes = late_minutes_setting();
    return *m_late_minutes;
}

QString SettingsCache::alert_sound(const QString &key)
{
    check_file();
    const qint64 now = platform::now_ns();
    // The clock going backwards also drops the paths.
    if (now - m_sounds_found_at_ns >= sound_refresh_ns || now < m_sounds_found_at_ns) {
        m_sounds.clear();
        m_sounds_found_at_ns = now;
    }
    auto it = m_sounds.constFind(key);
    // A found path, even an empty one, is kept until the next drop, so each key is searched at
    // most once per window.
    if (it == m_sounds.constEnd())
        it = m_sounds.insert(key, alert_sound_path(key));
    return *it;
}

}  // namespace ktv::barstation
