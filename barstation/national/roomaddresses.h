#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace ktv::barstation {

/**
 * The rooms' computer addresses (box_ip of the rooms table), kept for the
 * check of every message a room sends. value1.mdb is read again only when the
 * file has changed (modification time, size or the file itself), and then
 * without waiting for a lock: while another program holds the file, the
 * addresses read last stay in force, so a busy file neither stalls the
 * station nor lets a message through unchecked.
 */
class RoomAddresses
{
public:
    /** Reads the addresses now, waiting for a lock as every station operation does (start-up). */
    void load();

    /**
     * The address of \a room ("" when the room has none or is not in the table);
     * nullopt while the addresses have never been read (the file was locked or
     * unreadable ever since the start).
     */
    std::optional<QString> address(int room);

    /** Why the last read failed; empty after a good one. */
    QString error() const { return m_error; }

private:
    /** What tells one version of the file from another. */
    struct Stamp
    {
        bool exists = false;
        qint64 mtime_ns = 0;
        qint64 size = 0;
        quint64 inode = 0;
        quint64 device = 0;
        bool operator==(const Stamp &) const = default;
    };

    static Stamp stamp_of(const QString &path);
    void read(bool wait_for_lock);

    bool m_known = false;
    QHash<int, QString> m_addresses;
    Stamp m_stamp;
    /** When the stamp was taken; a file changed within the same moment is read again. */
    qint64 m_read_at_ns = 0;
    QString m_error;
};

}  // namespace ktv::barstation
