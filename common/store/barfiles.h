#pragma once

#include <QString>
#include <QStringList>

/**
 * A new bar station folder: value1.mdb with rooms 1..n as the room reset
 * makes them, the one period row and a small sample catalogue; an empty
 * detail.mdb; box_all.ini with the room count. Used by the admin command and
 * the sample-venue builder.
 */
namespace ktv::store {

inline constexpr int max_rooms = 100;

/**
 * Creates the bar files in \a dir (which must exist). Refuses when value1.mdb,
 * detail.mdb or box_all.ini is already there, unless \a replace: then the two
 * databases are made anew and only the room count of box_all.ini is rewritten
 * (its other lines stay); each file there before is kept beside the new one as
 * a dated copy ("detail.mdb.20261213-211500"), whose paths go to \a kept.
 * Passwords come from box_all.ini when it names them, else the documented
 * defaults. On failure nothing of the new databases is left behind, the old
 * files are unchanged and \a error says why.
 */
bool create_bar_files(const QString &dir, int rooms, QString *error, bool replace = false, QStringList *kept = nullptr);

/** Appends the rows of rooms 1..n to an open boxx table the way the room reset does ("包房" + i, "127.0.0.1", prices 0, remark " "). */
class Table;
bool append_reset_rooms(Table &boxx, int rooms, QString *error);

}  // namespace ktv::store
