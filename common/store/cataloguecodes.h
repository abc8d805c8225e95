#pragma once

#include "store/roomtables.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace ktv::store {

/**
 * The item codes of one catalogue table as the station's catalogue editor
 * works on them, without widgets: read in key order, then followed as items
 * are added and deleted. The editor's code list shows them and follows
 * its signals; a row of that list is a row here.
 */
class CatalogueCodes : public QObject
{
    Q_OBJECT
public:
    explicit CatalogueCodes(QObject *parent = nullptr);

    const QList<qint64> &codes() const { return m_codes; }
    /** The code in row \a row, or nullopt for a row that does not exist. */
    std::optional<qint64> code_at(int row) const;
    /** Reads the codes of \a table; on a failure the list is empty and \a error says why. */
    bool load(const RoomsFile &file, const QString &table, QString *error = nullptr);
    /** An item added to the table: its code goes last. */
    void append(qint64 code);
    /** The item in row \a row deleted from the table; false for a row that does not exist. */
    bool remove_at(int row);

Q_SIGNALS:
    /** The codes were read anew. */
    void reset();
    /** One was added, in row \a row (the last). */
    void appended(int row);
    /** The one in row \a row went. */
    void removed(int row);

private:
    QList<qint64> m_codes;
};

}  // namespace ktv::store
