// The sample venue: the same seed gives the same bytes, and the venue is laid
// out so that every program finds its files through the drive and network maps.
#include "samplevenue.h"

#include "samplemedia.h"

#include "library/generator.h"
#include "platform/paths.h"
#include "profile/profile.h"
#include "text/gbk.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

using ktv::library::SampleVenueOptions;
using ktv::library::build_sample_venue;

namespace {

using ktv::test::scratch;
QByteArray read_file(const QString &path) { return ktv::test::read_file(path, "<missing>"); }

/** Every entry below \a dir (relative path -> content, or link target for a link), databases left out. */
QMap<QString, QByteArray> text_tree(const QString &dir)
{
    QMap<QString, QByteArray> tree;
    // System is included so that broken links and special files are listed too; Subdirectories
    // walks the whole tree.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = QDir(dir).relativeFilePath(path);
        // A link is stored as its target relative to dir, so trees built in different places
        // compare equal; directories and databases get empty content, so only their presence is
        // compared, and the database rows are compared with song_rows instead.
        if (info.isSymLink())
            tree[rel] = "-> " + QFile::encodeName(QDir(dir).relativeFilePath(info.symLinkTarget()));
        else if (info.isDir() || path.endsWith(QLatin1String(".mdb")))
            tree[rel] = "";
        else
            tree[rel] = read_file(path);
    }
    return tree;
}

/** Rows of song_lib, one text per row. */
QStringList song_rows(const QString &library)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(library).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // quote() renders each column as an SQL literal, so NULL, text and numbers stay distinct in
    // the joined row; ORDER BY rowid keeps the order in which rows were inserted.
    sqlite3_prepare_v2(db, "SELECT quote(song_n), quote(s_name), quote(s_star), quote(s_lang), quote(dest_d), "
                           "quote(d_path), quote(play_channel), quote(num_word) FROM song_lib ORDER BY rowid",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cols;
        // Eight columns, one for each item in the select list.
        for (int c = 0; c < 8; ++c)
            cols << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
        rows << cols.join(u'|');
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

/** Fields of every record of a list file (the generator's own quoted form). */
QList<QList<QByteArray>> records(const QString &path)
{
    QList<QList<QByteArray>> out;
    for (const QByteArray &line : read_file(path).split('\n')) {
        if (line.isEmpty())
            continue;
        // Lines are split on LF only, so each one must still end with a closing quote and CR.
        EXPECT_TRUE(line.startsWith('"') && line.endsWith("\"\r")) << line.toStdString();
        // Drops the opening quote and the closing quote and CR, then turns each "," separator into
        // \x01, so commas inside a field do not split it; "a","b,c" followed by CR gives the two
        // fields a and b,c.
        out << line.mid(1, line.size() - 3).replace("\",\"", "\x01").split('\x01');
    }
    return out;
}

SampleVenueOptions small(std::uint64_t seed)
{
    // A small venue shared by the tests; each caller overrides the fields it needs.
    SampleVenueOptions o;
    o.songs = 600;
    o.singers = 80;
    o.rooms = 2;
    o.seed = seed;
    o.own_song_files = 100;  // the rest are hard links
    return o;
}

}  // namespace

