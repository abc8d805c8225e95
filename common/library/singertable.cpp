/*
 * Rebuilds the singer table of one database inside a single transaction: it drops and recreates
 * the table, then adds one row per non-empty, readable file of the folder that matches the
 * pattern, numbered from its file name and named from the singer register. Files whose number is
 * out of range or whose name is already taken are counted as skipped. Any failure rolls everything
 * back.
 */
#include "library/singertable.h"

#include "listfile/listrecord.h"
#include "listfile/listroutines.h"
#include "listfile/singerregister.h"
#include "platform/paths.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"
#include "text/gbk.h"

#include <QFile>
#include <QSet>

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
    // Rolls back, sets the row count to 0 and returns the result with the message; ok stays false,
    // so no partial table is left behind.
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
    store::Statement insert(*db, "INSERT INTO star_py (star_name, star_num, star_file) VALUES (?1, ?2, ?3)");
    if (!insert.ok())
        return fail(insert.error());

    // Names already inserted; a later file whose number maps to the same name is skipped, so the
    // first file in listing order wins.
    QSet<QByteArray> taken;
    for (const listfile::DirEntry &file : listfile::list_files(folder_path, pattern)) {
        if (file.size == 0)
            continue;
        // The number comes from the file name past its first four characters.
        const std::int64_t number = listfile::decimal_prefix(QFile::encodeName(file.name.mid(4)));
        const QByteArray name = names.name_of(number);
        // star_num must fit a 16-bit integer; a file numbered 40000 is skipped, not cut down.
        if (number < std::numeric_limits<std::int16_t>::min() || number > std::numeric_limits<std::int16_t>::max()
            || taken.contains(name) || !file.readable) {
            ++result.skipped;
            continue;
        }
        insert.bind_text(1, gbk::to_unicode(name));
        insert.bind_int(2, number);
        insert.bind_text(3, file.name);
        const store::Statement::Step step = insert.step();
        // Reset right after stepping so the one prepared statement can take the next row's values.
        insert.reset();
        if (step == store::Statement::Step::Constraint) {  // the key is taken after all (names equal in the table's terms)
            ++result.skipped;
            continue;
        }
        if (step != store::Statement::Step::Done)
            return fail(insert.error());
        taken.insert(name);
        ++result.rows;
    }
    // A failed commit goes through fail(), so the rows counted so far are reported as 0.
    if (!db->commit())
        return fail(db->error());
    result.ok = true;
    return result;
}

}  // namespace ktv::library
