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

#include <fcntl.h>
#include <unistd.h>

#include <limits>

namespace ktv::library {
namespace {

bool readable(const QString &folder_native, const QString &name)
{
    const QByteArray path = QFile::encodeName(folder_native + u'/' + name);
    return ::access(path.constData(), R_OK) == 0;
}

}  // namespace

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
    std::unique_ptr<store::Table> table = db->open_table(QStringLiteral("star_py"));
    if (!table)
        return fail(db->error());
    if (!table->set_index(QStringLiteral("star_name")))
        return fail(table->error());

    const listfile::SingerNames names = listfile::SingerNames::load(platform::native_path(register_path));
    QString folder_path = folder;
    while (folder_path.size() > 1 && (folder_path.endsWith(u'\\') || folder_path.endsWith(u'/')))
        folder_path.chop(1);
    folder_path = platform::native_path(folder_path);

    QSet<QByteArray> taken;
    for (const listfile::DirEntry &file : listfile::list_files(folder_path, pattern)) {
        if (file.size == 0)
            continue;
        const std::int64_t number = listfile::decimal_prefix(QFile::encodeName(file.name.mid(4)));
        const QByteArray name = names.name_of(number);
        if (number < std::numeric_limits<std::int16_t>::min() || number > std::numeric_limits<std::int16_t>::max()
            || taken.contains(name) || !readable(folder_path, file.name)) {
            ++result.skipped;
            continue;
        }
        table->add_new();
        table->set_field(QStringLiteral("star_name"), gbk::to_unicode(name));
        table->set_field(QStringLiteral("star_num"), int(number));
        table->set_field(QStringLiteral("star_file"), file.name);
        if (!table->update()) {
            ++result.skipped;
            continue;
        }
        taken.insert(name);
        ++result.rows;
    }
    table.reset();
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
