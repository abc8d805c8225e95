#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

/**
 * The station's reads and writes of value1.mdb and detail.mdb. Each call
 * opens the database exclusively with its password, does its work and closes
 * it again; a failure gives false or an empty result with a reason in \a error.
 */
namespace ktv::barstation {

/** box_alias of every row of boxx in key order (the board's tooltips). */
QStringList room_aliases(QString *error = nullptr);

/** box_alias of room \a room; false when the room is not in boxx or the file cannot be read. */
bool room_alias(int room, QString *alias, QString *error = nullptr);

/** box_ip of room \a room; empty when unknown. */
QString room_ip(int room, QString *error = nullptr);

/** One item of a catalogue table (wine, disc, cafe, coco). */
struct CatalogueItem
{
    bool found = false;
    QString name;
    qint64 price = 0;
};
CatalogueItem catalogue_item(const QString &table, qint64 id, QString *error = nullptr);

/** One row of the consumption journal cus_waste. */
struct JournalRow
{
    qint64 box_num = 0;
    QDate date;
    QTime time;
    QString calltype;
    qint64 callvalue = 0;
    QString callvaluename;
    qint64 callnum = 0;
    qint64 thisvalue = 0;
};
bool append_journal(const JournalRow &row, QString *error = nullptr);

}  // namespace ktv::barstation
