#pragma once

#include "platform/filestamp.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <optional>

namespace ktv::barstation {

/**
 * What the station reads of box_all.ini for every message a room sends: the
 * room count, the largest order and the alert sounds' paths. Both are kept while the file keeps
 * its stamp, so a call costs at most a stat instead of reading the file and
 * searching the sound folder; the stat itself is made at most every
 * check_interval_ms, so a burst of messages costs one. A file written (the
 * sound editor, a room opened) is read again for the messages after that, and
 * so is one changed within the file system's time resolution of being read. A
 * sound's path is looked for again after a second at most, so a sound file
 * renamed in its folder is found too.
 */
class SettingsCache
{
public:
    static constexpr int check_interval_ms = 5;

    /** The number of rooms N (BOX/ALLBOX), as room_count_setting() reads it. */
    int room_count();
    /** The largest quantity of one order (BOX/MAXNUM), as max_order_quantity_setting() reads it. */
    qint64 max_order_quantity();
    /** The minutes a call may wait (BOX/LATEMIN), as late_minutes_setting() reads it. */
    int late_minutes();
    /** Native path of the alert sound of \a key, as alert_sound_path() finds it. */
    QString alert_sound(const QString &key);

private:
    /** Forgets what was read when the file changed since. */
    void check_file();

    QString m_dir;
    QString m_path;
    /** The file as it was when the kept values were read; nullopt when there was none. */
    std::optional<platform::FileStamp> m_stamp;
    qint64 m_checked_at_ns = 0;
    QElapsedTimer m_looked_at;
    std::optional<int> m_room_count;
    std::optional<qint64> m_max_order_quantity;
    std::optional<int> m_late_minutes;
    QHash<QString, QString> m_sounds;
    qint64 m_sounds_found_at_ns = 0;
};

}  // namespace ktv::barstation
