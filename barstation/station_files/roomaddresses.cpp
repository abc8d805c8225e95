#include "station_files/roomaddresses.h"

#include "station_files/national.h"
#include "station_files/stationdata.h"

#include <QFileInfo>

namespace ktv::barstation {
namespace {

/**
 * A file whose modification time is this close to the moment it was read may
 * have changed again within the file system's time resolution: it is read
 * once more on the next message.
 */
constexpr qint64 settle_ns = 2'000'000'000;

/** The stamp of the rooms file; nullopt when there is none. */
std::optional<platform::FileStamp> rooms_file_stamp()
{
    platform::FileStamp stamp;
    if (!platform::stamp_file(rooms_db_path(), &stamp))
        return std::nullopt;
    return stamp;
}

}  // namespace

void RoomAddresses::load()
{
    read(true);
}

void RoomAddresses::read(bool wait_for_lock)
{
    const qint64 started = platform::now_ns();
    const std::optional<platform::FileStamp> stamp = rooms_file_stamp();
    if (!stamp && !QFileInfo::exists(rooms_db_path())) {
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
    const std::optional<platform::FileStamp> now = rooms_file_stamp();
    const bool settled = m_stamp && platform::settled(*m_stamp, m_read_at_ns, settle_ns);
    if (!m_known || now != m_stamp || (now && !settled))
        read(false);
    if (!m_known)
        return std::nullopt;
    return m_addresses.value(room);
}

}  // namespace ktv::barstation