TEST(SampleVenue, SameSeedSameBytesOtherSeedOtherData)
{
    // Each venue goes into its own temporary directory under scratch(), which is removed when tmp
    // goes out of scope.
    QTemporaryDir tmp(scratch() + QStringLiteral("/venue-XXXXXX"));
    const QString a = tmp.path() + QStringLiteral("/a"), b = tmp.path() + QStringLiteral("/b"),
                  c = tmp.path() + QStringLiteral("/c");
    QString error;
    // Venues a and b share seed 5; c uses seed 6 and must differ from them.
    ASSERT_TRUE(build_sample_venue(a, small(5), &error)) << error.toStdString();
    ASSERT_TRUE(build_sample_venue(b, small(5), &error)) << error.toStdString();
    ASSERT_TRUE(build_sample_venue(c, small(6), &error)) << error.toStdString();

    const QMap<QString, QByteArray> ta = text_tree(a), tb = text_tree(b);
    // The key lists are compared first, so a file present in only one tree is reported; then each
    // file's content is compared.
    EXPECT_EQ(ta.keys(), tb.keys());
    for (auto it = ta.begin(); it != ta.end(); ++it)
        EXPECT_EQ(it.value(), tb.value(it.key())) << it.key().toStdString();
    EXPECT_EQ(song_rows(a + QStringLiteral("/server/song_qv.mdb")), song_rows(b + QStringLiteral("/server/song_qv.mdb")));
    // A room's song library must hold the same rows as the server's.
    EXPECT_EQ(song_rows(a + QStringLiteral("/server/song_qv.mdb")),
              song_rows(a + QStringLiteral("/rooms/room02/song_qv.mdb")));

    // A different seed must change both the singer register and the songs.
    EXPECT_NE(read_file(a + QStringLiteral("/server/sys/allstar.txt")), read_file(c + QStringLiteral("/server/sys/allstar.txt")));
    EXPECT_NE(song_rows(a + QStringLiteral("/server/song_qv.mdb")), song_rows(c + QStringLiteral("/server/song_qv.mdb")));
}

TEST(SampleVenue, LayoutSettingsAndSongFilesAreWired)
{
    QTemporaryDir tmp(scratch() + QStringLiteral("/venue-XXXXXX"));
    const QString v = tmp.path() + QStringLiteral("/v");
    QString error;
    ASSERT_TRUE(build_sample_venue(v, small(9), &error)) << error.toStdString();

    // Files each part of the venue needs: the server, the UNC form of the server's main path, and
    // each room's settings, lists and databases.
    for (const char *path : {"README.txt", "server/song_qv.mdb", "server/sys/roomdesk.ini", "server/sys/allstar.txt",
                             "server/sys/remox.ini", "unc/qv_server/mainpath/song_qv.mdb",
                             "unc/qv_server/mainpath/sys/roomdesk.ini", "rooms/room01/sys/roomdesk.ini",
                             "rooms/room01/sys/s_roomdesk.ini", "rooms/room01/sys/allstar.txt",
                             "rooms/room01/sys/remox.ini", "rooms/room01/song_qv.mdb", "rooms/room01/star_py.mdb",
                             "rooms/room02/out/num_of_song.txt", "rooms/room02/out/w16.txt",
                             "rooms/room02/out/ying0.txt"})
        EXPECT_TRUE(QFileInfo(v + u'/' + QLatin1String(path)).isFile()) << path;
    // small() asks for two rooms, so there is no third room folder.
    EXPECT_FALSE(QFileInfo::exists(v + QStringLiteral("/rooms/room03")));
    EXPECT_TRUE(QFileInfo(v + QStringLiteral("/unc/redozaz/redozaz")).isDir());
    // Canonical paths resolve links, so equal paths show that the redozaz share leads to the bar
    // folder.
    EXPECT_EQ(QFileInfo(v + QStringLiteral("/unc/redozaz/redozaz")).canonicalFilePath(),
              QFileInfo(v + QStringLiteral("/bar")).canonicalFilePath());

    // Room 02's settings give its own number, the server's name, and the redozaz host on the
    // loopback address, with debugging on.
    const ktv::Profile room(v + QStringLiteral("/rooms/room02/sys/roomdesk.ini"));
    EXPECT_EQ(room.read_str("BOXSVR", "MY_NUM", ""), QByteArray("02"));
    EXPECT_EQ(room.read_str("BOXSVR", "SERVER_NAME", ""), QByteArray("QV_SERVER"));
    EXPECT_EQ(room.read_str("BOXSVR", "REDOZAZ", ""), QByteArray("REDOZAZ"));
    EXPECT_EQ(room.read_str("BOXSVR", "REDOZAZIP", ""), QByteArray("127.0.0.1"));
    EXPECT_EQ(room.read_int("SYSTEM", "DEBUG", 0), 1);
    const ktv::Profile server(v + QStringLiteral("/rooms/room02/sys/s_roomdesk.ini"));
    const QByteArray letters[] = {"G", "H", "I"};
    const QByteArray shares[] = {"E", "F", "G"};
    for (int n = 1; n <= 3; ++n) {
        const QByteArray key = QByteArray::number(n);
        EXPECT_EQ(room.read_str("Disk_number", key, ""), letters[n - 1]);
        EXPECT_EQ(server.read_str("Disk_share", key, ""), shares[n - 1]);
        EXPECT_TRUE(QFileInfo(v + QStringLiteral("/drives/") + QString::fromLatin1(letters[n - 1])).isDir());
    }
    // The server file lists exactly three shares, with no fourth.
    EXPECT_FALSE(server.contains("Disk_share", "4"));
    EXPECT_EQ(server.read_str("NETDISK", "G", ""), QByteArray("\\\\QV_DISK3\\G"));
    EXPECT_EQ(ktv::Profile(v + QStringLiteral("/server/sys/remox.ini")).read_int("ZOVE4", "PLUS10", 0), 90);

    // Every song of the code list is reachable through the drive map, files of their own and links alike.
    qputenv("KTV_DRIVE_ROOT", QFile::encodeName(v + QStringLiteral("/drives")));
    // This relies on KTV_DRIVE_ROOT, set just above and left set afterwards, so native_path finds
    // each drive letter's folder under the venue's drives.
    const auto list = records(v + QStringLiteral("/rooms/room01/out/num_of_song.txt"));
    // More than 400 of the 600 songs must be in the code list.
    ASSERT_GT(list.size(), 400);
    QSet<QByteArray> drives;
    for (const auto &r : list) {
        // Fields are code, path, name and channel; each code is five characters wide.
        ASSERT_EQ(r.size(), 4);
        EXPECT_EQ(r[0].size(), 5) << r[0].toStdString();
        // Keeps the drive prefix of each path, such as G:.
        drives.insert(r[1].left(2));
        const QString native = ktv::platform::native_path(ktv::gbk::to_unicode(r[1]));
        EXPECT_TRUE(QFileInfo(native).isFile()) << r[1].toStdString();
    }
    // The songs are spread over all three mapped drives and no others.
    EXPECT_EQ(drives, (QSet<QByteArray>{"G:", "H:", "I:"}));
}

