#pragma once

// The station's files for its tests: a fresh venue, the journal as rows and
// room addresses in the rooms file, opened with the station's own passwords.

#include "station_files/stationsettings.h"

#include "platform/paths.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/database.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QtTest>

namespace ktv::barstation::test {

/** One row of the journal (cus_waste in detail.mdb). */
struct JournalEntry
{
    qint64 box_num;
    QString calldate, calltime, calltype;
    qint64 callvalue;
    QString callvaluename;
    qint64 callnum;
    QString thisvalue;
};

/** Every journal row in file order. Fails the test when detail.mdb or its table cannot be opened. */
inline QList<JournalEntry> journal()
{
    QList<JournalEntry> rows;
    store::OpenOptions options;
    options.password = journal_db_password();
    auto db = store::Database::open(journal_db_path(), options);
    if (!db) {
        QTest::qFail("cannot open the journal detail.mdb", __FILE__, __LINE__);
        return rows;
    }
    auto t = db->open_table(QStringLiteral("cus_waste"));
    if (!t) {
        QTest::qFail("no cus_waste table in detail.mdb", __FILE__, __LINE__);
        return rows;
    }
    for (t->move_first(); !t->eof(); t->move_next()) {
        rows.append({t->field(QStringLiteral("box_num")).toLongLong(), t->text(QStringLiteral("calldate")),
                     t->text(QStringLiteral("calltime")), t->text(QStringLiteral("calltype")),
                     t->field(QStringLiteral("callvalue")).toLongLong(), t->text(QStringLiteral("callvaluename")),
                     t->field(QStringLiteral("callnum")).toLongLong(), t->field(QStringLiteral("thisvalue")).toString()});
    }
    return rows;
}

/** Writes box_ip of \a room in value1.mdb; false when the file or the room cannot be written. */
inline bool set_box_ip(int room, const QString &ip)
{
    store::OpenOptions options;
    options.password = rooms_db_password();
    auto db = store::Database::open(rooms_db_path(), options);
    if (!db)
        return false;
    auto boxx = db->open_table(QStringLiteral("boxx"));
    if (!boxx || !boxx->set_index(QStringLiteral("PrimaryKey")) || !boxx->seek(room) || boxx->no_match())
        return false;
    boxx->edit();
    boxx->set_field(QStringLiteral("box_ip"), ip);
    return boxx->update();
}

/**
 * A fresh station folder with \a rooms rooms (0: no room count at all); when
 * \a open_room is given, that room was opened at 2026-12-13 20:15:00.
 */
inline void make_venue(int rooms, int open_room = 0)
{
    const QString prog = platform::program_dir();
    for (const char *name : {"value1.mdb", "detail.mdb", "box_all.ini"})
        QFile::remove(prog + u'/' + QLatin1String(name));
    QString error;
    QVERIFY2(store::create_bar_files(prog, qMax(rooms, 1), &error), qPrintable(error));
    if (rooms == 0)
        QVERIFY(Profile(boxall_path()).write_str("BOX", "ALLBOX", "0"));
    if (open_room > 0)
        QVERIFY(Profile(boxall_path()).write_str("START", QByteArray::number(open_room), "2026-12-13 20:15:00"));
}

}  // namespace ktv::barstation::test
