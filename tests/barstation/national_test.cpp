/*
 * Checks the station's settings and room-address helpers against the boxall profile file and the
 * rooms database. Before each test init removes the profile, so every read starts from the
 * defaults. Settings are written with write_boxall_ini or Profile directly and read back with
 * read_boxall_ini and the typed helpers built on them. The last test creates the bar files, then
 * locks the rooms file from a second connection to check that RoomAddresses answers from what it
 * has already loaded.
 */
#include "station_files/stationsettings.h"
#include "station_files/roomaddresses.h"
#include "station_fixture.h"

#include "platform/paths.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

using namespace ktv;
using namespace ktv::barstation;

class NationalTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QFile::remove(boxall_path()); }

    void settings_are_read_and_written_through_the_profile()
    {
        // A missing key gives back the default that was passed in.
        QCOMPARE(read_boxall_ini(QStringLiteral("BOX"), QStringLiteral("ALLBOX"), QStringLiteral("0")), QStringLiteral("0"));
        QVERIFY(write_boxall_ini(QStringLiteral("START"), QStringLiteral("5"), QStringLiteral("2026-12-13 20:15:00")));
        // Section and key names match regardless of case, so START/5 is found as start/5.
        QCOMPARE(read_boxall_ini(QStringLiteral("start"), QStringLiteral("5"), QString()), QStringLiteral("2026-12-13 20:15:00"));
        // Values are read through a 55-byte buffer.
        const QString long_value(60, u'x');
        QVERIFY(write_boxall_ini(QStringLiteral("WAV"), QStringLiteral("array1"), long_value));
        // A 60-character value reads back as its first 55 characters.
        QCOMPARE(read_boxall_ini(QStringLiteral("WAV"), QStringLiteral("ARRAY1"), QString()), long_value.left(55));
        // A value containing a line break is refused.
        QVERIFY(!write_boxall_ini(QStringLiteral("WAV"), QStringLiteral("array1"), QStringLiteral("a\r\n[BOX]")));
    }

    void room_count_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("rooms");
        QTest::newRow("missing") << QByteArray() << 0;
        QTest::newRow("twelve") << QByteArray("12") << 12;
        QTest::newRow("not a number") << QByteArray("abc") << 0;
        // A value that is not a number counts as 0, and anything above 100 is capped at 100.
        QTest::newRow("more than the venue allows") << QByteArray("500") << 100;
    }

    void room_count()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, rooms);
        // A null value leaves the key unset, to test the missing case.
        if (!value.isNull())
            QVERIFY(Profile(boxall_path()).write_str("BOX", "ALLBOX", value));
        QCOMPARE(room_count_setting(), rooms);
    }

    void alert_sounds_and_passwords_have_their_defaults()
    {
        // Without an entry, the sound is <name>.wav in the program's wav folder.
        QCOMPARE(alert_sound_path(QStringLiteral("WINE")), platform::program_dir() + QStringLiteral("/wav/WINE.wav"));
        QVERIFY(write_boxall_ini(QStringLiteral("WAV"), QStringLiteral("DISC"), QStringLiteral("D:\\snd\\disc.wav")));
        // A drive-letter path is mapped below drive_root(), so D:\snd\disc.wav becomes
        // <root>/D/snd/disc.wav.
        QCOMPARE(alert_sound_path(QStringLiteral("DISC")), platform::drive_root() + QStringLiteral("/D/snd/disc.wav"));
        QVERIFY(write_boxall_ini(QStringLiteral("WAV"), QStringLiteral("CAFE"), QString()));
        QCOMPARE(alert_sound_path(QStringLiteral("CAFE")), QString());  // the system alert

        // Both passwords default to the store's constants until the DATABASE section overrides
        // them, as DETAIL_PWD does for the journal.
        QCOMPARE(rooms_db_password(), QString::fromLatin1(store::default_rooms_password));
        QCOMPARE(journal_db_password(), QString::fromLatin1(store::default_journal_password));
        QVERIFY(write_boxall_ini(QStringLiteral("DATABASE"), QStringLiteral("DETAIL_PWD"), QStringLiteral("other")));
        QCOMPARE(journal_db_password(), QStringLiteral("other"));
    }

    void room_addresses_follow_the_file_and_survive_its_lock()
    {
        const QString prog = platform::program_dir();
        QFile::remove(rooms_db_path());
        QFile::remove(journal_db_path());
        RoomAddresses addresses;
        addresses.load();
        // Without a rooms file, a room reads as present with an empty address, not as unknown.
        QCOMPARE(addresses.address(6), std::optional<QString>(QString()));  // no rooms table: no address

        QString error;
        QVERIFY2(store::create_bar_files(prog, 8, &error, true), qPrintable(error));
        QVERIFY(ktv::barstation::test::set_box_ip(6, QStringLiteral("10.9.8.7")));
        store::OpenOptions options;
        // These options are used below to open the holder with exclusive access and the default
        // rooms password.
        options.exclusive = true;
        options.password = QString::fromLatin1(store::default_rooms_password);
        QCOMPARE(addresses.address(6), std::optional<QString>(QStringLiteral("10.9.8.7")));
        QCOMPARE(addresses.address(5), std::optional<QString>(QStringLiteral("127.0.0.1")));
        QCOMPARE(addresses.address(42), std::optional<QString>(QString()));

        // Another program holds the file: answers come at once, from what was read.
        auto holder = store::Database::open(rooms_db_path(), options);
        // The open transaction keeps the file locked until the rollback.
        QVERIFY(holder && holder->begin());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(addresses.address(6), std::optional<QString>(QStringLiteral("10.9.8.7")));
        RoomAddresses fresh;  // never read: it cannot tell
        QCOMPARE(fresh.address(6), std::optional<QString>());
        QVERIFY(!fresh.error().isEmpty());
        // Both answers must come within a second, so a lookup does not wait on the lock.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        holder->rollback();
        holder.reset();
        // Once the lock is gone, the object that could not read before now reads the file and
        // answers.
        QCOMPARE(fresh.address(6), std::optional<QString>(QStringLiteral("10.9.8.7")));
    }
};

QTEST_MAIN(NationalTest)
#include "national_test.moc"