TEST(SampleVenue, DataLooksLikeALibrary)
{
    QTemporaryDir tmp(scratch() + QStringLiteral("/venue-XXXXXX"));
    const QString v = tmp.path() + QStringLiteral("/v");
    SampleVenueOptions o = small(3);
    o.songs = 3000;
    o.singers = 400;
    o.rooms = 1;
    QString error;
    ASSERT_TRUE(build_sample_venue(v, o, &error)) << error.toStdString();

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(v + QStringLiteral("/server/song_qv.mdb")).constData(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    // Runs a query that returns one value; -1 marks a query that returned no row.
    auto scalar = [&](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        const qint64 n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return n;
    };
    // With both counts at 3000, each song code is unique.
    EXPECT_EQ(scalar("SELECT count(*) FROM song_lib"), 3000);
    EXPECT_EQ(scalar("SELECT count(DISTINCT song_n) FROM song_lib"), 3000);
    // Seven distinct languages, plus rows whose language is blank or NULL, which must also occur.
    EXPECT_EQ(scalar("SELECT count(DISTINCT s_lang) FROM song_lib WHERE trim(s_lang) <> ''"), 7);
    EXPECT_GT(scalar("SELECT count(*) FROM song_lib WHERE s_lang IS NULL OR trim(s_lang) = ''"), 0);
    EXPECT_EQ(scalar("SELECT count(DISTINCT dest_d) FROM song_lib"), 3);
    // num_word runs from 1 up to at least 17.
    EXPECT_EQ(scalar("SELECT min(num_word) FROM song_lib"), 1);
    EXPECT_GE(scalar("SELECT max(num_word) FROM song_lib"), 17);
    // Titles with a comma, a leading space and a digit must each occur at least once.
    EXPECT_GT(scalar("SELECT count(*) FROM song_lib WHERE s_name LIKE '%,%'"), 0);
    EXPECT_GT(scalar("SELECT count(*) FROM song_lib WHERE s_name LIKE ' %'"), 0);
    EXPECT_GT(scalar("SELECT count(*) FROM song_lib WHERE s_name GLOB '*[0-9]*'"), 0);
    sqlite3_close(db);

    // Register: numbers 1..K, base names star<n>, unique names of at most 16 characters.
    QSet<QByteArray> names;
    int n = 0;
    for (const QByteArray &line : read_file(v + QStringLiteral("/server/sys/allstar.txt")).split('\n')) {
        if (line.isEmpty())
            continue;
        ++n;
        // Each line has the form "n","star<n>","name"; trimmed() removes the CR, so the last field
        // keeps only its closing quote, which chopped(1) removes.
        const QList<QByteArray> f = line.trimmed().replace("\",\"", "\x01").split('\x01');
        ASSERT_EQ(f.size(), 3);
        EXPECT_EQ(f[1], "star" + QByteArray::number(n));
        const QByteArray name = f[2].chopped(1);
        // The length is counted in GBK characters, not in bytes.
        EXPECT_LE(ktv::gbk::char_count(name), 16);
        EXPECT_FALSE(names.contains(name));
        names.insert(name);
    }
    // One register line per requested singer.
    EXPECT_EQ(n, 400);
}

/** The names and titles read like a venue's library, not like characters drawn at random. */
TEST(SampleVenue, NamesAndTitlesAreMadeOfCommonWords)
{
    QTemporaryDir tmp(scratch() + QStringLiteral("/venue-XXXXXX"));
    const QString v = tmp.path() + QStringLiteral("/v");
    SampleVenueOptions o = small(11);
    o.songs = 2000;
    o.singers = 300;
    o.rooms = 1;
    // This test reads only the server database and the register, so list generation is switched
    // off.
    o.generate_lists = false;
    QString error;
    ASSERT_TRUE(build_sample_venue(v, o, &error)) << error.toStdString();

    // Titles by language: English songs have English titles, Cantonese songs some Cantonese words.
    QMap<QString, QStringList> titles;  // language -> titles
    for (const QString &row : song_rows(v + QStringLiteral("/server/song_qv.mdb"))) {
        const QStringList cols = row.split(u'|');
        // quote() wraps text in single quotes; anything else maps to an empty key, so 'abc' gives
        // abc and NULL gives an empty string.
        auto unquoted = [](const QString &q) { return q.startsWith(u'\'') ? q.mid(1, q.size() - 2) : QString(); };
        titles[unquoted(cols[3])] << unquoted(cols[1]);
    }
    QSet<QChar> title_chars;
    for (auto it = titles.begin(); it != titles.end(); ++it) {
        for (const QString &title : it.value()) {
            QString unmappable;
            // Every title must map to GBK with no character left over.
            ktv::gbk::from_unicode_exact(title, &unmappable);
            EXPECT_TRUE(unmappable.isEmpty()) << title.toStdString();
            // English titles must be pure ASCII and start with a capital letter; they are kept out
            // of the character count.
            if (it.key() == QStringLiteral("英")) {
                EXPECT_TRUE(std::all_of(title.begin(), title.end(), [](QChar c) { return c.unicode() < 0x80; }))
                    << title.toStdString();
                EXPECT_TRUE(title.front().isUpper()) << title.toStdString();
                continue;
            }
            for (const QChar c : title) {
                if (c.unicode() >= 0x80)
                    title_chars.insert(c);
            }
        }
    }
    ASSERT_GT(titles.value(QStringLiteral("英")).size(), 50);
    const QString cantonese = titles.value(QStringLiteral("粤")).join(u'/');
    // At least one of three characters used only in Cantonese must appear somewhere in the
    // Cantonese titles.
    EXPECT_TRUE(cantonese.contains(u'嘅') || cantonese.contains(u'冇') || cantonese.contains(u'哋'));
    // A few hundred common characters make up 2000 titles; characters drawn at random give thousands.
    EXPECT_LT(title_chars.size(), 600);
    EXPECT_GT(title_chars.size(), 100);

    // Singers: most are people with a common surname; a few bands, duets and English names.
    const QString common_surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    int people = 0, with_common_surname = 0, english = 0, bands = 0;
    QSet<QChar> first_chars;
    for (const QByteArray &line : read_file(v + QStringLiteral("/server/sys/allstar.txt")).split('\n')) {
        if (line.isEmpty())
            continue;
        // Takes the third comma-separated field: trimmed() drops the CR, chopped(1) the closing
        // quote and mid(1) the opening quote, then the bytes are decoded from GBK.
        const QString name = ktv::gbk::to_unicode(line.trimmed().split(',').value(2).chopped(1).mid(1));
        ASSERT_FALSE(name.isEmpty()) << line.toStdString();
        // A space marks an English name and the listed endings mark a group; every other name
        // counts as a person.
        if (name.contains(u' ')) {
            ++english;
        } else if (name.endsWith(QStringLiteral("乐队")) || name.endsWith(QStringLiteral("组合"))
                   || name.endsWith(QStringLiteral("乐团")) || name.endsWith(QStringLiteral("兄弟"))
                   || name.endsWith(QStringLiteral("姐妹")) || name.endsWith(QStringLiteral("合唱团"))) {
            ++bands;
        } else {
            ++people;
            first_chars.insert(name.front());
            // The bool adds 0 or 1.
            with_common_surname += common_surnames.contains(name.front());
        }
    }
    EXPECT_GT(people, 200);
    EXPECT_GT(english, 5);
    EXPECT_GT(bands, 3);
    // More than a quarter of people must start with one of the twenty surnames, using integer
    // percent; 60 of 200 gives 30.
    EXPECT_GT(with_common_surname * 100 / people, 25);
    // Fewer than 120 distinct first characters across all people.
    EXPECT_LT(first_chars.size(), 120);
}

TEST(SampleVenue, RefusesBadRequests)
{
    QTemporaryDir tmp(scratch() + QStringLiteral("/venue-XXXXXX"));
    // An existing file makes the target directory non-empty, which must be refused.
    QFile(tmp.path() + QStringLiteral("/busy.txt")).open(QIODevice::WriteOnly);
    QString error;
    EXPECT_FALSE(build_sample_venue(tmp.path(), small(1), &error));
    EXPECT_TRUE(error.contains(QLatin1String("not empty")));
    SampleVenueOptions o = small(1);
    // A venue with zero rooms is refused.
    o.rooms = 0;
    EXPECT_FALSE(build_sample_venue(tmp.path() + QStringLiteral("/x"), o, &error));
    o = small(1);
    // A request for 40000 singers is refused.
    o.singers = 40000;
    EXPECT_FALSE(build_sample_venue(tmp.path() + QStringLiteral("/y"), o, &error));
}

TEST(SampleVenue, RoomsAndBarGetTheArtwork)
{
    QTemporaryDir tmp(scratch() + QStringLiteral("/venue-XXXXXX"));
    const QString art = tmp.path() + QStringLiteral("/artwork");
    QDir().mkpath(art + QStringLiteral("/wav"));
    QDir().mkpath(art + QStringLiteral("/bar_wav"));
    // Empty files are enough, since the test only checks that they are copied.
    QFile(art + QStringLiteral("/wav/keyin.wav")).open(QIODevice::WriteOnly);
    QFile(art + QStringLiteral("/bar_wav/WAITE.wav")).open(QIODevice::WriteOnly);

    SampleVenueOptions o = small(1);
    o.generate_lists = false;
    o.artwork_dir = art;
    QString error;
    ASSERT_TRUE(build_sample_venue(tmp.path() + QStringLiteral("/v"), o, &error)) << error.toStdString();
    // Sounds from wav go to every room, and sounds from bar_wav go to the bar's wav folder.
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/v/rooms/room01/wav/keyin.wav")));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/v/rooms/room02/wav/keyin.wav")));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/v/bar/wav/WAITE.wav")));

    // A missing artwork directory makes the build fail, with an error that names the artwork.
    o.artwork_dir = tmp.path() + QStringLiteral("/no-artwork");
    EXPECT_FALSE(build_sample_venue(tmp.path() + QStringLiteral("/w"), o, &error));
    EXPECT_TRUE(error.contains(QLatin1String("artwork")));
}

