#include "national/roomaddresses.h"

#include "national/national.h"
#include "national/stationdata.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

namespace ktv::barstation {
namespace {

/**
 * A file whose modification time is this close to the moment it was read may
 * have changed again within the file system's time resolution: it is read
 * once more on the next message.
 */
constexpr qint64 settle_ns = 2'000'000'000;

qint64 now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

RoomAddresses::Stamp RoomAddresses::stamp_of(const QString &path)
{
    Stamp stamp;
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.mtime_ns = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.size = qint64(st.st_size);
    stamp.inode = quint64(st.st_ino);
    stamp.device = quint64(st.st_dev);
    return stamp;
}

void RoomAddresses::load()
{
    read(true);
}

void RoomAddresses::read(bool wait_for_lock)
{
    const qint64 started = now_ns();
    const Stamp stamp = stamp_of(rooms_db_path());
    if (!stamp.exists) {
        // No rooms table at all: no room is tied to an address.
        m_addresses.clear();
        m_known = true;
        m_stamp = stamp;
        m_read_at_ns = started;
        m_error.clear();
        return;
    }
    QHash<int, QString> read;
    QString error;
    if (!room_ips(&read, wait_for_lock, &error)) {
        m_error = error;  // the addresses read last stay in force
        return;
    }
    m_addresses = read;
    m_known = true;
    m_stamp = stamp;
    m_read_at_ns = started;
    m_error.clear();
}

std::optional<QString> RoomAddresses::address(int room)
{
    const Stamp now = stamp_of(rooms_db_path());
    const bool settled = m_stamp.exists && m_read_at_ns - m_stamp.mtime_ns > settle_ns;
    if (!m_known || now != m_stamp || (now.exists && !settled))
        read(false);
    if (!m_known)
        return std::nullopt;
    return m_addresses.value(room);
}

}  // namespace ktv::barstation
