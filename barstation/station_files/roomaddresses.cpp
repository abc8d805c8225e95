#include "station_files/roomaddresses.h"

#include "station_files/stationsettings.h"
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

}  // namespace

std::optional<platform::FileStamp> RoomAddresses::file_stamp()
{
    platform::FileStamp stamp;
    if (!m_path.isEmpty() && platform::stamp_file(m_path, &stamp))
        return stamp;
    // Not found where it was: the program folder may have changed, or the file its spelling.
    m_path = rooms_db_path();
    if (!platform::stamp_file(m_path, &stamp))
        return std::nullopt;
    return stamp;
}

void RoomAddresses::load()
{
    read(true);
}

void RoomAddresses::read(bool wait_for_lock)
{
    const qint64 started = platform::now_ns();
    m_path.clear();  // found again: a read follows a look at the file by its current name
    const std::optional<platform::FileStamp> stamp = file_stamp();
    if (!stamp && !QFileInfo::exists(rooms_db_path())) {
        // No rooms table at all: no room is tied to an address.
        m_addresses.clear();
        m_item_codes.clear();
        m_items_known = false;
        m_known = true;
        m_stamp = stamp;
        m_read_at_ns = started;
        m_error.clear();
        return;
    }
    RoomsFileFacts read;
    QString error;
    if (!read_rooms_file(&read, wait_for_lock, &error)) {
        m_error = error;  // the addresses read last stay in force
        return;
    }
    m_addresses = std::move(read.ips);
    m_item_codes = std::move(read.item_codes);
    m_items_known = true;
    m_known = true;
    m_stamp = stamp;
    m_read_at_ns = started;
    m_error.clear();
}

std::optional<QString> RoomAddresses::address(int room)
{
    if (m_known && m_check_interval_ms > 0 && m_looked_at.isValid() && m_looked_at.elapsed() < m_check_interval_ms)
        return m_addresses.value(room);
    m_looked_at.start();
    const std::optional<platform::FileStamp> now = file_stamp();
    const bool settled = m_stamp && platform::settled(*m_stamp, m_read_at_ns, settle_ns);
    if (!m_known || now != m_stamp || (now && !settled))
        read(false);
    if (!m_known)
        return std::nullopt;
    return m_addresses.value(room);
}

std::optional<bool> RoomAddresses::has_item(const QString &table, qint64 code) const
{
    if (!m_items_known)
        return std::nullopt;
    return m_item_codes.value(table).contains(code);
}

}  // namespace ktv::barstation