TEST(SampleVenue, EveryRoomHoldsWhatTheGeneratorMakesThere)
{
    QTemporaryDir tmp(scratch() + QStringLiteral("/venue-XXXXXX"));
    const QString made = tmp.path() + QStringLiteral("/made"), own = tmp.path() + QStringLiteral("/own");
    SampleVenueOptions o = small(9);
    o.rooms = 3;
    QString error;
    ASSERT_TRUE(build_sample_venue(made, o, &error)) << error.toStdString();
    // The second venue is built the same way but without lists; the Generator then runs on each of
    // its rooms, and the result must match the first venue file for file.
    o.generate_lists = false;
    ASSERT_TRUE(build_sample_venue(own, o, &error)) << error.toStdString();

    for (const char *room : {"room01", "room02", "room03"}) {
        const QString ours = own + QStringLiteral("/rooms/") + QLatin1String(room);
        const ktv::library::GenerationResult result = ktv::library::Generator(ours).run_all();
        ASSERT_TRUE(result.ok) << result.error.toStdString();

        // Every file, databases included, byte for byte.
        const QString theirs = made + QStringLiteral("/rooms/") + QLatin1String(room);
        QStringList names_ours, names_theirs;
        // Lists each tree's files as sorted relative paths, so the two name lists compare equal
        // whatever order the walk takes.
        for (const auto &[root, names] : {std::pair{ours, &names_ours}, std::pair{theirs, &names_theirs}}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                *names << QDir(root).relativeFilePath(it.next());
            names->sort();
        }
        EXPECT_EQ(names_theirs, names_ours) << room;
        for (const QString &name : names_ours)
            EXPECT_EQ(read_file(theirs + u'/' + name), read_file(ours + u'/' + name)) << room << " " << name.toStdString();
    }
}

