/*
 * Tests the room, period and catalogue storage of a bar's value1.mdb. BarFolder makes a fresh
 * folder with create_bar_files and points a RoomsFile at value1.mdb with the default password.
 * Each test then goes through the store functions, CatalogueView or CatalogueCodes, and checks the
 * results against room_numbers, find_room, read_periods or item_codes. BarFolder::execute opens
 * the database directly to set up states the store API does not produce, such as a refusing
 * trigger or a missing times row. The sample catalogue has 5 disc items and 6 wine items, and the
 * tests depend on those counts.
 */
#include "store/barfiles.h"
#include "store/cataloguecodes.h"
#include "store/database.h"
#include "store/roomtables.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ktv;
using namespace ktv::store;

namespace {

/** A bar folder with \a rooms rooms and the sample catalogue. */
struct BarFolder
{
    // Declared before file, so the folder exists when the constructor fills file from its path.
    // The folder is deleted with the BarFolder.
    QTemporaryDir dir;
    RoomsFile file;

    explicit BarFolder(int rooms = 3)
    {
        QString error;
        EXPECT_TRUE(create_bar_files(dir.path(), rooms, &error)) << error.toStdString();
        // value1.mdb is the rooms database create_bar_files made, opened with
        // default_rooms_password.
        file = {dir.filePath(QStringLiteral("value1.mdb")), QString::fromLatin1(default_rooms_password)};
    }

    /** Runs \a statement on value1.mdb directly. */
    void execute(const char *statement)
    {
        // Opens with the same password as the store calls. A failed ASSERT returns only from this
        // helper, but it still marks the test as failed.
        OpenOptions options;
        options.password = file.password;
        auto db = Database::open(file.path, options);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute(QString::fromLatin1(statement))) << db->error().toStdString();
    }
};

}  // namespace

