#pragma once

#include <QList>
#include <QObject>
#include <QString>

/**
 * What the drink page of a room console shows: four rows of one catalogue
 * table (wine, disc, cafe or coco of the console's copy of value1.mdb) with
 * name, price and a quantity the guest sets, the highlighted row and where
 * the next page begins. The copy is opened exclusively for the moment of
 * loading four rows and closed again.
 */
namespace ktv::store {

/** One row of the drink page. */
struct DrinkRow
{
    qint64 id = 0;         ///< ID of the item in its table
    QString name;
    QString price;         ///< the price as the catalogue holds it, as text
    qint64 quantity = 1;   ///< never below 1, no upper limit
};

class DrinkList : public QObject
{
    Q_OBJECT
public:
    static constexpr int row_count = 4;

    /**
     * \a database is the catalogue copy, \a password its password, \a table
     * the catalogue table shown.
     */
    DrinkList(QString database, QString password, QString table, QObject *parent = nullptr);

    /**
     * Loads four rows from the item with ID \a start_id (the first item when
     * there is none), repeating from the first item after the last one; the
     * quantities become 1 and the highlight stays. False, with error(), when
     * the copy or the table cannot be read or the table is empty; the rows
     * shown stay as they were.
     */
    bool load(qint64 start_id = 1);
    /** Page down: the four items after the last row shown. */
    bool page_down() { return load(m_next_id); }
    /**
     * Page up: the four items before the first row shown, going round from
     * the first items to the last ones.
     */
    bool page_up();

    /** Highlight up (before row 0 comes row 3) or down (after row 3 comes row 0). */
    void move_highlight(int delta);
    /** The highlighted row's quantity down by one (not below 1) or up by one. */
    void change_quantity(int delta);

    const QList<DrinkRow> &rows() const { return m_rows; }
    int row_index() const { return m_row_index; }
    const DrinkRow &current() const { return m_rows.at(m_row_index); }
    /** ID of the item that follows the last row shown. */
    qint64 next_id() const { return m_next_id; }
    QString table() const { return m_table; }
    bool loaded() const { return m_rows.size() == row_count; }
    QString error() const { return m_error; }

Q_SIGNALS:
    /** Rows, quantities or the highlight changed. */
    void changed();

private:
    struct Item
    {
        qint64 id;
        QString name;
        QString price;
    };
    /** Every item of the table in ID order; false with m_error when it cannot. */
    bool read_items(QList<Item> *items);
    void show_from(const QList<Item> &items, qsizetype first);

    QString m_database;
    QString m_password;
    QString m_table;
    QList<DrinkRow> m_rows;
    int m_row_index = 0;
    qint64 m_next_id = 1;
    QString m_error;
};

}  // namespace ktv::store
