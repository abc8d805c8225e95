#include "library/singertable.h"

#include "listfile/listrecord.h"
#include "listfile/listroutines.h"
#include "listfile/singerregister.h"
#include "platform/paths.h"
#include "store/database.h"
#include "store/schema.h"
#include "text/gbk.h"

#include <QFile>
#include <QSet>

#include <sqlite3.h>

#include <limits>

namespace ktv::library {
SingerTableResult rebuild_singer_table(const QString &database_path, const QString &folder,
                                       const QString &pattern, const QString &register_path)
{
    SingerTableResult result;
    QString error;
    std::unique_ptr<store::Database> db = store::Database::open(platform::native_path(database_path),
                                                                store::OpenOptions{}, &error);
    if (!db) {
        result.error = error;
        return result;
    }
    if (!db->begin()) {
        result.error = db->error();
        return result;
    }
    auto fail = [&](const QString &message) {
        db->rollback();
        result.rows = 0;
        result.error = message;
        return result;
    };

    db->execute(QString::fromLatin1(store::singer_drop_statement));  // a missing table is no reason to stop
    if (!db->execute(QString::fromLatin1(store::singer_create_statement)))
        return fail(db->error());

    const listfile::SingerNames names = listfile::SingerNames::load(platform::native_path(register_path));
    const QString folder_path = platform::native_path(folder);

    // Rows go in through one prepared statement inside the transaction.
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db->handle(),
                           "INSERT INTO star_py (star_name, star_num, star_file) VALUES (?1, ?2, ?3)", -1, &insert,
                           nullptr)
        != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(db->handle())));
    struct Finalizer { sqlite3_stmt *s; ~Finalizer() { sqlite3_finalize(s); } } finalizer{insert};

    QSet<QByteArray> taken;
    for (const listfile::DirEntry &file : listfile::list_files(folder_path, pattern)) {
        if (file.size == 0)
            continue;
        const std::int64_t number = listfile::decimal_prefix(QFile::encodeName(file.name.mid(4)));
        const QByteArray name = names.name_of(number);
        if (number < std::numeric_limits<std::int16_t>::min() || number > std::numeric_limits<std::int16_t>::max()
            || taken.contains(name) || !file.readable) {
            ++result.skipped;
            continue;
        }
        const QByteArray name_utf8 = gbk::to_unicode(name).toUtf8();
        const QByteArray file_utf8 = file.name.toUtf8();
        sqlite3_bind_text(insert, 1, name_utf8.constData(), int(name_utf8.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, number);
        sqlite3_bind_text(insert, 3, file_utf8.constData(), int(file_utf8.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (rc == SQLITE_CONSTRAINT) {  // the key is taken after all (names equal in the table's terms)
            ++result.skipped;
            continue;
        }
        if (rc != SQLITE_DONE)
            return fail(QString::fromUtf8(sqlite3_errmsg(db->handle())));
        taken.insert(name);
        ++result.rows;
    }
    if (!db->commit())
        return fail(db->error());
    result.ok = true;
    return result;
}

int SET_STAR_ARRAY(const QString &fpath, const QString &pre)
{
    return rebuild_singer_table(platform::program_path(u"\\star_pynew.mdb"), fpath, pre,
                                platform::program_path(u"\\sys\\allstar.txt"))
        .rows;
}

}  // namespace ktv::library
