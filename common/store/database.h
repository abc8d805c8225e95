#pragma once

#include "billing/money.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct sqlite3;

/**
 * The table store: the ".mdb" files of the system as SQLite 3 databases,
 * offered through the small set of table operations the programs use
 * (open, execute the singer-table statements, open a table, choose an index
 * by name, seek "=", walk, read/set fields, add/edit/delete/update).
 *
 * Every failure (missing file, wrong password, locked file, damaged file,
 * unknown table or index) comes back as a false/null result with a clear
 * message in error(); nothing throws and nothing ends the program.
 */
namespace ktv::store {

class Statement;
class Table;

struct OpenOptions
{
    bool exclusive = false;       ///< take SQLite's exclusive lock for each operation
    QString password;             ///< checked against the verifier kept in the file; empty = none
    int busy_timeout_ms = 2000;   ///< give up on a locked file after this long
    bool read_only = false;
    /** Run SQLite's quick check at open, so a damaged file is refused before any work starts. */
    bool quick_check = true;
};

/** The kinds of database file the system knows, with their schemas. */
enum class Schema {
    SongLibrary,   ///< song_qv.mdb: song_lib
    SingerTable,   ///< star_py.mdb / star_pynew.mdb: star_py
    Rooms,         ///< value1.mdb: boxx, times, wine, disc, cafe, coco
    Journal,       ///< detail.mdb: cus_waste
};

class Database
{
public:
    /** Opens an existing file. Returns null with a message in \a error when it cannot. */
    static std::unique_ptr<Database> open(const QString &path, const OpenOptions &options,
                                          QString *error = nullptr);
    /**
     * Creates a new file with the schema of \a kind and the password verifier
     * (admin tools only: the running programs never create database files).
     */
    static std::unique_ptr<Database> create(const QString &path, Schema kind,
                                            const QString &password, QString *error = nullptr);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    /** Runs one statement (the singer table's DROP/CREATE) as one transaction. */
    bool execute(const QString &statement);
    /** Opens a table for direct access; null with error() set when it does not exist. */
    std::unique_ptr<Table> open_table(const QString &name);

    /** Groups many writes into one transaction (bulk loads, generation). */
    bool begin();
    bool commit();
    void rollback();

    /** True between begin() and commit()/rollback(). */
    bool in_transaction() const;

    QString error() const { return m_error; }
    QString path() const { return m_path; }
    const OpenOptions &options() const { return m_options; }

private:
    Database(sqlite3 *db, QString path, OpenOptions options);
    /** Adds the columns of later formats an older file lacks (store/schema.h), each in one transaction. */
    static bool add_missing_columns(Database &db, QString *error);
    friend class Table;
    friend class Transaction;
    friend class Statement;

    sqlite3 *m_db = nullptr;
    QString m_path;
    OpenOptions m_options;
    QString m_error;
    /** Tables hold a copy; it turns null when the database closes, so a table left open fails cleanly. */
    std::shared_ptr<Database *> m_self;
    /** Bumped by every write; a table whose rows were read before another writer's change reads them again. */
    quint64 m_generation = 0;
};

/**
 * A table-type cursor. After set_index() it visits every row exactly once in
 * the order of that index ("PrimaryKey", "song_num", "s_name", "star_name",
 * "calldate"); without an index, in row order.
 */
class Table
{
public:
    ~Table();

    bool set_index(const QString &name);
    /** Positions on the first row (in index order) whose key equals \a key. */
    bool seek(const QVariant &key);
    bool no_match() const { return m_no_match; }

    void move_first();
    void move_next();
    bool eof() const;
    qint64 record_count() const;

    /**
     * The value of a field of the current row (or of the row being added or
     * edited): whole numbers as qlonglong, text as QString, NULL as a null
     * QVariant. Amount columns (cus_waste.thisvalue) come as text with four
     * decimals ("12.5000"); money() gives them as Money.
     */
    QVariant field(const QString &name) const;
    /** Text field as UTF-8-decoded text ("" for NULL). */
    QString text(const QString &name) const;
    /**
     * An amount field as fixed-point money (0 for NULL or text that is not an
     * amount). A whole-number field such as a catalogue price reads as whole
     * yuan, so quantity * money("price") is exact.
     */
    Money money(const QString &name) const;
    /**
     * Sets a field of the row being added or edited. QString is stored as
     * text; QByteArray is taken as GBK text; QDate as 'YYYY-MM-DD'; QTime as
     * 'HH:MM:SS'; a Money (QVariant::fromValue) or a number as an amount in
     * amount columns.
     */
    void set_field(const QString &name, const QVariant &value);
    /** Names of the table's fields in their stored order. */
    QStringList field_names() const;
    /** The table's name as stored. */
    QString name() const;

    /** Starts a new row; a counter key (ID) is readable with field() right away. */
    void add_new();
    /** Starts changing the current row. */
    void edit();
    /** Saves the row started by add_new() or edit() in one transaction. */
    bool update();
    /** Deletes the current row. The cursor stays "on" the deleted row until the next move, so move_next() goes to the row after it. */
    bool remove();
    /** Drops the row started by add_new() or the changes started by edit(). */
    void cancel_update();

    /**
     * The shared view's find-first: makes the first row (in the current
     * order) that meets \a condition current. Only "FIELD=VALUE" is understood
     * (VALUE a number or quoted text, for example "ID=12"); anything else is
     * an error. Sets no_match() like seek().
     */
    bool find_first(const QString &condition);

    QString error() const;

    /** The index chosen with set_index(); empty for row order. */
    QString index() const;

private:
    friend class Database;
    Table(Database *db, QString name);
    struct Private;
    std::unique_ptr<Private> d;
    bool m_no_match = false;
};

/** The documented default passwords, used when the settings name none. */
inline constexpr const char *default_rooms_password = "qetrz480315";
inline constexpr const char *default_journal_password = "zq_536194";

}  // namespace ktv::store
