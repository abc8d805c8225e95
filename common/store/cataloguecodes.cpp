/*
 * Holds an in-memory list of one catalogue table's item codes and signals every change, so a view
 * can mirror it row for row. load replaces the whole list and emits reset; append and remove_at
 * each change one row and emit that row's index.
 */
#include "store/cataloguecodes.h"

namespace ktv::store {

CatalogueCodes::CatalogueCodes(QObject *parent) : QObject(parent) {}

std::optional<qint64> CatalogueCodes::code_at(int row) const
{
    if (row < 0 || row >= m_codes.size())
        return std::nullopt;
    return m_codes.at(row);
}

bool CatalogueCodes::load(const RoomsFile &file, const QString &table, QString *error)
{
    const std::optional<QList<qint64>> codes = item_codes(file, table, error);
    m_codes = codes.value_or(QList<qint64>());
    Q_EMIT reset();
    return codes.has_value();
}

void CatalogueCodes::append(qint64 code)
{
    m_codes.append(code);
    Q_EMIT appended(int(m_codes.size()) - 1);
}

bool CatalogueCodes::remove_at(int row)
{
    if (row < 0 || row >= m_codes.size())
        return false;
    m_codes.removeAt(row);
    Q_EMIT removed(row);
    return true;
}

}  // namespace ktv::store
