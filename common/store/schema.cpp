/*
 * Holds the store's fixed knowledge of table layouts: a constant index table, the CREATE
 * statements and required tables of each Schema kind, the names that map kinds to and from text,
 * and the columns added after the first format. Table code turns an index name into an IndexDef
 * through find_index, then orders rows by the KeyKind it carries; leading_number and gbk_order
 * give the orders of Number and Gbk keys. Nothing here keeps state beyond the constant arrays.
 */
#include "store/schema.h"

#include "text/gbk.h"

namespace ktv::store {
namespace {

// Each entry ties the index name a caller passes to set_index to one column and a way of comparing
// its keys. Lookups scan the entries in this order and stop at the first match, so song_lib's two
// indexes are told apart only by their names.
constexpr IndexDef indexes[] = {
    {"boxx", "PrimaryKey", "box_num", KeyKind::Integer},
    {"wine", "PrimaryKey", "ID", KeyKind::Integer},
    {"disc", "PrimaryKey", "ID", KeyKind::Integer},
    {"cafe", "PrimaryKey", "ID", KeyKind::Integer},
    {"coco", "PrimaryKey", "ID", KeyKind::Integer},
    {"song_lib", "song_num", "song_n", KeyKind::Number},
    {"song_lib", "s_name", "s_name", KeyKind::Gbk},
    {"star_py", "star_name", "star_name", KeyKind::Gbk},
    {"cus_waste", "calldate", "calldate", KeyKind::DateText},
};

// The four catalogue tables share this layout. With AUTOINCREMENT, SQLite never hands out an ID
// again once it has been used, even after the row is deleted.
QString catalogue_table(const char *name)
{
    return QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                          "price INTEGER, photo TEXT)")
        .arg(QLatin1String(name));
}

}  // namespace

// Both names compare without regard to case, so ("BOXX", "primarykey") finds the boxx entry. The
// pointer points into the static array and stays valid for the life of the program.
const IndexDef *find_index(const QString &table, const QString &name)
{
    for (const IndexDef &d : indexes) {
        if (table.compare(QLatin1String(d.table), Qt::CaseInsensitive) == 0
            && name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return &d;
    }
    return nullptr;
}

// Names come out in array order. An unknown table gives an empty list, which set_index reports as
// "it has none".
QStringList index_names(const QString &table)
{
    QStringList names;
    for (const IndexDef &d : indexes) {
        if (table.compare(QLatin1String(d.table), Qt::CaseInsensitive) == 0)
            names << QLatin1String(d.name);
    }
    return names;
}

bool is_money_column(const QString &table, const QString &column)
{
    return table.compare(QLatin1String("cus_waste"), Qt::CaseInsensitive) == 0
        && column.compare(QLatin1String("thisvalue"), Qt::CaseInsensitive) == 0;
}

QStringList schema_statements(Schema kind)
{
    switch (kind) {
    case Schema::SongLibrary:
        return {QStringLiteral("CREATE TABLE song_lib (song_n TEXT, s_name TEXT, s_star TEXT, s_lang TEXT, "
                               "dest_d TEXT, d_path TEXT, play_channel TEXT, num_word INTEGER)")};
    case Schema::SingerTable:
        return {QString::fromLatin1(singer_create_statement)};
    case Schema::Rooms:
        // The single empty row of times is inserted at creation, so the period table has a row
        // before anything writes it.
        return {QStringLiteral("CREATE TABLE boxx (box_num INTEGER PRIMARY KEY, box_alias TEXT, box_ip TEXT, "
                               "timevalue1 NUMERIC, timevalue2 NUMERIC, timevalue3 NUMERIC, "
                               "timevalue4 NUMERIC, bak TEXT)"),
                QStringLiteral("CREATE TABLE times (times0 TEXT, times1 TEXT, times2 TEXT, times3 TEXT, "
                               "times4 TEXT, times5 TEXT, times6 TEXT, times7 TEXT)"),
                QStringLiteral("INSERT INTO times VALUES ('', '', '', '', '', '', '', '')"),
                catalogue_table("wine"), catalogue_table("disc"), catalogue_table("cafe"),
                catalogue_table("coco")};
    case Schema::Journal:
        // The CREATE INDEX named calldate backs the DateText entry of the index table, which is
        // what lets SQL order and seek cus_waste by date.
        return {QStringLiteral("CREATE TABLE cus_waste (box_num INTEGER, calldate TEXT, calltime TEXT, "
                               "calltype TEXT, callvalue INTEGER, callvaluename TEXT, callnum INTEGER, "
                               "thisvalue NUMERIC, callmoment TEXT)"),
                QStringLiteral("CREATE INDEX calldate ON cus_waste (calldate)")};
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

QStringList required_tables(Schema kind)
{
    switch (kind) {
    case Schema::SongLibrary:
        return {QStringLiteral("song_lib")};
    case Schema::SingerTable:
        return {};
    case Schema::Rooms:
        // The same six tables that the Rooms statements create.
        return {QStringLiteral("boxx"), QStringLiteral("times"), QStringLiteral("wine"),
                QStringLiteral("disc"), QStringLiteral("cafe"), QStringLiteral("coco")};
    case Schema::Journal:
        return {QStringLiteral("cus_waste")};
    }
    return {};
}

QString kind_name(Schema kind)
{
    switch (kind) {
    case Schema::SongLibrary: return QStringLiteral("song-library");
    case Schema::SingerTable: return QStringLiteral("singer-table");
    case Schema::Rooms: return QStringLiteral("rooms");
    case Schema::Journal: return QStringLiteral("journal");
    }
    return {};
}

const std::vector<AddedColumn> &added_columns()
{
    // cus_waste.callmoment: the moment the answered call arrived ('YYYY-MM-DD HH:MM:SS'), NULL on
    // markers and on rows written before the column existed.
    static const std::vector<AddedColumn> columns = {{"cus_waste", "callmoment", "TEXT"}};
    return columns;
}

// Each kind is tried against kind_name, so only the exact, case-sensitive texts kind_name returns
// are accepted. On no match *kind is left as it was.
bool kind_from_name(const QString &name, Schema *kind)
{
    for (Schema k : {Schema::SongLibrary, Schema::SingerTable, Schema::Rooms, Schema::Journal}) {
        if (kind_name(k) == name) {
            *kind = k;
            return true;
        }
    }
    return false;
}

// Only spaces and tabs are skipped, and there is no exponent. Example: " -3.25x" skips the blank,
// takes the minus, builds 3 from the digits, adds 0.2 and 0.05 from the fraction, then stops at
// 'x', giving -3.25. An empty text gives 0. Digits accumulate in a double, so a very long run of
// digits loses precision rather than overflowing.
double leading_number(std::string_view text)
{
    size_t i = 0;
    const size_t len = text.size();
    while (i < len && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < len && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    double value = 0;
    while (i < len && text[i] >= '0' && text[i] <= '9')
        value = value * 10 + (text[i++] - '0');
    if (i < len && text[i] == '.') {
        double scale = 0.1;
        // scale shrinks tenfold per digit: for "1.25", 2 adds 0.2 and 5 adds 0.05.
        for (++i; i < len && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
            value += (text[i] - '0') * scale;
    }
    return negative ? -value : value;
}

int gbk_order(QByteArrayView a, QByteArrayView b)
{
    return gbk::compare(a, b);
}

}  // namespace ktv::store
