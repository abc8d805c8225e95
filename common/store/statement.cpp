/*
 * Wraps one sqlite3_stmt: a constructor prepares it, step and run drive it, the bind and column
 * calls move values across, and the destructor finalizes it. Every prepare and step stores
 * SQLite's result code in m_rc, which error() passes to describe together with the path. A
 * statement whose prepare failed holds a null handle, so step reports Error without calling
 * SQLite.
 */
#include "store/statement.h"

#include "store/database.h"
#include "store/transaction.h"

#include <sqlite3.h>

namespace ktv::store {

// The handle and path are copied from the Database. A Database without an open connection gives
// SQLITE_MISUSE, and nothing is prepared.
Statement::Statement(Database &db, std::string_view sql, Reuse reuse) : m_db(db.m_db), m_path(db.m_path)
{
    if (!m_db) {
        m_rc = SQLITE_MISUSE;
        return;
    }
    prepare(sql, reuse == Reuse::Kept ? SQLITE_PREPARE_PERSISTENT : 0);
}

// m_path stays empty here, so describe gets no path.
Statement::Statement(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    prepare(std::string_view(utf8.constData(), size_t(utf8.size())), 0);
}

void Statement::prepare(std::string_view sql, unsigned flags)
{
    // Clearing the handle after a failed prepare keeps ok() false.
    m_rc = sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), flags, &m_stmt, nullptr);
    if (m_rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    // Finalizing after the database closed is fine: the connection is closed with
    // sqlite3_close_v2, which waits for its last statement.
    sqlite3_finalize(m_stmt);
}

Statement::Step Statement::step()
{
    if (!m_stmt)
        return Step::Error;  // m_rc still says why the prepare failed
    m_rc = sqlite3_step(m_stmt);
    // Masking to the low byte turns extended codes such as SQLITE_CONSTRAINT_UNIQUE into their
    // primary code, so every kind of constraint failure becomes Constraint.
    switch (m_rc & 0xff) {
    case SQLITE_ROW: return Step::Row;
    case SQLITE_DONE: return Step::Done;
    case SQLITE_CONSTRAINT: return Step::Constraint;
    default: return Step::Error;
    }
}

// Rows are stepped over and dropped. reset runs on every path, and its own return value is
// ignored, so m_rc still holds the last step's code for error().
bool Statement::run()
{
    Step s;
    while ((s = step()) == Step::Row) {
    }
    reset();
    return s == Step::Done;
}

void Statement::reset()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

void Statement::clear_bindings()
{
    if (m_stmt)
        sqlite3_clear_bindings(m_stmt);
}

bool Statement::bind_null(int index)
{
    return sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
}

bool Statement::bind_int(int index, qint64 value)
{
    return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bind_double(int index, double value)
{
    return sqlite3_bind_double(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bind_utf8(int index, QByteArrayView utf8)
{
    // A view with no data, such as one from an empty QByteArray, binds an empty string rather than
    // NULL. SQLITE_TRANSIENT makes SQLite copy the bytes, which lets bind_text pass a temporary
    // that dies right after the call.
    return sqlite3_bind_text(m_stmt, index, utf8.data() ? utf8.data() : "", int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::bind_text(int index, const QString &text)
{
    return bind_utf8(index, text.toUtf8());
}

Statement::Type Statement::column_type(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return Type::Integer;
    case SQLITE_FLOAT: return Type::Real;
    case SQLITE_TEXT: return Type::Text;
    case SQLITE_BLOB: return Type::Blob;
    default: return Type::Null;
    }
}

qint64 Statement::column_int(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::column_double(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

std::string_view Statement::column_utf8(int column) const
{
    const unsigned char *text = sqlite3_column_text(m_stmt, column);
    // SQLite gives a null pointer only for NULL, so an empty text still has non-null data.
    // column_text relies on this difference: NULL becomes a null QString and '' becomes an empty
    // one.
    return text ? std::string_view(reinterpret_cast<const char *>(text), size_t(sqlite3_column_bytes(m_stmt, column)))
                : std::string_view();
}

std::string_view Statement::column_blob(int column) const
{
    // A zero-length blob also comes back as a null pointer, so it cannot be told from NULL here.
    const void *bytes = sqlite3_column_blob(m_stmt, column);
    return bytes ? std::string_view(static_cast<const char *>(bytes), size_t(sqlite3_column_bytes(m_stmt, column)))
                 : std::string_view();
}

QString Statement::column_text(int column) const
{
    const std::string_view utf8 = column_utf8(column);
    return utf8.data() ? QString::fromUtf8(utf8.data(), qsizetype(utf8.size())) : QString();
}

QString Statement::error() const
{
    return error(QStringLiteral("database error"));
}

QString Statement::error(const QString &what) const
{
    return describe(m_db, m_rc, m_path, what);
}

}  // namespace ktv::store