TEST(RoomTables, RoomsAreFoundAddedAndUpdated)
{
    BarFolder bar(3);
    EXPECT_EQ(room_numbers(bar.file), std::optional<QList<qint64>>({1, 2, 3}));
    QString error;
    // A missing room yields an empty optional and leaves error empty, so callers can tell "absent"
    // from "failed".
    EXPECT_FALSE(find_room(bar.file, 7, &error));
    EXPECT_TRUE(error.isEmpty());  // not found is no error

    ASSERT_TRUE(add_room(bar.file, 7, QStringLiteral("007"), &error)) << error.toStdString();
    const auto added = find_room(bar.file, 7);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->box_alias, QStringLiteral(u"包厢007"));
    EXPECT_EQ(added->box_ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(added->bak, QStringLiteral(" "));
    EXPECT_EQ(added->timevalue, (std::array<QString, 4>{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    EXPECT_EQ(room_numbers(bar.file), std::optional<QList<qint64>>({1, 2, 3, 7}));

    RoomRow row = *added;
    row.box_alias = QStringLiteral(u"豪华包厢");
    row.box_ip = QStringLiteral("192.0.2.7");
    // Trace: "120" stays 120, "88.5yuan" keeps 88.5, "abc" has no leading number and becomes 0,
    // and an empty text also becomes 0.
    row.timevalue = {QStringLiteral("120"), QStringLiteral("88.5yuan"), QStringLiteral("abc"), QString()};
    row.bak = QStringLiteral(u"靠窗");
    ASSERT_TRUE(update_room(bar.file, row, &error)) << error.toStdString();
    const auto updated = find_room(bar.file, 7);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->box_alias, row.box_alias);
    EXPECT_EQ(updated->box_ip, row.box_ip);
    EXPECT_EQ(updated->bak, row.bak);
    // Prices keep the leading number of what was typed, 0 when there is none.
    EXPECT_EQ(updated->timevalue, (std::array<QString, 4>{QStringLiteral("120"), QStringLiteral("88.5"), QStringLiteral("0"), QStringLiteral("0")}));

    // Updating a room number that does not exist fails without an error and does not create the
    // row.
    row.box_num = 50;
    EXPECT_FALSE(update_room(bar.file, row, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(find_room(bar.file, 50));
}

// Room 90, added first, must vanish: after each reset there are exactly n numbers from 1 to n.
// Reset aliases use the prefix 包房, unlike the 包厢 that add_room gives.
TEST(RoomTables, ResetRebuildsRoomsOneToN)
{
    BarFolder bar(3);
    ASSERT_TRUE(add_room(bar.file, 90, QStringLiteral("90")));
    for (int rooms : {12, 1, 100}) {
        QString error;
        ASSERT_TRUE(reset_rooms(bar.file, rooms, &error)) << error.toStdString();
        const auto numbers = room_numbers(bar.file);
        ASSERT_TRUE(numbers);
        ASSERT_EQ(numbers->size(), rooms);
        EXPECT_EQ(numbers->first(), 1);
        EXPECT_EQ(numbers->last(), rooms);
        const auto last = find_room(bar.file, rooms);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->box_alias, QStringLiteral(u"包房%1").arg(rooms));
        EXPECT_EQ(last->box_ip, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(last->bak, QStringLiteral(" "));
        EXPECT_EQ(last->timevalue, (std::array<QString, 4>{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    }
}

TEST(RoomTables, AFailedResetKeepsTheOldRooms)
{
    BarFolder bar(3);
    RoomsFile wrong = bar.file;
    wrong.password = QStringLiteral("wrong");
    QString error;
    // A wrong password fails before anything changes and gives a message.
    EXPECT_FALSE(reset_rooms(wrong, 12, &error));
    EXPECT_FALSE(error.isEmpty());
    // A room the file refuses halfway through: the whole reset is undone.
    bar.execute("CREATE TRIGGER no_big BEFORE INSERT ON boxx WHEN NEW.box_num > 2 BEGIN SELECT RAISE(ABORT, 'full'); END");
    // The trigger refuses inserts only, so the existing room 3 is untouched by it. Reset would
    // delete rooms 1 to 3, reinsert 1 and 2, then fail at 3. Reading back 1, 2, 3 proves the
    // deletions were rolled back too.
    EXPECT_FALSE(reset_rooms(bar.file, 12, &error));
    EXPECT_EQ(room_numbers(bar.file), std::optional<QList<qint64>>({1, 2, 3}));
}

// Eight period texts are stored verbatim: surrounding spaces, empty text and non-time words all
// come back unchanged.
TEST(RoomTables, PeriodTextsAreKeptExactlyAsTyped)
{
    BarFolder bar;
    EXPECT_EQ(read_periods(bar.file), std::optional<PeriodTexts>(PeriodTexts{}));
    const PeriodTexts typed = {QStringLiteral("10:00"), QStringLiteral("14:00"), QStringLiteral(u"下午两点"),
                               QStringLiteral(" 18:00 "), QString(), QStringLiteral("not a time"),
                               QStringLiteral("22:00"), QStringLiteral("02:00")};
    ASSERT_TRUE(write_periods(bar.file, typed));
    EXPECT_EQ(read_periods(bar.file), std::optional<PeriodTexts>(typed));

    // With no row at all, reading makes the one row with empty texts, and saving fills it.
    bar.execute("DELETE FROM times");
    EXPECT_EQ(read_periods(bar.file), std::optional<PeriodTexts>(PeriodTexts{}));
    ASSERT_TRUE(write_periods(bar.file, typed));
    EXPECT_EQ(read_periods(bar.file), std::optional<PeriodTexts>(typed));
    bar.execute("DELETE FROM times");
    ASSERT_TRUE(write_periods(bar.file, typed));
    EXPECT_EQ(read_periods(bar.file), std::optional<PeriodTexts>(typed));
    OpenOptions options;
    options.password = bar.file.password;
    auto db = Database::open(bar.file.path, options);
    ASSERT_TRUE(db);
    // Two creations and two saves still leave one row, so neither path adds a duplicate.
    EXPECT_EQ(db->open_table(QStringLiteral("times"))->record_count(), 1);
}

TEST(RoomTables, CatalogueNamesFallBackToWine)
{
    // Only the four exact names map to themselves. Unknown, empty and upper-case names all map to
    // wine, so the match is case-sensitive.
    const struct { const char *given, *table; } cases[] = {
        {"wine", "wine"}, {"disc", "disc"}, {"cafe", "cafe"}, {"coco", "coco"},
        {"beer", "wine"}, {"", "wine"}, {"WINE", "wine"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(catalogue_table_for(QLatin1String(c.given)), QLatin1String(c.table)) << c.given;
}

TEST(RoomTables, CatalogueViewAddsChangesAndDeletesItems)
{
    BarFolder bar;
    const auto before = item_codes(bar.file, QStringLiteral("disc"));
    ASSERT_TRUE(before);
    ASSERT_EQ(before->size(), 5);

    CatalogueView view;
    ASSERT_TRUE(view.open(bar.file, QStringLiteral("disc"))) << view.error().toStdString();
    ASSERT_TRUE(view.current());
    EXPECT_EQ(view.current()->id, before->first());  // the view starts on its first row

    // add returns a code above every existing one and makes the new empty item current. It is in
    // item_codes before any save.
    const std::optional<qint64> id = view.add();
    ASSERT_TRUE(id);
    EXPECT_GT(*id, before->last());
    const auto fresh = view.current();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->id, *id);
    EXPECT_EQ(fresh->name, QString());
    EXPECT_EQ(fresh->price, QString());
    EXPECT_EQ(item_codes(bar.file, QStringLiteral("disc"))->last(), *id);  // saved at once

    // The price is given as a number and read back as the text "-5". The photo path is kept as
    // given.
    ASSERT_TRUE(view.save(QStringLiteral(u"薯条"), -5, QStringLiteral("/photos/chips.jpg"))) << view.error().toStdString();
    // Moving to another item and back shows the saved values come back from the view's data, not
    // only from the row just edited.
    ASSERT_TRUE(view.find(before->at(1)));
    ASSERT_TRUE(view.find(*id));
    EXPECT_EQ(view.current()->name, QStringLiteral(u"薯条"));
    EXPECT_EQ(view.current()->price, QStringLiteral("-5"));
    EXPECT_EQ(view.current()->photo, QStringLiteral("/photos/chips.jpg"));

    // Deleting leaves a gap; the other items keep their codes.
    ASSERT_TRUE(view.find(before->at(2)));
    ASSERT_TRUE(view.remove_current());
    EXPECT_FALSE(view.current());
    EXPECT_FALSE(view.save(QStringLiteral("x"), 1, QString()));  // nothing is current after a delete
    // Expected codes: the original five minus the third, plus the added code at the end.
    QList<qint64> expected = *before;
    expected.removeAt(2);
    expected.append(*id);
    EXPECT_EQ(item_codes(bar.file, QStringLiteral("disc")), std::optional<QList<qint64>>(expected));
    EXPECT_FALSE(view.find(before->at(2)));
    // Other catalogues are untouched.
    EXPECT_EQ(item_codes(bar.file, QStringLiteral("wine"))->size(), 6);
}

TEST(RoomTables, CatalogueCodesFollowAddedAndDeletedItems)
{
    BarFolder bar;
    CatalogueCodes codes;
    QList<int> reset, appended, removed;
    // Records the list size at the moment reset fires, which shows the signal comes after the list
    // is replaced.
    QObject::connect(&codes, &CatalogueCodes::reset, [&] { reset.append(int(codes.codes().size())); });
    QObject::connect(&codes, &CatalogueCodes::appended, [&](int row) { appended.append(row); });
    QObject::connect(&codes, &CatalogueCodes::removed, [&](int row) { removed.append(row); });

    ASSERT_TRUE(codes.load(bar.file, QStringLiteral("disc")));
    EXPECT_EQ(codes.codes(), *item_codes(bar.file, QStringLiteral("disc")));
    EXPECT_EQ(reset, QList<int>{5});
    EXPECT_EQ(codes.code_at(0), codes.codes().first());
    // Rows outside 0 to size-1 give nullopt, both below the start and one past the end.
    for (int row : {-1, 5})
        EXPECT_EQ(codes.code_at(row), std::nullopt) << row;

    codes.append(99);
    // The appended row index is the new item's position: 5 for the sixth code.
    EXPECT_EQ(appended, QList<int>{5});
    EXPECT_EQ(codes.code_at(5), 99);
    const qint64 third = *codes.code_at(2);
    // After the append there are six rows (0 to 5), so 6 is out of range.
    EXPECT_FALSE(codes.remove_at(6));  // no such row: nothing changes
    ASSERT_TRUE(codes.remove_at(2));
    EXPECT_EQ(removed, QList<int>{2});
    EXPECT_FALSE(codes.codes().contains(third));
    // Six codes minus the removed third leaves 5.
    EXPECT_EQ(codes.codes().size(), 5);

    // A catalogue that cannot be read leaves an empty list and says why.
    QString error;
    // A missing database fails, empties the list and still emits reset, now with size 0.
    EXPECT_FALSE(codes.load({bar.dir.filePath(QStringLiteral("missing.mdb")), bar.file.password},
                            QStringLiteral("wine"), &error));
    EXPECT_TRUE(codes.codes().isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(reset, (QList<int>{5, 0}));
}
