#pragma once

#include "platform/filestamp.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace ktv::barstation {

/**
 * The rooms' computer addresses (box_ip of the rooms table) and the item codes
 * of the four catalogue tables, kept for the check of every message a room
 * sends (who may speak for a room, and whether an order names a real item). value1.mdb is read again only when the
 * file has changed (modification time, size or the file itself), and then
 * without waiting for a lock: while another program holds the file, the
 * addresses and codes read last stay in force, so a busy file neither stalls the
 * station nor lets a message through unchecked.
 */
class RoomAddresses
{
public:
    /**
     * Looks at the file no more often than every \a ms (0, the default: on every
     * call), so a burst of messages costs one look; a change is then in force
     * within that time.
     */
    void set_check_interval(int ms) { m_check_interval_ms = ms; }

    /** Reads the addresses now, waiting for a lock as every station operation does (start-up). */
    void load();

    /**
     * The address of \a room ("" when the room has none or is not in the table);
     * nullopt while the addresses have never been read (the file was locked or
     * unreadable ever since the start).
     */
    std::optional<QString> address(int room);

    /**
     * Whether catalogue \a table ("wine", "disc", "cafe", "coco") holds item
     * \a code; nullopt while that cannot be told (no rooms file, or never read).
     * Asked after address(), which looks at the file.
     */
    std::optional<bool> has_item(const QString &table, qint64 code) const;

    /** Why the last read failed; empty after a good one. */
    QString error() const { return m_error; }

private:
    void read(bool wait_for_lock);
    /** The stamp of the rooms file; nullopt when there is none. */
    std::optional<platform::FileStamp> file_stamp();

    bool m_known = false;
    QHash<int, QString> m_addresses;
    /** The item codes by catalogue table; empty while not known. */
    QHash<QString, QSet<qint64>> m_item_codes;
    bool m_items_known = false;
    /** The file as it was read last; nullopt when there was none. */
    std::optional<platform::FileStamp> m_stamp;
    /** When the stamp was taken; a file changed within the same moment is read again. */
    qint64 m_read_at_ns = 0;
    /** The rooms file as found last, and when it was looked at (monotonic clock). */
    QString m_path;
    QElapsedTimer m_looked_at;
    int m_check_interval_ms = 0;
    QString m_error;
};

}  // namespace ktv::barstation
