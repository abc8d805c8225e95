/*
 * Checks DrinkList, which shows a table of a password-protected Rooms database four rows at a
 * time. The fixture builds each test's catalogue in a fresh temporary folder, adding items and
 * then deleting some so the IDs have gaps. A list is loaded from a start ID and then paged up or
 * down; pages wrap round the table, and next_id gives where the next page down starts. A load that
 * fails leaves loaded() false with an error set, and a page that fails keeps the rows already
 * shown.
 */
#include "store/drinklist.h"

#include "store/database.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ktv::store;

namespace {

const QString password = QStringLiteral("qetrz480315");

/** The rows' IDs in order. */
QList<qint64> ids(const DrinkList &list)
{
    QList<qint64> out;
    for (const DrinkRow &row : list.rows())
        out.append(row.id);
    return out;
}

// Each test gets a new QTemporaryDir, so value1.mdb is built from nothing every time.
class DrinkListTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("value1.mdb")); }

    /** A catalogue whose table disc holds the items with \a kept IDs of 1..\a made (the others deleted). */
    void catalogue(int made, const QList<qint64> &kept)
    {
        QString error;
        auto db = Database::create(path(), Schema::Rooms, password, &error);
        ASSERT_TRUE(db) << error.toStdString();
        auto disc = db->open_table(QStringLiteral("disc"));
        // The tests expect IDs 1 to made in adding order; every item is added before any is
        // deleted, so deletion leaves exactly the gaps that kept names.
        for (int n = 1; n <= made; ++n) {
            disc->add_new();
            disc->set_field(QStringLiteral("name"), QStringLiteral("小碟%1").arg(n));
            disc->set_field(QStringLiteral("price"), n);
            // ASSERT here returns from catalogue only; the calling test then goes on with whatever
            // was built.
            ASSERT_TRUE(disc->update()) << disc->error().toStdString();
        }
        for (disc->move_first(); !disc->eof(); disc->move_next()) {
            if (!kept.contains(disc->field(QStringLiteral("ID")).toLongLong())) {
                ASSERT_TRUE(disc->remove());
            }
        }
    }

    QTemporaryDir m_dir;
};

}  // namespace

// Traced: load(1) finds no ID 1 and starts at 2, showing 2, 3, 5, 8 with 9 next; page down from 9
// shows 9 and 12, then wraps to 2 and 3.
TEST_F(DrinkListTest, RowsGoRoundTheTableAndPagesFollowEachOther)
{
    // IDs with gaps, as the catalogue editor leaves them after deleting items.
    catalogue(12, {2, 3, 5, 8, 9, 12});
    DrinkList list(path(), password, QStringLiteral("disc"));

    struct Step
    {
        const char *what;
        int action;  // 0 load(start), 1 page down, 2 page up
        qint64 start;
        QList<qint64> rows;
        qint64 next;
    } steps[] = {
        {"from ID 1, which is gone: the first item", 0, 1, {2, 3, 5, 8}, 9},
        {"page down continues after the last row", 1, 0, {9, 12, 2, 3}, 5},
        {"page down again", 1, 0, {5, 8, 9, 12}, 2},
        {"page up: the four before the first row", 2, 0, {9, 12, 2, 3}, 5},
        {"page up again", 2, 0, {2, 3, 5, 8}, 9},
        {"page up from the first item goes round to the last ones", 2, 0, {5, 8, 9, 12}, 2},
        {"from an ID that exists", 0, 12, {12, 2, 3, 5}, 8},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        bool ok = false;
        switch (s.action) {
        case 0: ok = list.load(s.start); break;
        case 1: ok = list.page_down(); break;
        default: ok = list.page_up(); break;
        }
        // ASSERT stops at the first failed step, since every later step starts from the page this
        // one left.
        ASSERT_TRUE(ok) << list.error().toStdString();
        EXPECT_EQ(ids(list), s.rows);
        EXPECT_EQ(list.next_id(), s.next);
    }
    EXPECT_EQ(list.rows().first().name, QStringLiteral("小碟12"));
    // The price was stored as the number 12 and comes back as text.
    EXPECT_EQ(list.rows().first().price, QStringLiteral("12"));
}

TEST_F(DrinkListTest, ASingleItemFillsEveryRow)
{
    catalogue(3, {3});
    DrinkList list(path(), password, QStringLiteral("disc"));
    ASSERT_TRUE(list.load());
    // One item is repeated to fill all four rows, and paging up wraps onto the same item.
    EXPECT_EQ(ids(list), (QList<qint64>{3, 3, 3, 3}));
    ASSERT_TRUE(list.page_up());
    EXPECT_EQ(ids(list), (QList<qint64>{3, 3, 3, 3}));
}

TEST_F(DrinkListTest, QuantitiesStayAtOneOrMoreAndReturnToOneOnEveryLoad)
{
    catalogue(5, {1, 2, 3, 4, 5});
    DrinkList list(path(), password, QStringLiteral("disc"));
    ASSERT_TRUE(list.load());
    // At 1, a step down leaves 1; 40000 steps up then reach 40001.
    list.change_quantity(-1);
    EXPECT_EQ(list.current().quantity, 1);
    for (int i = 0; i < 40000; ++i)
        list.change_quantity(1);
    EXPECT_EQ(list.current().quantity, 40001);  // past a 16-bit count
    // Moving up from the first row wraps to the last, index 3; after page down the highlight stays
    // on row 3 and every quantity, the one just raised included, is back to 1.
    list.move_highlight(-1);
    EXPECT_EQ(list.row_index(), 3);
    list.change_quantity(1);
    ASSERT_TRUE(list.page_down());
    EXPECT_EQ(list.row_index(), 3);
    for (const DrinkRow &row : list.rows())
        EXPECT_EQ(row.quantity, 1);
}

TEST_F(DrinkListTest, APageThatCannotLoadKeepsWhatIsShown)
{
    catalogue(5, {1, 2, 3, 4, 5});
    struct Case
    {
        const char *what;
        QString file;
        QString password;
        QString table;
    } cases[] = {
        {"no copy", m_dir.filePath(QStringLiteral("none.mdb")), password, QStringLiteral("disc")},
        {"empty table", path(), password, QStringLiteral("wine")},
        {"no such table", path(), password, QStringLiteral("boxx2")},
        {"wrong password", path(), QStringLiteral("x"), QStringLiteral("disc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DrinkList list(c.file, c.password, c.table);
        EXPECT_FALSE(list.load());
        EXPECT_FALSE(list.loaded());
        EXPECT_FALSE(list.error().isEmpty());
        // The list never loaded, so this call has no row to change.
        list.change_quantity(1);  // nothing to change, nothing breaks
    }
    // A copy that goes away between pages: the rows shown stay.
    DrinkList list(path(), password, QStringLiteral("disc"));
    ASSERT_TRUE(list.load());
    // The file goes after a successful load, so page_down fails and the rows from that load stay.
    ASSERT_TRUE(QFile::remove(path()));
    EXPECT_FALSE(list.page_down());
    EXPECT_EQ(ids(list), (QList<qint64>{1, 2, 3, 4}));
}