namespace {

/** Audio of a clip as ffprobe sees it: one "channels" number per audio track. */
QList<int> audio_channels(const QString &clip)
{
    QProcess probe;
    // ffprobe prints one channels value per audio stream, each as a bare CSV line.
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("a"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=channels"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), clip});
    QList<int> channels;
    // If ffprobe cannot start or does not finish within 20 s, the list is empty and any comparison
    // with an expected layout fails.
    if (!probe.waitForFinished(20000))
        return channels;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            channels.append(line.trimmed().toInt());
    }
    return channels;
}

}  // namespace

TEST(SampleVenue, MediaLinksEverySongToAClipWithTheVoiceWhereItsChannelSays)
{
    // Clips can only be made with ffmpeg, so without it the test is skipped.
    if (ktv::library::ffmpeg_program().isEmpty())
        GTEST_SKIP() << "ffmpeg is needed for the media";
    QTemporaryDir tmp(scratch() + QStringLiteral("/venue-XXXXXX"));
    const QString v = tmp.path() + QStringLiteral("/v");
    const QString player = tmp.path() + QStringLiteral("/player");
    // An empty file with owner execute permission serves as the player; the test only checks that
    // it is copied into each room.
    ASSERT_TRUE(QFile(player).open(QIODevice::WriteOnly));
    QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SampleVenueOptions o = small(3);
    o.songs = 60;
    o.media = true;
    o.clip_seconds = 1;
    o.player_program = player;
    QString error;
    QStringList notes;
    ASSERT_TRUE(build_sample_venue(v, o, &error, &notes)) << error.toStdString();

    // Two clips carry the voice on a second track or stereo side, two on the first.
    const QList<int> two_tracks{1, 1}, stereo{2};
    const std::pair<const char *, QList<int>> clips[] = {
        {"clip1.mpg", two_tracks}, {"clip2.mpg", stereo}, {"clip3.mpg", two_tracks}, {"clip4.mpg", stereo}};
    for (const auto &[name, audio] : clips) {
        const QString clip = v + QStringLiteral("/media/") + QLatin1String(name);
        EXPECT_GT(QFileInfo(clip).size(), 1000) << name;
        // The channel layout is checked only when ffprobe can be found.
        if (!QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) {
            EXPECT_EQ(audio_channels(clip), audio) << name;
        }
    }

    // Every song of the list reaches a clip through the drive map; channel 1 songs get clip 3 or 4.
    qputenv("KTV_DRIVE_ROOT", QFile::encodeName(v + QStringLiteral("/drives")));
    const auto list = records(v + QStringLiteral("/rooms/room01/out/num_of_song.txt"));
    ASSERT_GT(list.size(), 40);
    QSet<QString> used;
    for (const auto &r : list) {
        const QFileInfo song(ktv::platform::native_path(ktv::gbk::to_unicode(r[1])));
        // Each song path is a link; the file name of its resolved target tells which clip it
        // plays.
        ASSERT_TRUE(song.isSymLink()) << r[1].toStdString();
        const QString clip = QFileInfo(song.canonicalFilePath()).fileName();
        used.insert(clip);
        const bool voice_first = r[3] == "1";
        EXPECT_TRUE(voice_first ? clip == u"clip3.mpg" || clip == u"clip4.mpg"
                                : clip == u"clip1.mpg" || clip == u"clip2.mpg")
            << r[1].toStdString() << " channel " << r[3].toStdString() << " -> " << clip.toStdString();
    }
    // All four clips must be used by some song.
    EXPECT_EQ(used.size(), 4);

    // The player is every room's wncs.dll, executable.
    for (const char *room : {"room01", "room02"}) {
        const QFileInfo dll(v + QStringLiteral("/rooms/") + QLatin1String(room) + QStringLiteral("/wncs.dll"));
        // The player is copied into each room as wncs.dll and stays executable.
        EXPECT_TRUE(dll.isFile() && dll.isExecutable()) << room;
    }
    EXPECT_TRUE(read_file(v + QStringLiteral("/README.txt")).contains("KTV_PLAYER_WINDOWED=1"));
}

