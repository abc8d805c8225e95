#pragma once

#include "wire/barlink.h"

#include <QList>
#include <QString>

/**
 * The drinks the phone page offers: the four catalogue tables of the room's
 * catalogue copy (value1.mdb of the program folder), read as the drink page
 * reads them, with the picture each item names.
 */
namespace ktv::desk {

struct CatalogueItem
{
    wire::Category category = wire::Category::Wine;
    QString table;  ///< "wine", "coco", "cafe" or "disc"
    qint64 id = 0;  ///< ID of the item in its table
    QString name;
    QString price;  ///< as the catalogue holds it, as text
    QString photo;  ///< the picture the item names ("" for none)
};

/** The tables in the order the page shows them: 酒类, 饮料, 咖啡 茶, 小碟. */
inline constexpr const char *catalogue_tables[4] = {"wine", "coco", "cafe", "disc"};

/** Every item of the four tables, in ID order each; false with \a error when the copy cannot be read. */
bool read_catalogue(QList<CatalogueItem> *items, QString *error);

/**
 * The picture file of an item: the file name of its photo (the station's
 * path, as the catalogue editor saved it) in the program folder's "photo"
 * folder; empty when there is none. Only names from the catalogue come here.
 */
QString catalogue_picture_file(const QString &photo);

}  // namespace ktv::desk
