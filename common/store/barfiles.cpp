/*
 * Builds a bar station folder. Two new SQLite databases are made under hidden ".new" names; the
 * room rows and sample catalogue go into the rooms database in one transaction; the room count is
 * written to box_all.ini. Files already there are found regardless of case and kept under dated
 * names, as hard links for databases where possible, and only then replaced by renaming the new
 * files over them. Every failure before the renames removes both new files and every dated copy
 * made so far, through discard.
 */
#include "store/barfiles.h"

#include "profile/barsettings.h"
#include "profile/profile.h"
#include "store/database.h"
#include "store/passwords.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

namespace ktv::store {
namespace {

struct Item
{
    const char *name;
    int price;
};

struct Catalogue
{
    const char *table;
    std::initializer_list<Item> items;
};

// Each entry names a catalogue table and the rows fill_rooms adds to it: a name and a whole-number
// price, stored with an empty photo.
const Catalogue sample_catalogue[] = {
    {"wine", {{"青岛啤酒", 15}, {"燕京啤酒", 12}, {"百威啤酒", 20}, {"喜力啤酒", 20}, {"长城干红", 168}, {"芝华士12年", 480}}},
    {"disc", {{"开心果", 18}, {"牛肉干", 25}, {"水果拼盘", 38}, {"爆米花", 10}, {"瓜子", 8}}},
    {"cafe", {{"蓝山咖啡", 30}, {"卡布奇诺", 28}, {"菊花茶", 15}, {"铁观音", 38}}},
    {"coco", {{"可口可乐", 8}, {"雪碧", 8}, {"橙汁", 12}, {"矿泉水", 5}, {"红牛", 10}}},
};

/** The file of \a name in \a dir, matched without regard to case (copies from Windows mix cases). */
QString existing_file(const QDir &dir, const QString &name)
{
    // First looks for an exact-case match through a name filter. Only when that finds nothing is
    // the whole folder listed and compared without case, and the first matching entry wins.
    const QStringList found = dir.entryList({name}, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    if (!found.isEmpty())
        return dir.filePath(found.first());
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

/** A name beside \a path for its copy of \a stamp that no file has yet: "detail.mdb.20261213-211500", then "-2", ... */
QString dated_name(const QString &path, const QString &stamp)
{
    QString name = path + u'.' + stamp;
    // A name is taken only when neither it nor its "-journal" exists, because a rollback journal
    // may later be moved beside the copy under that name. For example, with
    // "x.mdb.20261213-211500" taken, the next try is "x.mdb.20261213-211500-2".
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-journal")); ++n)
        name = path + u'.' + stamp + u'-' + QString::number(n);
    return name;
}

/**
 * Keeps \a path as \a copy: a database, which is replaced by a rename, as a second
 * link to the file where the folder allows one; else a copy of its bytes.
 */
bool keep_copy(const QString &path, const QString &copy)
{
    // A hard link costs no copying, and it keeps the old data because the database is later
    // replaced by rename, which leaves the linked file untouched. Other files, and databases whose
    // link fails, are copied byte for byte.
    if (path.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive) && ::link(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()) == 0)
        return true;
    return QFile::copy(path, copy);
}

// Writes rooms 1..rooms into boxx and every sample catalogue row in one transaction, so any
// failure rolls back everything this call wrote.
bool fill_rooms(Database &db, int rooms, QString *error)
{
    if (!db.begin()) {
        *error = db.error();
        return false;
    }
    std::unique_ptr<Table> boxx = db.open_table(QStringLiteral("boxx"));
    if (!boxx || !append_reset_rooms(*boxx, rooms, error)) {
        // append_reset_rooms has already set error when boxx opened but a row failed; only a table
        // that would not open takes db.error().
        if (!boxx)
            *error = db.error();
        db.rollback();
        return false;
    }
    for (const Catalogue &c : sample_catalogue) {
        std::unique_ptr<Table> table = db.open_table(QLatin1String(c.table));
        if (!table) {
            *error = db.error();
            db.rollback();
            return false;
        }
        for (const Item &item : c.items) {
            table->add_new();
            table->set_field(QStringLiteral("name"), QString::fromUtf8(item.name));
            table->set_field(QStringLiteral("price"), item.price);
            table->set_field(QStringLiteral("photo"), QString());
            if (!table->update()) {
                *error = table->error();
                db.rollback();
                return false;
            }
        }
    }
    // No rollback is needed here, because Database::commit rolls back by itself when COMMIT fails.
    if (!db.commit()) {
        *error = db.error();
        return false;
    }
    return true;
}

}  // namespace

bool append_reset_rooms(Table &boxx, int rooms, QString *error)
{
    // Rooms are numbered from 1. With rooms = 3 this adds box_num 1, 2 and 3, each with timevalue1
    // to timevalue4 set to 0.
    for (int i = 1; i <= rooms; ++i) {
        boxx.add_new();
        boxx.set_field(QStringLiteral("box_num"), i);
        boxx.set_field(QStringLiteral("box_alias"), QStringLiteral("包房%1").arg(i));
        boxx.set_field(QStringLiteral("box_ip"), QStringLiteral("127.0.0.1"));
        for (int t = 1; t <= 4; ++t)
            boxx.set_field(QStringLiteral("timevalue%1").arg(t), 0);
        boxx.set_field(QStringLiteral("bak"), QStringLiteral(" "));
        // Stops at the first row that fails. Rows already added stay, so the caller has to roll
        // back its transaction.
        if (!boxx.update()) {
            if (error)
                *error = boxx.error();
            return false;
        }
    }
    return true;
}

bool create_bar_files(const QString &dir_path, int rooms, QString *error, bool replace, QStringList *kept)
{
    QString message;
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // max_rooms is 100, so rooms = 0 or rooms = 101 fails here, before anything is touched.
    if (rooms < 1 || rooms > max_rooms)
        return fail(QStringLiteral("the number of rooms must be 1 to %1, not %2").arg(max_rooms).arg(rooms));
    const QDir dir(dir_path);
    if (!QFileInfo(dir_path).isDir())
        return fail(QStringLiteral("folder does not exist: %1").arg(dir_path));

    QString value1 = existing_file(dir, QStringLiteral("value1.mdb"));
    QString detail = existing_file(dir, QStringLiteral("detail.mdb"));
    QString ini = existing_file(dir, QStringLiteral("box_all.ini"));
    // Without replace, finding any one of the three files aborts before anything is created.
    if (!replace) {
        for (const QString &path : {value1, detail, ini}) {
            if (!path.isEmpty())
                return fail(QStringLiteral("%1 already exists").arg(path));
        }
    }
    // Lists only the files found above, in the order value1, detail, ini. The dated-copy loop
    // appends to copies in the same order, and the journal step depends on that through indexOf.
    const QStringList old_files = [&] {
        QStringList files;
        for (const QString &path : {value1, detail, ini}) {
            if (!path.isEmpty())
                files.append(path);
        }
        return files;
    }();
    // Missing files get the lower-case name in dir. Files that exist keep their own case, so the
    // rename below replaces them.
    if (value1.isEmpty())
        value1 = dir.filePath(QStringLiteral("value1.mdb"));
    if (detail.isEmpty())
        detail = dir.filePath(QStringLiteral("detail.mdb"));
    if (ini.isEmpty())
        ini = dir.filePath(QStringLiteral("box_all.ini"));

    // The profile reads box_all.ini when it exists, so the passwords below are taken from it.
    Profile profile(ini);
    const QString new_value1 = dir.filePath(QStringLiteral(".value1.mdb.new"));
    const QString new_detail = dir.filePath(QStringLiteral(".detail.mdb.new"));
    // Leftovers of an interrupted earlier run are removed, since Database::create refuses a path
    // that already exists.
    QFile::remove(new_value1);
    QFile::remove(new_detail);
    QStringList copies;  // the old files' dated copies made so far
    auto discard = [&](const QString &text) {
        QFile::remove(new_value1);
        QFile::remove(new_detail);
        for (const QString &copy : copies)
            QFile::remove(copy);
        return fail(text);
    };

    {
        // The block scope closes each new database before its file is linked or renamed.
        std::unique_ptr<Database> db = Database::create(new_value1, Schema::Rooms, rooms_password(profile), &message);
        if (!db || !fill_rooms(*db, rooms, &message))
            return discard(message);
    }
    {
        std::unique_ptr<Database> db = Database::create(new_detail, Schema::Journal, journal_password(profile), &message);
        if (!db)
            return discard(message);
    }
    // Nothing that was there is lost: each old file stays beside the new one under a dated name.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const QString &path : old_files) {
        const QString copy = dated_name(path, stamp);
        // A failed copy removes the new databases and the copies made so far; the old files
        // themselves have not been touched yet.
        if (!keep_copy(path, copy))
            return discard(QStringLiteral("cannot keep a copy of %1 as %2").arg(path, copy));
        copies.append(copy);
    }
    // Written after the copies, so the dated copy of box_all.ini still holds its former content. A
    // failure here still discards the new databases and the copies.
    if (!profile.write_str(settings::bar::room_count.section, settings::bar::room_count.key, QByteArray::number(rooms)))
        return discard(QStringLiteral("cannot write %1").arg(ini));

    // A journal left by a crashed writer of the old file must not be applied to the new one.
    for (const QString &target : {value1, detail}) {
        // ... and goes with the old file's copy, which it belongs to.
        const qsizetype kept_at = old_files.indexOf(target);
        // For example "value1.mdb-journal".
        const QString old_journal = target + QStringLiteral("-journal");
        if (kept_at >= 0 && QFileInfo::exists(old_journal))
            QFile::rename(old_journal, copies[kept_at] + QStringLiteral("-journal"));
        // Runs whether or not the move above happened, so no journal is left beside the new file.
        QFile::remove(old_journal);
        const QString source = target == value1 ? new_value1 : new_detail;
        // Replaces the old file in one step; its data lives on under the dated copy.
        if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        {
            // The dated copies are not removed on this path: the message names them as the place
            // where the old files are kept.
            QFile::remove(new_value1);
            QFile::remove(new_detail);
            return fail(QStringLiteral("cannot put %1 in place (the old files are kept as %2)")
                            .arg(target, copies.join(QStringLiteral(", "))));
        }
    }
    if (kept)
        *kept = copies;
    return true;
}

}  // namespace ktv::store
