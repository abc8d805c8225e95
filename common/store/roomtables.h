#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

/**
 * The station's room and catalogue tables in value1.mdb as its editors use
 * them: rooms (boxx), the four periods of the day (times) and the catalogue
 * tables (wine, disc, cafe, coco). Every operation but the catalogue view
 * opens the file exclusively, does its work and closes it before it returns.
 * A failure gives false or nullopt with the reason in \a error.
 */
namespace ktv::store {

class Database;
class Table;

/** Where value1.mdb lies and its password. */
struct RoomsFile
{
    QString path;
    QString password;
};

/** One row of boxx as the room editor shows it; the prices as their text ("0", "12.5"). */
struct RoomRow
{
    qint64 box_num = 0;
    QString box_alias;
    QString box_ip;
    std::array<QString, 4> timevalue;
    QString bak;
};

/** The room numbers of boxx in key order. */
std::optional<QList<qint64>> room_numbers(const RoomsFile &file, QString *error = nullptr);

/** Room \a number; nullopt with an empty \a error when boxx has no such row. */
std::optional<RoomRow> find_room(const RoomsFile &file, qint64 number, QString *error = nullptr);

/**
 * Appends room \a number as the room editor adds one: alias "包厢" followed
 * by the number as \a typed, IP "127.0.0.1", prices 0, remark one blank.
 */
bool add_room(const RoomsFile &file, qint64 number, const QString &typed, QString *error = nullptr);

/**
 * Writes alias, IP, the four prices (the leading number of each text, 0 for
 * none) and remark of an existing room. False with an empty \a error when the
 * room has no row (nothing is written then).
 */
bool update_room(const RoomsFile &file, const RoomRow &row, QString *error = nullptr);

/**
 * Replaces every row of boxx by rooms 1 .. \a rooms in their reset state
 * ("包房" + i, "127.0.0.1", prices 0, remark one blank), all in one
 * transaction: on failure boxx keeps its old rows.
 */
bool reset_rooms(const RoomsFile &file, int rooms, QString *error = nullptr);

/** The eight period texts times0 .. times7, exactly as typed. */
using PeriodTexts = std::array<QString, 8>;

/**
 * The single row of times. When the table has no row, one is created with
 * eight empty texts first, so the period table always has a row to show and save.
 */
std::optional<PeriodTexts> read_periods(const RoomsFile &file, QString *error = nullptr);
/** Writes the single row of times (creating it when missing). */
bool write_periods(const RoomsFile &file, const PeriodTexts &texts, QString *error = nullptr);

/** The catalogue tables and what a caller may name: any other name means "wine". */
QString catalogue_table_for(const QString &rec_set);

/** The item codes (ID) of catalogue \a table in key order. */
std::optional<QList<qint64>> item_codes(const RoomsFile &file, const QString &table, QString *error = nullptr);

/** One catalogue item as the editor shows it; the price as its text ("" when none is set). */
struct CatalogueRow
{
    qint64 id = 0;
    QString name;
    QString price;
    QString photo;
};

/**
 * The catalogue editor's shared view of one catalogue table, open for as long
 * as the editor is: it keeps value1.mdb open without locking it between
 * operations, and one current row that saving and deleting act on.
 */
class CatalogueView
{
public:
    CatalogueView();
    ~CatalogueView();
    CatalogueView(const CatalogueView &) = delete;
    CatalogueView &operator=(const CatalogueView &) = delete;

    /** Opens the view of \a table; the first row (if any) becomes current. */
    bool open(const RoomsFile &file, const QString &table);
    bool is_open() const;

    /** The current row; nullopt when there is none (an empty table, after a delete). */
    std::optional<CatalogueRow> current() const;
    /** Makes the first row with \a id current ("ID=" + id); false when there is none. */
    bool find(qint64 id);
    /** Appends a row with the store's defaults, saves it and makes it current; its ID. */
    std::optional<qint64> add();
    /** Writes name, price and picture path into the current row and saves it. */
    bool save(const QString &name, int price, const QString &photo);
    /** Deletes the current row; afterwards no row is current. */
    bool remove_current();

    QString error() const { return m_error; }

private:
    bool fail(const QString &text);
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Table> m_table;
    std::optional<qint64> m_current;
    QString m_error;
};

}  // namespace ktv::store
