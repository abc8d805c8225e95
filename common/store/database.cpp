/*
 * Wraps one SQLite connection as the store's Database. open checks the file header, the password
 * hash and required tables recorded in ktv_meta, then adds missing columns; create builds a new
 * file under a temporary name and then opens it. Transaction is a scoped guard that begins only
 * when no transaction is open and rolls back in its destructor unless committed. Database::begin,
 * commit and rollback are the explicit counterparts for callers that span many table writes.
 * describe turns result codes into messages, and m_generation counts changes after which rows held
 * by tables may be stale.
 */
#include "store/database.h"

#include "store/schema.h"
#include "store/transaction.h"
#include "store/tableprivate.h"

#include <QCryptographicHash>
#include <QDir>
#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <optional>

#include <sqlite3.h>
#include <sys/stat.h>

namespace ktv::store {

// ---------------------------------------------------------------------------
// Helpers shared by the store's files

QString describe(sqlite3 *db, int rc, const QString &path, const QString &what)
{
    // open enables extended result codes, so the low byte is taken to get the primary code; for
    // example SQLITE_BUSY_SNAPSHOT still maps to the locked message.
    const int primary = rc & 0xff;
    // Without a handle, only the generic text for rc is available.
    const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("database is locked by another program: %1").arg(path);
    case SQLITE_NOTADB:
        return QStringLiteral("not a database file: %1").arg(path);
    case SQLITE_CORRUPT:
        return QStringLiteral("database file is damaged: %1 (%2)").arg(path, detail);
    case SQLITE_READONLY:
        return QStringLiteral("database is opened read-only: %1").arg(path);
    case SQLITE_CANTOPEN:
        return QStringLiteral("cannot open database file: %1").arg(path);
    case SQLITE_FULL:
        return QStringLiteral("disk full while writing %1").arg(path);
    default:
        return QStringLiteral("%1: %2").arg(what, detail);
    }
}

QString quoted(const QString &identifier)
{
    QString out = identifier;
    // Double quotes inside are doubled, so my"tab becomes "my""tab" and cannot end the identifier
    // early.
    out.replace(u'"', QLatin1String("\"\""));
    return u'"' + out + u'"';
}

Transaction::Transaction(Database &db, Kind kind) : m_db(db)
{
    if (!db.m_db) {
        db.m_error = QStringLiteral("database is closed");
        return;
    }
    // With autocommit off, a transaction is already open on this connection. The guard joins it
    // with m_own false, so neither commit nor the destructor ends it.
    if (!sqlite3_get_autocommit(db.m_db)) {
        m_ok = true;  // inside the caller's transaction
        return;
    }
    // Read-only connections always use a plain deferred BEGIN. Otherwise an exclusive connection
    // takes its lock up front, and a Write guard uses IMMEDIATE to take the write lock now rather
    // than failing to upgrade later.
    const char *sql = "BEGIN";
    if (!db.m_options.read_only) {
        if (db.m_options.exclusive)
            sql = "BEGIN EXCLUSIVE";
        else if (kind == Write)
            sql = "BEGIN IMMEDIATE";
    }
    const int rc = sqlite3_exec(db.m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        db.m_error = describe(db.m_db, rc, db.m_path, QStringLiteral("cannot start a transaction"));
        return;
    }
    m_ok = m_own = true;
}

