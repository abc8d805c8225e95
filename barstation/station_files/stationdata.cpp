/*
 * Opens value1.mdb and detail.mdb for each station read or write, holding the database only for
 * the length of the call. Every open goes through open_checked, which asks the store for the
 * whole-file quick check only when the file's path, device and inode are not yet in a process-wide
 * list of files that passed. check_databases empties that list and tries both files once without
 * waiting for a busy file. Operations open exclusively with the file's password, while
 * read_rooms_file without a lock wait opens read-only and fails at once when the file is busy.
 */
#include "station_files/stationdata.h"

#include "station_files/stationsettings.h"
#include "platform/filestamp.h"
#include "store/database.h"

#include <QList>

#include <optional>

namespace ktv::barstation {
namespace {

/** A database file by its path and identity (a file put in its place is another file). */
struct FileIdentity
{
    QString path;
    // Device and inode come from the file stamp: a file renamed into place has another inode, so
    // it counts as unchecked even at the same path.
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

/** The files that passed the whole-file check, as they were then. */
QList<FileIdentity> &checked_files()
{
    // A function-local static, so the list lives for the whole process and is shared by every
    // open.
    static QList<FileIdentity> files;
    return files;
}

// Nullopt when the file cannot be stamped, for example when it does not exist.
std::optional<FileIdentity> identity_of(const QString &path)
{
    platform::FileStamp stamp;
    if (!platform::stamp_file(path, &stamp))
        return std::nullopt;
    return FileIdentity{path, stamp.device, stamp.inode};
}

/** Opens a station database; the whole file is checked only while it has not passed the check. */
std::unique_ptr<store::Database> open_checked(const QString &path, store::OpenOptions options, QString *error)
{
    const std::optional<FileIdentity> identity = identity_of(path);
    // An unknown identity always asks for the check. Example: value1.mdb passed at inode 42 and
    // opens without it, but the same path now at inode 57 is checked whole.
    options.quick_check = !identity || !checked_files().contains(*identity);
    auto db = store::Database::open(path, options, error);
    // Only a successful open that ran the check on a stamped file is recorded. Older entries for
    // the same path are dropped first, so each path keeps one entry.
    if (db && options.quick_check && identity) {
        checked_files().removeIf([&](const FileIdentity &f) { return f.path == path; });
        checked_files().append(*identity);
    }
    return db;
}

store::OpenOptions operation_options(const QString &password)
{
    store::OpenOptions options;
    // Every station operation opens the file exclusively.
    options.exclusive = true;
    options.password = password;
    return options;
}

std::unique_ptr<store::Database> open_db(const QString &path, const QString &password, QString *error)
{
    return open_checked(path, operation_options(password), error);
}

std::unique_ptr<store::Database> open_rooms(QString *error)
{
    return open_db(rooms_db_path(), rooms_db_password(), error);
}

void set_error(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

/** Table \a name in key order; null with the reason in \a error when it cannot be opened so. */
std::unique_ptr<store::Table> open_keyed(store::Database &db, const QString &name, QString *error)
{
    auto table = db.open_table(name);
    // The PrimaryKey index makes seek work by key and makes iteration run in key order. The error
    // is the table's if the table opened, else the database's.
    if (!table || !table->set_index(QStringLiteral("PrimaryKey"))) {
        set_error(error, table ? table->error() : db.error());
        return nullptr;
    }
    return table;
}

/** Table \a name positioned on \a key; null when the key or the table is not there. */
std::unique_ptr<store::Table> seek_key(store::Database &db, const QString &name, qint64 key, QString *error)
{
    auto table = open_keyed(db, name, error);
    // A failed seek and a seek that finds no row both give null, and a missing key writes no error
    // text.
    if (!table || !table->seek(key) || table->no_match())
        return nullptr;
    return table;
}

}  // namespace

void check_databases()
{
    // Emptying the list makes both files get the whole-file check again.
    checked_files().clear();
    const struct { QString path, password; } files[] = {
        {rooms_db_path(), rooms_db_password()},
        {journal_db_path(), journal_db_password()},
    };
    for (const auto &file : files) {
        // A file another program holds right now is not waited for: it is checked at its first use.
        store::OpenOptions options = operation_options(file.password);
        // A busy file fails at once and stays off the list. The null error means failures here are
        // silent.
        options.busy_timeout_ms = 0;
        open_checked(file.path, options, nullptr);
    }
}

QStringList room_aliases(QString *error)
{
    QStringList aliases;
    auto db = open_rooms(error);
    if (!db)
        return aliases;
    // Opened by key, so the aliases come in room order. Any failure returns an empty list.
    auto boxx = open_keyed(*db, QStringLiteral("boxx"), error);
    if (!boxx)
        return aliases;
    for (boxx->move_first(); !boxx->eof(); boxx->move_next())
        aliases.append(boxx->text(QStringLiteral("box_alias")));
    return aliases;
}

CallDetails call_details(int room, const QString &table, qint64 id, QString *error)
{
    CallDetails details;
    auto db = open_rooms(error);
    if (!db)
        return details;
    // The room and item lookups are independent, so a missing room still lets the item be read. A
    // later error overwrites an earlier one in the error text.
    if (auto boxx = seek_key(*db, QStringLiteral("boxx"), room, error)) {
        details.room_found = true;
        details.alias = boxx->text(QStringLiteral("box_alias"));
    }
    if (auto t = seek_key(*db, table, id, error)) {
        details.item.found = true;
        details.item.name = t->text(QStringLiteral("name"));
        details.item.price = t->money(QStringLiteral("price"));
    }
    return details;
}

bool read_rooms_file(RoomsFileFacts *facts, bool wait_for_lock, QString *error)
{
    std::unique_ptr<store::Database> db;
    // With the lock wait, the file is opened exclusively like any operation. Without it, the file
    // is opened read-only with a zero busy timeout, still through open_checked.
    if (wait_for_lock) {
        db = open_rooms(error);
    } else {
        store::OpenOptions options;
        options.read_only = true;
        options.busy_timeout_ms = 0;
        options.password = rooms_db_password();
        db = open_checked(rooms_db_path(), options, error);
    }
    if (!db)
        return false;
    RoomsFileFacts read;
    auto boxx = db->open_table(QStringLiteral("boxx"));
    if (!boxx) {
        set_error(error, db->error());
        return false;
    }
    for (boxx->move_first(); !boxx->eof(); boxx->move_next())
        read.ips.insert(boxx->field(QStringLiteral("box_num")).toInt(), boxx->text(QStringLiteral("box_ip")));
    // The loop also ends on a read error, so the error text tells a failed read apart from the
    // table's end.
    if (!boxx->error().isEmpty()) {
        set_error(error, boxx->error());
        return false;
    }
    for (const char *name : {"wine", "disc", "cafe", "coco"}) {
        const QString table_name = QString::fromLatin1(name);
        auto table = db->open_table(table_name);
        if (!table) {
            set_error(error, db->error());
            return false;
        }
        // operator[] creates the set, so an empty catalogue still appears as an empty set.
        QSet<qint64> &codes = read.item_codes[table_name];
        for (table->move_first(); !table->eof(); table->move_next())
            codes.insert(table->field(QStringLiteral("ID")).toLongLong());
        if (!table->error().isEmpty()) {
            set_error(error, table->error());
            return false;
        }
    }
    *facts = std::move(read);
    return true;
}

bool append_journal(const JournalRow &row, QString *error)
{
    auto db = open_journal(error);
    // False when the journal cannot be opened, with the open's reason in the error text.
    return db && billing::append_row(*db, row, error);
}

std::unique_ptr<store::Database> open_journal(QString *error)
{
    return open_db(journal_db_path(), journal_db_password(), error);
}

}  // namespace ktv::barstation
