/*
 * Reads and writes the room list, the period texts and the catalogue tables of value1.mdb. Each
 * free function opens the file exclusively for its one operation and closes it when its Database
 * goes out of scope, so no lock outlives the call. CatalogueView instead keeps a non-exclusive
 * connection and its table open between calls. It remembers the chosen item only by its ID and
 * finds that row again before each read, save or delete. Failures come back as false or nullopt
 * with the reason in the error text.
 */
#include "store/roomtables.h"

#include "store/barfiles.h"
#include "store/database.h"
#include "text/numbers.h"

namespace ktv::store {
namespace {

bool set_error(QString *error, const QString &text)
{
    // A null error pointer is allowed; returning false lets callers write return set_error(...).
    if (error)
        *error = text;
    return false;
}

std::unique_ptr<Database> open_exclusive(const RoomsFile &file, QString *error)
{
    OpenOptions options;
    options.exclusive = true;
    options.password = file.password;
    return Database::open(file.path, options, error);
}

/** Table \a name in key order, or null with the reason in \a error. */
std::unique_ptr<Table> keyed(Database &db, const QString &name, QString *error)
{
    auto table = db.open_table(name);
    if (!table) {
        set_error(error, db.error());
        return nullptr;
    }
    // With PrimaryKey chosen, walks follow the key order and seek() looks up by key.
    if (!table->set_index(QStringLiteral("PrimaryKey"))) {
        set_error(error, table->error());
        return nullptr;
    }
    return table;
}

QString number_field_text(const QVariant &v)
{
    if (v.isNull())
        return QString();
    // Double values go through text::number_text; integers and text use QVariant's own conversion,
    // and NULL gives empty text.
    if (v.typeId() == QMetaType::Double)
        return QString::fromLatin1(text::number_text(v.toDouble()));
    return v.toString();
}

/** The numbers of the key field \a key of \a table in key order. */
std::optional<QList<qint64>> keys_of(const RoomsFile &file, const QString &table, const QString &key, QString *error)
{
    auto db = open_exclusive(file, error);
    if (!db)
        return std::nullopt;
    auto t = keyed(*db, table, error);
    if (!t)
        return std::nullopt;
    QList<qint64> keys;
    for (t->move_first(); !t->eof(); t->move_next())
        keys.append(t->field(key).toLongLong());
    // Checked after the walk, since the loop ends on eof() alone and a read failure shows only in
    // the table's error.
    if (!t->error().isEmpty()) {
        set_error(error, t->error());
        return std::nullopt;
    }
    return keys;
}

void set_room_defaults(Table &boxx, qint64 number, const QString &alias)
{
    boxx.set_field(QStringLiteral("box_num"), number);
    boxx.set_field(QStringLiteral("box_alias"), alias);
    // A new room gets the loopback address, 0 in timevalue1 to timevalue4 and a single space in
    // bak.
    boxx.set_field(QStringLiteral("box_ip"), QStringLiteral("127.0.0.1"));
    for (int t = 1; t <= 4; ++t)
        boxx.set_field(QStringLiteral("timevalue%1").arg(t), 0);
    boxx.set_field(QStringLiteral("bak"), QStringLiteral(" "));
}

QString period_field(int k) { return QStringLiteral("times%1").arg(k); }

}  // namespace

std::optional<QList<qint64>> room_numbers(const RoomsFile &file, QString *error)
{
    return keys_of(file, QStringLiteral("boxx"), QStringLiteral("box_num"), error);
}

std::optional<RoomRow> find_room(const RoomsFile &file, qint64 number, QString *error)
{
    // Cleared first so that nullopt with an empty error means no such room, while a failed open or
    // seek leaves a reason.
    set_error(error, QString());
    auto db = open_exclusive(file, error);
    if (!db)
        return std::nullopt;
    auto boxx = keyed(*db, QStringLiteral("boxx"), error);
    if (!boxx)
        return std::nullopt;
    if (!boxx->seek(number)) {
        set_error(error, boxx->error());
        return std::nullopt;
    }
    if (boxx->no_match())
        return std::nullopt;
    RoomRow row;
    row.box_num = boxx->field(QStringLiteral("box_num")).toLongLong();
    row.box_alias = boxx->text(QStringLiteral("box_alias"));
    row.box_ip = boxx->text(QStringLiteral("box_ip"));
    for (int t = 0; t < 4; ++t)
        row.timevalue[size_t(t)] = number_field_text(boxx->field(QStringLiteral("timevalue%1").arg(t + 1)));
    row.bak = boxx->text(QStringLiteral("bak"));
    return row;
}

bool add_room(const RoomsFile &file, qint64 number, const QString &typed, QString *error)
{
    auto db = open_exclusive(file, error);
    if (!db)
        return false;
    auto boxx = keyed(*db, QStringLiteral("boxx"), error);
    if (!boxx)
        return false;
    boxx->add_new();
    // The alias is the fixed prefix followed by the text the user typed; update() saves the new
    // row in one transaction.
    set_room_defaults(*boxx, number, QStringLiteral(u"包厢") + typed);
    if (!boxx->update())
        return set_error(error, boxx->error());
    return true;
}

bool update_room(const RoomsFile &file, const RoomRow &row, QString *error)
{
    // Cleared first: a room that is not found returns false with an empty error, which tells it
    // apart from a failure.
    set_error(error, QString());
    auto db = open_exclusive(file, error);
    if (!db)
        return false;
    auto boxx = keyed(*db, QStringLiteral("boxx"), error);
    if (!boxx)
        return false;
    if (!boxx->seek(row.box_num))
        return set_error(error, boxx->error());
    if (boxx->no_match())
        return false;
    boxx->edit();
    boxx->set_field(QStringLiteral("box_ip"), row.box_ip);
    boxx->set_field(QStringLiteral("box_alias"), row.box_alias);
    for (int t = 0; t < 4; ++t)
        boxx->set_field(QStringLiteral("timevalue%1").arg(t + 1), text::leading_number(row.timevalue[size_t(t)]));
    boxx->set_field(QStringLiteral("bak"), row.bak);
    if (!boxx->update())
        return set_error(error, boxx->error());
    return true;
}

bool reset_rooms(const RoomsFile &file, int rooms, QString *error)
{
    auto db = open_exclusive(file, error);
    if (!db)
        return false;
    // Deleting every room and appending the new set share one transaction, so any failure rolls
    // back to the old room list.
    if (!db->begin())
        return set_error(error, db->error());
    auto boxx = keyed(*db, QStringLiteral("boxx"), error);
    if (!boxx) {
        db->rollback();
        return false;
    }
    boxx->move_first();
    while (!boxx->eof()) {
        if (!boxx->remove()) {
            set_error(error, boxx->error());
            db->rollback();
            return false;
        }
        // remove() leaves the cursor on the deleted row, so move_next() reaches the row after it
        // and none is skipped.
        boxx->move_next();
    }
    if (!append_reset_rooms(*boxx, rooms, error)) {
        db->rollback();
        return false;
    }
    if (!db->commit())
        return set_error(error, db->error());
    return true;
}

std::optional<PeriodTexts> read_periods(const RoomsFile &file, QString *error)
{
    auto db = open_exclusive(file, error);
    if (!db)
        return std::nullopt;
    auto times = db->open_table(QStringLiteral("times"));
    if (!times) {
        set_error(error, db->error());
        return std::nullopt;
    }
    // The eight texts are the fields times0 to times7 of the first row in row order.
    times->move_first();
    PeriodTexts texts;
    if (times->eof()) {
        // eof() right after move_first() means either an empty table or a read failure; error()
        // tells which.
        if (!times->error().isEmpty()) {
            set_error(error, times->error());
            return std::nullopt;
        }
        // An empty table gets one row of eight empty texts, and the default-constructed texts are
        // returned.
        times->add_new();
        for (int k = 0; k < 8; ++k)
            times->set_field(period_field(k), QString(QStringLiteral("")));
        if (!times->update()) {
            set_error(error, times->error());
            return std::nullopt;
        }
        return texts;
    }
    for (int k = 0; k < 8; ++k)
        texts[size_t(k)] = times->text(period_field(k));
    return texts;
}

bool write_periods(const RoomsFile &file, const PeriodTexts &texts, QString *error)
{
    auto db = open_exclusive(file, error);
    if (!db)
        return false;
    auto times = db->open_table(QStringLiteral("times"));
    if (!times)
        return set_error(error, db->error());
    times->move_first();
    // Writes into the first row, adding one when the table has none.
    if (times->eof()) {
        if (!times->error().isEmpty())
            return set_error(error, times->error());
        times->add_new();
    } else {
        times->edit();
    }
    for (int k = 0; k < 8; ++k)
        times->set_field(period_field(k), texts[size_t(k)]);
    if (!times->update())
        return set_error(error, times->error());
    return true;
}

QString catalogue_table_for(const QString &rec_set)
{
    // Any other name, including another spelling such as "Wine", falls back to wine.
    for (const char *name : {"wine", "disc", "cafe", "coco"}) {
        if (rec_set == QLatin1String(name))
            return rec_set;
    }
    return QStringLiteral("wine");
}

std::optional<QList<qint64>> item_codes(const RoomsFile &file, const QString &table, QString *error)
{
    return keys_of(file, catalogue_table_for(table), QStringLiteral("ID"), error);
}

CatalogueView::CatalogueView() = default;
CatalogueView::~CatalogueView() = default;

bool CatalogueView::fail(const QString &text)
{
    m_error = text;
    return false;
}

bool CatalogueView::open(const RoomsFile &file, const QString &table)
{
    // Cleared before reopening so a failed open leaves is_open() false and no item chosen.
    m_table.reset();
    m_current.reset();
    OpenOptions options;
    options.password = file.password;
    // Not exclusive, because the view stays open between calls.
    m_db = Database::open(file.path, options, &m_error);
    if (!m_db)
        return false;
    m_table = keyed(*m_db, catalogue_table_for(table), &m_error);
    if (!m_table) {
        m_db.reset();
        return false;
    }
    m_table->move_first();
    // The first item in key order becomes current; an empty table leaves none.
    if (!m_table->eof())
        m_current = m_table->field(QStringLiteral("ID")).toLongLong();
    return true;
}

bool CatalogueView::is_open() const
{
    return m_table != nullptr;
}

std::optional<CatalogueRow> CatalogueView::current() const
{
    if (!m_table || !m_current)
        return std::nullopt;
    // The shared view follows the table: the row is found again by its code.
    if (!m_table->find_first(QStringLiteral("ID=%1").arg(*m_current)) || m_table->no_match())
        return std::nullopt;
    CatalogueRow row;
    row.id = *m_current;
    row.name = m_table->text(QStringLiteral("name"));
    row.price = number_field_text(m_table->field(QStringLiteral("price")));
    row.photo = m_table->text(QStringLiteral("photo"));
    return row;
}

bool CatalogueView::find(qint64 id)
{
    if (!m_table)
        return fail(QStringLiteral("the catalogue is not open"));
    if (!m_table->find_first(QStringLiteral("ID=%1").arg(id)))
        return fail(m_table->error());
    // An unknown ID returns false without touching the chosen item or the error text.
    if (m_table->no_match())
        return false;
    m_current = id;
    return true;
}

std::optional<qint64> CatalogueView::add()
{
    if (!m_table) {
        fail(QStringLiteral("the catalogue is not open"));
        return std::nullopt;
    }
    m_table->add_new();
    // The new ID is readable right after add_new(); the row is saved with no other field set here.
    const qint64 id = m_table->field(QStringLiteral("ID")).toLongLong();
    if (!m_table->update()) {
        fail(m_table->error());
        return std::nullopt;
    }
    m_current = id;
    return id;
}

bool CatalogueView::save(const QString &name, int price, const QString &photo)
{
    if (!m_table || !m_current)
        return fail(QStringLiteral("no item is chosen"));
    // Both a failed search and a vanished row stop the save; the vanished row gets its own message
    // when the table reports no error.
    if (!m_table->find_first(QStringLiteral("ID=%1").arg(*m_current)) || m_table->no_match())
        return fail(m_table->error().isEmpty() ? QStringLiteral("item %1 no longer exists").arg(*m_current) : m_table->error());
    m_table->edit();
    m_table->set_field(QStringLiteral("name"), name);
    // The price is stored as a whole number.
    m_table->set_field(QStringLiteral("price"), price);
    m_table->set_field(QStringLiteral("photo"), photo);
    if (!m_table->update())
        return fail(m_table->error());
    return true;
}

bool CatalogueView::remove_current()
{
    if (!m_table || !m_current)
        return fail(QStringLiteral("no item is chosen"));
    if (!m_table->find_first(QStringLiteral("ID=%1").arg(*m_current)) || m_table->no_match())
        return fail(m_table->error().isEmpty() ? QStringLiteral("item %1 no longer exists").arg(*m_current) : m_table->error());
    if (!m_table->remove())
        return fail(m_table->error());
    // No item is chosen afterwards, so current() gives nothing and save() and remove_current()
    // fail until find() or add().
    m_current.reset();
    return true;
}

}  // namespace ktv::store