Transaction::~Transaction()
{
    // Runs when commit was never called or failed; only a transaction this guard started is rolled
    // back.
    if (m_own)
        sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Transaction::commit()
{
    if (!m_ok)
        return false;
    if (!m_own)
        return true;
    const int rc = sqlite3_exec(m_db.m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_db.m_error = describe(m_db.m_db, rc, m_db.m_path, QStringLiteral("cannot save the changes"));
        return false;  // the destructor rolls back
    }
    // Cleared after a successful COMMIT, so the destructor does not roll back.
    m_own = false;
    return true;
}

bool quick_check(sqlite3 *db, const QString &path, QString *message)
{
    // quick_check(1) stops at the first problem, so at most one row comes back.
    Statement check(db, QStringLiteral("PRAGMA quick_check(1)"));
    check.step();
    const int rc = check.result_code();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        *message = describe(db, rc, path, QStringLiteral("cannot check database"));
        return false;
    }
    // DONE with no row counts as passing; a first row other than "ok" names the problem found.
    if (rc == SQLITE_ROW && check.column_text(0) != QLatin1String("ok")) {
        *message = QStringLiteral("database file is damaged: %1 (%2)").arg(path, check.column_text(0));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Opening and creating

namespace {

QByteArray password_hash(const QByteArray &salt, const QString &password)
{
    // Hex SHA-256 of the salt followed by the UTF-8 password. This is the same form create stores,
    // so open can compare the two directly.
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex();
}

/** Checks the 100-byte header before SQLite sees the file: wrong kind of file and cut-off files are refused here. */
bool check_header(const QString &path, bool *wal, QString *error)
{
    QFile f(path);
    QString why;
    if (!platform::open_regular_file(f, &why)) {
        *error = QStringLiteral("cannot read database file: %1 (%2)").arg(path, why);
        return false;
    }
    const QByteArray h = f.read(100);
    // The SQLite header is 100 bytes, and its first 16 bytes are "SQLite format 3" with a
    // terminating zero.
    if (h.size() < 100 || !h.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
        *error = QStringLiteral("not a database file: %1").arg(path);
        return false;
    }
    // Reads a big-endian unsigned integer of bytes bytes, starting at offset at.
    const auto be = [&h](int at, int bytes) {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | uchar(h[at + i]);
        return v;
    };
    quint64 page_size = be(16, 2);
    // In the SQLite format, a stored page size of 1 stands for 65536, which does not fit in two
    // bytes.
    if (page_size == 1)
        page_size = 65536;
    const quint64 pages = be(28, 4);
    // The page count at offset 28 is trusted only when the change counter at 24 equals the
    // version-valid-for number at 92. Offset 18, read below, is 2 for a WAL file. For example,
    // 4096-byte pages and 10 pages need at least 40960 bytes.
    const bool size_valid = pages > 0 && be(24, 4) == be(92, 4);
    // Page sizes must be powers of two from 512 up: 1000 fails because 1000 & 999 is nonzero.
    if (page_size < 512 || (page_size & (page_size - 1)) != 0) {
        *error = QStringLiteral("not a database file: %1").arg(path);
        return false;
    }
    if (size_valid && quint64(f.size()) < pages * page_size) {
        *error = QStringLiteral("database file is damaged (cut short): %1").arg(path);
        return false;
    }
    *wal = uchar(h[18]) == 2;
    return true;
}

}  // namespace

// m_self is a shared cell holding this pointer; the destructor nulls it, so copies of the cell
// that outlive the Database read null.
Database::Database(sqlite3 *db, QString path, OpenOptions options)
    : m_db(db), m_path(std::move(path)), m_options(std::move(options)), m_self(std::make_shared<Database *>(this))
{
}

Database::~Database()
{
    *m_self = nullptr;
    // sqlite3_close_v2 defers the real close until statements still prepared on the handle are
    // finalized.
    if (m_db)
        sqlite3_close_v2(m_db);
}

namespace {

/** True when \a table of the open file exists and lacks \a column (nullopt when that cannot be read). */
std::optional<bool> lacks_column(sqlite3 *handle, const char *table, const char *column)
{
    // A table that cannot be read gives nullopt; a missing table gives false, so no ALTER is tried
    // on it.
    Statement exists(handle, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    exists.bind_text(1, QString::fromLatin1(table));
    if (exists.step() != Statement::Step::Row)
        return std::nullopt;
    if (exists.column_int(0) == 0)
        return false;
    Statement info(handle, QStringLiteral("SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE"));
    info.bind_text(1, QString::fromLatin1(table));
    info.bind_text(2, QString::fromLatin1(column));
    if (info.step() != Statement::Step::Row)
        return std::nullopt;
    return info.column_int(0) == 0;
}

}  // namespace

bool Database::add_missing_columns(Database &db, QString *error)
{
    for (const AddedColumn &added : added_columns()) {
        const std::optional<bool> lacks = lacks_column(db.m_db, added.table, added.column);
        // An unreadable state outside the lock (nullopt) still goes on to the locked re-check.
        if (lacks && !*lacks)
            continue;
        // Checked again under the write lock: another program may have added it meanwhile.
        Transaction tx(db, Transaction::Write);
        // If the transaction could not start, db.m_error already says why, and that is what gets
        // reported.
        const std::optional<bool> still = tx.ok() ? lacks_column(db.m_db, added.table, added.column) : std::nullopt;
        if (!still) {
            *error = tx.ok() ? QStringLiteral("cannot read the columns of %1 in %2").arg(QLatin1String(added.table), db.m_path)
                             : db.m_error;
            return false;
        }
        if (!*still)
            continue;
        // The statement takes the form "ALTER TABLE <table> ADD COLUMN <column> <declaration>",
        // built from the entry's raw text.
        const QByteArray sql = QByteArray("ALTER TABLE ") + added.table + " ADD COLUMN " + added.column + ' '
            + added.declaration;
        const int rc = sqlite3_exec(db.m_db, sql.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            *error = describe(db.m_db, rc, db.m_path, QStringLiteral("cannot add column %1").arg(QLatin1String(added.column)));
            return false;  // rolled back: the file stays as it was
        }
        if (!tx.commit()) {
            *error = db.m_error;
            return false;
        }
        // Counted as a change of the file, as execute does.
        ++db.m_generation;
    }
    return true;
}

std::unique_ptr<Database> Database::open(const QString &path, const OpenOptions &options, QString *error)
{
    QString message;
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return std::unique_ptr<Database>();
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("database file not found: %1").arg(path));
    if (!info.isFile())
        return fail(QStringLiteral("not a database file: %1").arg(path));
    bool wal = false;
    // The header is checked before SQLite opens the file, so a non-database or truncated file gets
    // a clear message; wal records whether the file is in WAL mode.
    if (!check_header(path, &wal, &message))
        return fail(message);

    sqlite3 *handle = nullptr;
    // One connection is used by one thread at a time: no per-call mutex.
    const int flags = (options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const QByteArray native = QFile::encodeName(path);
    // Without SQLITE_OPEN_CREATE, a missing file fails here instead of being created.
    int rc = sqlite3_open_v2(native.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        message = describe(handle, rc, path, QStringLiteral("cannot open database"));
        // sqlite3_open_v2 can return a handle even on failure; it is closed here, and a null
        // handle is harmless.
        sqlite3_close_v2(handle);
        return fail(message);
    }
    // From here on the Database owns the handle, so each fail below closes it through the
    // destructor.
    std::unique_ptr<Database> db(new Database(handle, path, options));
    // A negative timeout becomes 0, meaning no waiting on a lock.
    sqlite3_busy_timeout(handle, qMax(0, options.busy_timeout_ms));
    sqlite3_extended_result_codes(handle, 1);

    // A database at rest must be one self-contained file: leave write-ahead logging.
    if (wal && !options.read_only) {
        // Leaving WAL mode folds the -wal file back into the main file.
        rc = sqlite3_exec(handle, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return fail(describe(handle, rc, path, QStringLiteral("cannot switch the journal mode")));
    }

    // One read transaction covers the check and every metadata read, so all of them see one
    // consistent state of the file.
    Transaction tx(*db, Transaction::Read);
    if (!tx.ok())
        return fail(db->m_error);

    if (options.quick_check && !quick_check(handle, path, &message))
        return fail(message);

    // A file without ktv_meta skips the password and table checks entirely.
    Statement meta_exists(handle, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'ktv_meta'"));
    meta_exists.step();
    rc = meta_exists.result_code();
    if (rc != SQLITE_ROW)
        return fail(describe(handle, rc, path, QStringLiteral("cannot read database")));
    if (meta_exists.column_int(0) > 0) {
        QString kind_text;
        QByteArray salt;
        QByteArray hash;
        Statement meta(handle, QStringLiteral("SELECT key, value FROM ktv_meta"));
        if (!meta.ok())
            return fail(describe(handle, meta.result_code(), path, QStringLiteral("cannot read database")));
        while (meta.step() == Statement::Step::Row) {
            const QString key = meta.column_text(0);
            if (key == QLatin1String("kind"))
                kind_text = meta.column_text(1);
            else if (key == QLatin1String("password_salt"))
                salt = meta.column_text(1).toLatin1();
            else if (key == QLatin1String("password_hash"))
                hash = meta.column_text(1).toLatin1();
        }
        if (meta.result_code() != SQLITE_DONE)
            return fail(describe(handle, meta.result_code(), path, QStringLiteral("cannot read database")));
        // An empty stored hash means no password, so any given password is accepted. Otherwise the
        // salt is decoded from hex and the hash recomputed.
        if (!hash.isEmpty() && password_hash(QByteArray::fromHex(salt), options.password) != hash)
            return fail(QStringLiteral("wrong password for database %1").arg(path));
        Schema kind;
        // An unknown kind name skips the required-table check.
        if (kind_from_name(kind_text, &kind)) {
            for (const QString &table : required_tables(kind)) {
                Statement t(handle, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
                t.bind_text(1, table);
                if (t.step() != Statement::Step::Row || t.column_int(0) == 0)
                    return fail(QStringLiteral("database file is damaged: %1 (table %2 is missing)").arg(path, table));
            }
        }
    }
    if (!tx.commit())
        return fail(db->m_error);
    // Done after the read transaction has ended; add_missing_columns opens its own write
    // transactions, which would otherwise just join the read one.
    if (!options.read_only && !add_missing_columns(*db, &message))
        return fail(message);
    return db;
}

std::unique_ptr<Database> Database::create(const QString &path, Schema kind, const QString &password, QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return std::unique_ptr<Database>();
    };
    const QFileInfo info(path);
    // QFileInfo::exists is false for a dangling symlink, so isSymLink is checked as well.
    if (info.exists() || info.isSymLink())
        return fail(QStringLiteral("database file already exists: %1").arg(path));
    if (!info.absoluteDir().exists())
        return fail(QStringLiteral("folder does not exist: %1").arg(info.absolutePath()));

    // Built under a temporary name and renamed when complete, so a half-made
    // file never stands under the real name.
    QTemporaryFile temp(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    // Creates the file under a unique name built from the XXXXXX pattern. It is closed at once so
    // SQLite can open it by name.
    if (!temp.open())
        return fail(QStringLiteral("cannot create %1: %2").arg(path, temp.errorString()));
    temp.close();
    const QString temp_path = temp.fileName();

    sqlite3 *handle = nullptr;
    // SQLite treats the empty file just created as an empty database.
    int rc = sqlite3_open_v2(QFile::encodeName(temp_path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    QString message;
    // After the first failure, run does nothing more: message keeps the first error and later
    // statements are skipped.
    auto run = [&](const QString &sql) {
        if (!message.isEmpty())
            return;
        const int r = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (r != SQLITE_OK)
            message = describe(handle, r, path, QStringLiteral("cannot create database"));
    };
    if (rc != SQLITE_OK)
        message = describe(handle, rc, path, QStringLiteral("cannot create database"));
    run(QStringLiteral("PRAGMA journal_mode=DELETE"));
    run(QStringLiteral("BEGIN"));
    run(QStringLiteral("CREATE TABLE ktv_meta (key TEXT PRIMARY KEY, value TEXT)"));
    // Each file gets a fresh 16-byte salt from the system generator.
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = password.isEmpty() ? QByteArray() : password_hash(salt, password);
    // With an empty password, salt and hash are both stored empty, which open treats as no
    // password.
    run(QStringLiteral("INSERT INTO ktv_meta VALUES ('format', '1'), ('kind', '%1'), "
                       "('password_salt', '%2'), ('password_hash', '%3')")
            .arg(kind_name(kind), QString::fromLatin1(password.isEmpty() ? QByteArray() : salt.toHex()),
                 QString::fromLatin1(hash)));
    for (const QString &statement : schema_statements(kind))
        run(statement);
    run(QStringLiteral("COMMIT"));
    // Closed in every case before the rename. On failure temp still removes itself automatically,
    // so the half-made file goes with it.
    sqlite3_close_v2(handle);
    if (!message.isEmpty())
        return fail(message);
    // QTemporaryFile made the file private; a database file gets the usual permissions (the umask's).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(temp_path).constData(), 0666 & ~mask);
    // QFile::rename does not overwrite, so a file that appeared at path since the check makes this
    // fail.
    if (!QFile::rename(temp_path, path))
        return fail(QStringLiteral("cannot create %1 (a file of that name appeared, or the folder is not writable)").arg(path));
    // The file now lives at path, so temp must not try to remove it.
    temp.setAutoRemove(false);

    OpenOptions options;
    options.password = password;
    // Reopened through open so the new file passes the same checks, with default options apart
    // from the password.
    return open(path, options, error);
}

// ---------------------------------------------------------------------------
// Statements and transactions

bool Database::execute(const QString &statement)
{
    // One write transaction covers every statement in the text, so a failure midway rolls all of
    // them back.
    Transaction tx(*this, Transaction::Write);
    if (!tx.ok())
        return false;
    const QByteArray utf8 = statement.toUtf8();
    const char *tail = utf8.constData();
    const char *end = tail + utf8.size();
    while (tail < end) {
        sqlite3_stmt *stmt = nullptr;
        // tail moves past each prepared statement, so "A; B" runs A and then B.
        int rc = sqlite3_prepare_v2(m_db, tail, int(end - tail), &stmt, &tail);
        if (rc != SQLITE_OK) {
            m_error = describe(m_db, rc, m_path, QStringLiteral("cannot run \"%1\"").arg(statement));
            return false;
        }
        if (!stmt)
            break;  // only blanks or a comment were left
        // Result rows are stepped through and thrown away.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            m_error = describe(m_db, rc, m_path, QStringLiteral("cannot run \"%1\"").arg(statement));
            return false;
        }
    }
    if (!tx.commit())
        return false;
    // Counts a change the tables may need to notice.
    ++m_generation;
    return true;
}

bool Database::begin()
{
    if (!m_db) {
        m_error = QStringLiteral("database is closed");
        return false;
    }
    if (in_transaction()) {
        m_error = QStringLiteral("a transaction is already open");
        return false;
    }
    // Unlike Transaction, a read-write connection here always takes the write lock at once.
    const char *sql = m_options.read_only ? "BEGIN" : m_options.exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE";
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_error = describe(m_db, rc, m_path, QStringLiteral("cannot start a transaction"));
        return false;
    }
    return true;
}

bool Database::commit()
{
    if (!in_transaction()) {
        m_error = QStringLiteral("no transaction is open");
        return false;
    }
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_error = describe(m_db, rc, m_path, QStringLiteral("cannot save the changes"));
        // SQLite can leave the transaction open after a failed COMMIT, for example when busy, so
        // it is rolled back to return the connection to autocommit.
        rollback();
        return false;
    }
    return true;
}

void Database::rollback()
{
    if (in_transaction()) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        ++m_generation;  // rows the tables hold may have been undone
    }
}

bool Database::in_transaction() const
{
    // Autocommit off means a transaction is open.
    return m_db && !sqlite3_get_autocommit(m_db);
}

std::unique_ptr<Table> Database::open_table(const QString &name)
{
    std::unique_ptr<Table> table(new Table(this, name));
    // A table that fails to initialise passes its error to the Database and is deleted when the
    // unique_ptr goes.
    if (!table->d->init(name)) {
        m_error = table->d->error;
        return nullptr;
    }
    return table;
}

}  // namespace ktv::store
