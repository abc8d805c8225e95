/*
 * Fills the drink page from one catalogue table: read_items opens the copy exclusively, reads
 * every item in PrimaryKey order and closes it again, and show_from lays four of them out from a
 * starting index, wrapping round the list. Because show_from runs only after a successful read, a
 * failure leaves the shown rows as they were.
 */
#include "store/drinklist.h"

#include "store/database.h"

#include <QFileInfo>

namespace ktv::store {

DrinkList::DrinkList(QString database, QString password, QString table, QObject *parent)
    : QObject(parent), m_database(std::move(database)), m_password(std::move(password)), m_table(std::move(table))
{
}

bool DrinkList::read_items(QList<Item> *items)
{
    // Checked first so a missing copy gets its own message naming the path.
    if (!QFileInfo(m_database).isFile()) {
        m_error = QStringLiteral("no catalogue copy at %1").arg(m_database);
        return false;
    }
    OpenOptions options;
    options.exclusive = true;
    options.password = m_password;
    options.quick_check = false;
    auto db = Database::open(m_database, options, &m_error);
    if (!db)
        return false;
    auto table = db->open_table(m_table);
    if (!table || !table->set_index(QStringLiteral("PrimaryKey"))) {
        m_error = table ? table->error() : db->error();
        return false;
    }
    for (table->move_first(); !table->eof(); table->move_next()) {
        const QVariant price = table->field(QStringLiteral("price"));
        items->append({table->field(QStringLiteral("ID")).toLongLong(), table->text(QStringLiteral("name")),
                       price.isNull() ? QString() : price.toString()});
    }
    // The loop ends on eof() alone, so a read failure during the walk is only seen here, through
    // the table's error.
    if (!table->error().isEmpty()) {
        m_error = table->error();
        return false;
    }
    // Refusing an empty table keeps n nonzero for show_from's modulo arithmetic.
    if (items->isEmpty()) {
        m_error = QStringLiteral("the table %1 holds no items").arg(m_table);
        return false;
    }
    return true;
}

void DrinkList::show_from(const QList<Item> &items, qsizetype first)
{
    m_rows.clear();
    const qsizetype n = items.size();
    for (int r = 0; r < row_count; ++r) {
        // Wraps round: with 6 items starting at index 4 the rows are items 4, 5, 0, 1 and the next
        // page starts at item 2.
        const Item &item = items.at((first + r) % n);
        m_rows.append({item.id, item.name, item.price, 1});
    }
    m_next_id = items.at((first + row_count) % n).id;
    m_error.clear();
    Q_EMIT changed();
}

bool DrinkList::load(qint64 start_id)
{
    QList<Item> items;
    if (!read_items(&items))
        return false;
    qsizetype first = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == start_id) {
            first = i;
            break;
        }
    }
    show_from(items, first);
    return true;
}

bool DrinkList::page_up()
{
    if (!loaded())
        return load(1);
    QList<Item> items;
    if (!read_items(&items))
        return false;
    const qsizetype n = items.size();
    qsizetype shown = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (items.at(i).id == m_rows.first().id) {
            shown = i;
            break;
        }
    }
    // Four back, wrapped into range: with 10 items and the first row at index 2, ((2 - 4) % 10 +
    // 10) % 10 gives 8.
    show_from(items, ((shown - row_count) % n + n) % n);
    return true;
}

void DrinkList::move_highlight(int delta)
{
    // Row 0 with delta -1 gives ((-1 % 4) + 4) % 4 = 3.
    m_row_index = ((m_row_index + delta) % row_count + row_count) % row_count;
    Q_EMIT changed();
}

void DrinkList::change_quantity(int delta)
{
    if (!loaded())
        return;
    DrinkRow &row = m_rows[m_row_index];
    if (delta < 0 && row.quantity <= 1)
        return;
    row.quantity += delta;
    Q_EMIT changed();
}

}  // namespace ktv::store