TEST(SampleVenue, WithoutFfmpegTheVenueHasPlaceholderSongs)
{
    QTemporaryDir tmp(scratch() + QStringLiteral("/venue-XXXXXX"));
    const QString v = tmp.path() + QStringLiteral("/v");
    // Pointing KTV_FFMPEG at a missing file makes ffmpeg look absent; the variable is unset before
    // the ASSERT, which could otherwise return early and leave it set for later tests.
    qputenv("KTV_FFMPEG", QFile::encodeName(tmp.path() + QStringLiteral("/no-ffmpeg")));
    SampleVenueOptions o = small(4);
    o.media = true;
    QString error;
    QStringList notes;
    const bool made = build_sample_venue(v, o, &error, &notes);
    qunsetenv("KTV_FFMPEG");
    ASSERT_TRUE(made) << error.toStdString();
    EXPECT_TRUE(notes.join(u'|').contains(QLatin1String("ffmpeg is not installed"))) << notes.join(u'|').toStdString();
    // Without ffmpeg there is neither a media folder nor a player in the rooms.
    EXPECT_FALSE(QFileInfo::exists(v + QStringLiteral("/media")));
    EXPECT_FALSE(QFileInfo::exists(v + QStringLiteral("/rooms/room01/wncs.dll")));
    qputenv("KTV_DRIVE_ROOT", QFile::encodeName(v + QStringLiteral("/drives")));
    // Every listed song is still a regular file reachable through the drive map.
    for (const auto &r : records(v + QStringLiteral("/rooms/room01/out/num_of_song.txt")))
        EXPECT_TRUE(QFileInfo(ktv::platform::native_path(ktv::gbk::to_unicode(r[1]))).isFile()) << r[1].toStdString();
}
