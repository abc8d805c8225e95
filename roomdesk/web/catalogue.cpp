/*
 * Reads the drink catalogue from the program folder's value1.mdb, table by table in
 * catalogue_tables order. It also maps an item's saved photo path to a picture in the program's
 * photo folder. Both functions read the files afresh on each call.
 */
#include "web/catalogue.h"

#include "room/consolesettings.h"

#include "profile/profile.h"
#include "store/database.h"
#include "store/passwords.h"

#include <QFileInfo>

namespace ktv::desk {

bool read_catalogue(QList<CatalogueItem> *items, QString *error)
{
    // The list is emptied first; after a failure it may still hold the items of the tables read
    // before.
    items->clear();
    const QString database = program_file(QStringLiteral("\\value1.mdb"));
    if (!QFileInfo(database).isFile()) {
        *error = QStringLiteral("no catalogue copy at %1").arg(database);
        return false;
    }
    store::OpenOptions options;
    // Opened exclusively, without the quick check, using the password taken from the program's
    // sys\roomdesk.ini.
    options.exclusive = true;
    options.password = store::console_rooms_password(Profile(program_file(QStringLiteral("\\sys\\roomdesk.ini"))));
    options.quick_check = false;
    auto db = store::Database::open(database, options, error);
    if (!db)
        return false;
    for (const char *name : catalogue_tables) {
        const QString table_name = QString::fromLatin1(name);
        wire::Category category;
        wire::category_of_table(table_name, &category);
        auto table = db->open_table(table_name);
        // The PrimaryKey index yields each table's rows in ID order; a missing table or index ends
        // the whole read.
        if (!table || !table->set_index(QStringLiteral("PrimaryKey"))) {
            *error = table ? table->error() : db->error();
            return false;
        }
        for (table->move_first(); !table->eof(); table->move_next()) {
            // A null price becomes an empty string, not "0".
            const QVariant price = table->field(QStringLiteral("price"));
            items->append({category, table_name, table->field(QStringLiteral("ID")).toLongLong(),
                           table->text(QStringLiteral("name")), price.isNull() ? QString() : price.toString(),
                           table->text(QStringLiteral("photo"))});
        }
        // An error left on the table after its scan fails the read, even though rows were already
        // appended.
        if (!table->error().isEmpty()) {
            *error = table->error();
            return false;
        }
    }
    return true;
}

QString catalogue_picture_file(const QString &photo)
{
    // The station saved its own path ("C:\ktv\photo\beer.jpg"): only the name is kept.
    QString name = photo.trimmed();
    // Cuts after the last backslash or slash, whichever comes later; with neither, -1 + 1 keeps
    // the whole name.
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/'))) + 1);
    // Rejecting "." and ".." keeps the result inside the photo folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString file = program_file(QStringLiteral("\\photo\\") + name);
    // Only a file that exists is returned; otherwise the result is empty.
    return QFileInfo(file).isFile() ? file : QString();
}

}  // namespace ktv::desk
