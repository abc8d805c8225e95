/*
 * Builds a complete sample venue under one folder: a song server share holding a song library
 * database and its ini files, a bar station folder, one program folder per room, and a `unc/` and
 * `drives/` tree of symbolic links that stands in for the network and drive map.
 * `build_sample_venue` checks the options, creates folders and links, and draws singers and songs
 * from one seeded `Random` in a fixed order, so the seed and options alone decide the library's
 * contents. It fills the library in a single transaction, then writes song files, the bar files
 * and the rooms. The first failure stops the build and its text goes to `*error`, while remarks
 * that do not stop it go to `*notes`.
 */
#include "samplevenue.h"

#include "samplemedia.h"
#include "samplenames.h"

#include "library/generator.h"
#include "store/barfiles.h"
#include "store/database.h"
#include "store/statement.h"
#include "text/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace ktv::library {
namespace {

using sample::Random;
using sample::Text;

// Opens with truncation and succeeds only if every byte is written, so a short write counts as a
// failure; `error` must not be null.
bool write_file(const QString &path, std::string_view bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// `mkpath` creates any missing parents and also succeeds when the folder already exists.
bool make_dir(const QString &path, QString *error)
{
    if (QDir().mkpath(path))
        return true;
    *error = QStringLiteral("cannot create folder %1").arg(path);
    return false;
}

// Creates a symbolic link; a relative `target` resolves from the link's own folder, and an
// existing `link` makes this fail.
bool make_link(const QString &target, const QString &link, QString *error)
{
    if (QFile::link(target, link))
        return true;
    *error = QStringLiteral("cannot create link %1 -> %2").arg(link, target);
    return false;
}

// `QFile::copy` will not overwrite an existing file, so the destination is removed first; this
// lets later copies replace earlier ones.
bool copy_file(const QString &from, const QString &to, QString *error)
{
    QFile::remove(to);
    if (QFile::copy(from, to))
        return true;
    *error = QStringLiteral("cannot copy %1 to %2").arg(from, to);
    return false;
}

/** The key map: every named key in each of the three remote-type sections. */
std::string remox_ini()
{
    // Each pair is a key name and its code; the same list is written under every section, and one
    // code may appear under more than one name.
    static const std::pair<const char *, int> keys[] = {
        {"GeD", 113}, {"JiuD", 114}, {"HuJ", 115},  {"MuLu", 36},  {"FanH", 35},   {"ChaB", 45},
        {"SanC", 46}, {"SanY", 33},  {"XiaY", 34},  {"TuiG", 8},   {"HuiC", 13},   {"Left", 37},
        {"Right", 39}, {"Up", 38},   {"Down", 40},  {"QuX", 27},   {"GonN", 9},    {"QueR", 13},
        {"KuiJ", 70}, {"KuiT", 87},  {"ConB", 82},  {"BuoF", 80},  {"TinZ", 83},   {"DaS", 221},
        {"XiaoS", 229}, {"DiaoA", 219}, {"DiaoS", 221}, {"BanC", 79}, {"PLUS10", 90},
    };
    // Output for the first section starts "[ZOVE1]\r\nGeD=113\r\n…"; each section ends with a
    // blank CRLF line.
    std::string out;
    for (const char *section : {"ZOVE1", "VUVOZO", "ZOVE4"}) {
        out += "[";
        out += section;
        out += "]\r\n";
        for (const auto &[key, code] : keys)
            out += std::string(key) + "=" + std::to_string(code) + "\r\n";
        out += "\r\n";
    }
    return out;
}

// One song disk share; its position in `disks` (plus one) is the disk number stored in `dest_d`,
// and the rooms see it under `room_letter`.
struct Disk
{
    const char *host;     ///< folder name below unc/
    const char *share;    ///< share folder name
    char room_letter;     ///< drive letter the rooms map it to
    int weight;           ///< share of the songs in percent
};

// The weights add up to 100, which lets the song loop pick a disk from one draw in 0..99.
const std::array<Disk, 3> disks = {{
    {"qv_server", "e", 'G', 45},
    {"qv_server", "f", 'H', 35},
    {"qv_disk3", "g", 'I', 20},
}};

// CRLF text for the server's `sys/roomdesk.ini`; the third disk sits on a second host, as `disks`
// has it.
std::string server_ini()
{
    return "[BOXSVR]\r\nMY_NUM=QV_SERVER\r\nSERVER_NAME=QV_SERVER\r\n\r\n"
           "[Disk_share]\r\n1=E\r\n2=F\r\n3=G\r\n\r\n"
           "[NETDISK]\r\nG=\\\\QV_DISK3\\G\r\n";
}

std::string room_ini(int room)
{
    char num[16];
    std::snprintf(num, sizeof num, "%02d", room);
    std::string s;
    s += "[BOXSVR]\r\nMY_NUM=" + std::string(num) + "\r\nREDOZAZ=REDOZAZ\r\nREDOZAZIP=127.0.0.1\r\n"
         "IPORNAME=1\r\nSERVER_NAME=QV_SERVER\r\nCLIMSG=0\r\n\r\n";
    s += "[SCREEN]\r\nCNG=0\r\nSIN=1\r\nwidep=0\r\nWIDE=0\r\n\r\n";
    s += "[DELAY]\r\nmain_GIF=300\r\nSh_dd=500\r\n\r\n";
    s += "[WAV]\r\nMUTE=0\r\n\r\n";
    s += "[SYSTEM]\r\nREMOTYPE=1\r\nLOGOX=0\r\nLOGOY=0\r\nPRE_SHUT=Q\r\nshutpw=205364\r\nDEBUG=1\r\n\r\n";
    s += "[Disk_number]\r\n1=G\r\n2=H\r\n3=I\r\n\r\n";
    s += "[NETDISK]\r\nG=\\\\QV_SERVER\\E\r\nH=\\\\QV_SERVER\\F\r\nI=\\\\QV_DISK3\\G\r\n";
    return s;
}

// Echoes the build options so the same venue can be rebuilt from the same seed; the song-file
// paragraph follows `o.media`, not whether the clips were actually made.
std::string readme(const SampleVenueOptions &o)
{
    std::string s;
    s += "Sample KTV venue\n================\n\n";
    s += "Built with: --songs " + std::to_string(o.songs) + " --singers " + std::to_string(o.singers) +
         " --rooms " + std::to_string(o.rooms) + " --seed " + std::to_string(o.seed) + "\n\n";
    s += "Every path below is relative to this folder; set VENUE to its absolute path first:\n"
         "    export VENUE=/path/to/this/folder\n\n";
    s += "Layout\n"
         "  server/                   the song server's share \\\\QV_SERVER\\mainpath (song_qv.mdb,\n"
         "                            sys/roomdesk.ini with Disk_share and NETDISK, sys/allstar.txt,\n"
         "                            sys/remox.ini)\n"
         "  bar/                      the bar station's program folder, published as \\\\REDOZAZ\\redozaz\n"
         "  rooms/roomNN/             one program folder per room (roomdesk and roomprep), with\n"
         "                            sys/roomdesk.ini, the downloaded files and the song lists in out/\n"
         "  unc/                      the network map: unc/qv_server/mainpath -> server,\n"
         "                            unc/qv_server/e and f, unc/qv_disk3/g = song disks 1, 2, 3,\n"
         "                            unc/redozaz/redozaz -> bar\n"
         "  drives/                   the drive map of the room computers: C and D their own drives,\n"
         "                            G, H, I -> song disks 1, 2, 3\n"
         "  run/bar, run/roomNN/       a private runtime folder per program (its lock and sockets)\n\n";
    if (o.media) {
        s += "Song files: every song file is a link to one of the short clips in media/ (made\n"
             "with ffmpeg): a coloured picture with a title, music on one audio track or stereo\n"
             "side and music with a beeping tone for the voice on the other.\n\n";
    } else {
        s += "Song files: the first " + std::to_string(o.own_song_files) +
             " songs have small files of their own; any further song\n"
             "file is a hard link to a shared small file of its disk (songs/_shared*.dat).\n\n";
    }
    s += "Environment for each program\n";
    s += "  bar station:\n"
         "    KTV_PROGRAM_DIR=$VENUE/bar KTV_UNC_ROOT=$VENUE/unc KTV_SYSTEM_PROFILE=$VENUE/bar/win.ini \\\n"
         "    XDG_RUNTIME_DIR=$VENUE/run/bar barstation\n";
    s += "  room console of room NN (01, 02, ...):\n"
         "    KTV_PROGRAM_DIR=$VENUE/rooms/roomNN KTV_DRIVE_ROOT=$VENUE/drives \\\n"
         "    KTV_UNC_ROOT=$VENUE/unc KTV_SYSTEM_PROFILE=$VENUE/rooms/roomNN/win.ini \\\n"
         "    XDG_RUNTIME_DIR=$VENUE/run/roomNN roomdesk\n";
    s += "  room set-up tool of room NN: the same variables, program roomprep\n";
    s += "  The console starts the player (wncs.dll of the room, the program qv_mainplay) by\n"
         "  itself; add KTV_PLAYER_WINDOWED=1 to see it in a window beside the console\n"
         "  instead of full screen.\n";
    s += "  song lists of room NN without a screen:\n"
         "    KTV_PROGRAM_DIR=$VENUE/rooms/roomNN ktvtool gen-lists\n\n";
    s += "Set KTV_SHUTDOWN_CMD=/bin/true and KTV_SET_HOSTNAME_CMD=/bin/true when trying the\n"
         "consoles, so that leaving a console never switches this computer off or renames it.\n";
    return s;
}

}  // namespace

/** Copies the files (not the folders) of \a from into \a to. */
static bool copy_files(const QString &from, const QString &to, QString *error)
{
    // Only plain and hidden files are copied, in name order; sub-folders are skipped, and the
    // first failed copy stops the loop.
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!copy_file(from + u'/' + name, to + u'/' + name, error))
            return false;
    }
    return true;
}

/** Copies the files of \a artwork's sub-folder \a sub into \a target (nothing when \a artwork is empty). */
static bool copy_artwork(const QString &artwork, const QString &sub, const QString &target, QString *error)
{
    // No artwork folder given means nothing to copy, which counts as success.
    if (artwork.isEmpty())
        return true;
    const QDir from(artwork + u'/' + sub);
    if (!from.exists()) {
        *error = QStringLiteral("the artwork folder %1 is missing").arg(from.path());
        return false;
    }
    return make_dir(target, error) && copy_files(from.path(), target, error);
}

// Uses `err`, which points at a local string when `error` is null, so every helper can write an
// error without checking for null.
bool build_sample_venue(const QString &dir_in, const SampleVenueOptions &o, QString *error, QStringList *notes)
{
    QString scratch;
    QString *err = error ? error : &scratch;
    if (o.songs < 0 || o.singers < 1 || o.singers > 32767 || o.rooms < 1 || o.rooms > store::max_rooms) {
        *err = QStringLiteral("songs must be 0 or more, singers 1..32767 and rooms 1..%1").arg(store::max_rooms);
        return false;
    }
    // The target must be new or empty, so nothing already there can mix with the venue.
    const QString dir = QDir(dir_in).absolutePath();
    if (QFileInfo::exists(dir) && !QDir(dir).isEmpty()) {
        *err = QStringLiteral("%1 exists and is not empty").arg(dir);
        return false;
    }

    const QString server = dir + QStringLiteral("/server");
    const QString bar = dir + QStringLiteral("/bar");
    const QString unc = dir + QStringLiteral("/unc");
    const QString drives = dir + QStringLiteral("/drives");
    // `mkpath` also creates the parents, such as `dir/server` and `dir/unc`.
    for (const QString &d : {server + QStringLiteral("/sys"), bar, unc + QStringLiteral("/qv_server"),
                             unc + QStringLiteral("/qv_disk3"), unc + QStringLiteral("/redozaz"),
                             drives + QStringLiteral("/C"), drives + QStringLiteral("/D")}) {
        if (!make_dir(d, err))
            return false;
    }
    // The links are relative: `unc/qv_server/mainpath` -> `../../server` resolves to `dir/server`,
    // so the tree still works after it is moved.
    if (!make_link(QStringLiteral("../../server"), unc + QStringLiteral("/qv_server/mainpath"), err)
        || !make_link(QStringLiteral("../../bar"), unc + QStringLiteral("/redozaz/redozaz"), err))
        return false;
    // Each disk gets a `songs` folder in its share and a drive link such as `drives/G` ->
    // `../unc/qv_server/e`, relative to `drives/`.
    for (const Disk &d : disks) {
        const QString share = unc + u'/' + QLatin1String(d.host) + u'/' + QLatin1String(d.share);
        if (!make_dir(share + QStringLiteral("/songs"), err)
            || !make_link(QStringLiteral("../unc/%1/%2").arg(QLatin1String(d.host), QLatin1String(d.share)),
                          drives + u'/' + QLatin1Char(d.room_letter), err))
            return false;
    }

    // One generator for the whole build: all draws happen in a fixed order, so changing the order
    // of draws changes every later name and song.
    Random rng(o.seed);

    // Singers: unique names as a library has them; "群星" (various artists) is kept
    // out of the register so that some songs have a singer it does not know.
    const Text various = [] {
        Text t;
        t.add("\xE7\xBE\xA4\xE6\x98\x9F");
        return t;
    }();
    std::unordered_set<std::string> used{various.gbk};
    std::vector<Text> singers;
    std::vector<int> english_singers;  // English songs are mostly theirs
    singers.reserve(size_t(o.singers));
    // Names are drawn until enough are unique; a name whose GBK form is already taken is dropped
    // and another is drawn.
    while (int(singers.size()) < o.singers) {
        Text name = sample::singer_name(rng);
        if (!used.insert(name.gbk).second)
            continue;
        if (sample::is_english_name(name))
            english_singers.push_back(int(singers.size()));
        singers.push_back(std::move(name));
    }
    // Lines such as `"1","star1","<name>"` with CRLF, numbered from 1 in draw order; the name is
    // written as raw GBK bytes.
    std::string allstar;
    for (size_t i = 0; i < singers.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        allstar += "\"" + n + "\",\"star" + n + "\",\"" + singers[i].gbk + "\"\r\n";
    }

    // Songs, bulk-inserted in one transaction.
    const QString library = server + QStringLiteral("/song_qv.mdb");
    // On failure `create` has already set `err`.
    std::unique_ptr<store::Database> db = store::Database::create(library, store::Schema::SongLibrary, QString(), err);
    if (!db)
        return false;
    store::Statement insert(*db, "INSERT INTO song_lib(song_n, s_name, s_star, s_lang, dest_d, d_path, play_channel,"
                                 " num_word) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    // The message names whichever failed, the prepared statement or the transaction start.
    if (!db->begin() || !insert.ok()) {
        *err = QStringLiteral("cannot fill %1: %2").arg(library, insert.ok() ? db->error() : insert.error());
        return false;
    }
    static const char *const langs[] = {"\xE5\x9B\xBD", "\xE7\xB2\xA4", "\xE9\x97\xBD", "\xE5\x8F\xB0",
                                        "\xE8\x8B\xB1", "\xE6\x97\xA5", "\xE5\xBD\xB1"};  // 国 粤 闽 台 英 日 影
    // The weights add up to 94, so draws from 94 to 99 end with `lang == 7`.
    static const int lang_weights[] = {45, 15, 5, 5, 10, 6, 8};  // the remaining 6: no language

    // These arrays are indexed by insert row `r`, not by song index, so the file loops below
    // follow the insert order.
    std::vector<int> disk_of(size_t(o.songs));
    std::vector<bool> voice_first(size_t(o.songs));
    std::vector<std::string> code_of(size_t(o.songs));
    std::vector<int> order(size_t(o.songs));
    for (int i = 0; i < o.songs; ++i)
        order[size_t(i)] = i;
    // Rows mostly in code order, with some neighbours swapped, as libraries grow.
    for (int i = 1; i < o.songs; ++i) {
        if (rng.chance(5))
            std::swap(order[size_t(i)], order[size_t(i - 1)]);
    }
    bool ok = true;
    for (int r = 0; ok && r < o.songs; ++r) {
        const int i = order[size_t(r)];
        // Five-digit codes from 10001; a library of more than 89999 songs runs on into six digits.
        const std::string code = std::to_string(10001 + i);
        // Walks the weights until the draw falls inside one: p=62 gives 62-45=17 (past Mandarin),
        // then 17-15=2, which stops at `lang` 2.
        int p = rng.below(100), lang = 0;
        while (lang < 7 && p >= lang_weights[lang])
            p -= lang_weights[lang++];
        // Only 英 gives English words and only 粤 Cantonese; every other language, and no language,
        // gives Mandarin words.
        const sample::TitleWords words = lang == 4   ? sample::TitleWords::English
                                         : lang == 1 ? sample::TitleWords::Cantonese
                                                     : sample::TitleWords::Mandarin;
        const Text title = sample::song_title(rng, words);
        const int singer_pick = rng.below(100);
        // Popular singers have many songs: an index drawn twice and multiplied leans to the front.
        auto popular = [&rng](std::size_t n) {
            return std::size_t(std::uint64_t(n) * std::uint64_t(rng.below(1000)) * std::uint64_t(rng.below(1000))
                               / 1000000u);
        };
        // A pick of 0..1 gives the unregistered various-artists name; an English title with a pick
        // of 2..69 goes to an English singer when there is one; anything else goes to any singer.
        const Text &singer = singer_pick < 2 ? various
                             : words == sample::TitleWords::English && !english_singers.empty() && singer_pick < 70
                                 ? singers[size_t(english_singers[popular(english_singers.size())])]
                                 : singers[popular(singers.size())];
        // Same walk as the language pick, but it stops at the last disk: 0..44 gives disk 1,
        // 45..79 disk 2, and 80..99 disk 3.
        int dp = rng.below(100), disk = 0;
        while (disk < 2 && dp >= disks[size_t(disk)].weight)
            dp -= disks[size_t(disk++)].weight;
        const std::string dest = std::to_string(disk + 1);
        // A backslash path relative to the disk, such as `\songs\10001.dat`; the file written
        // later has the same name.
        const std::string path = "\\songs\\" + code + ".dat";
        // A channel of 0 gives an empty text (10%); odd values give "2" and even non-zero values
        // give "1", so channel 3 gives "2" and channel 4 gives "1".
        const int channel = rng.below(10);
        const std::string channel_text = channel == 0 ? std::string() : std::to_string(1 + channel % 2);
        disk_of[size_t(r)] = disk;
        voice_first[size_t(r)] = channel_text == "1";
        code_of[size_t(r)] = code;

        insert.bind_utf8(1, QByteArrayView(code.data(), qsizetype(code.size())));
        insert.bind_utf8(2, QByteArrayView(title.utf8.data(), qsizetype(title.utf8.size())));
        insert.bind_utf8(3, QByteArrayView(singer.utf8.data(), qsizetype(singer.utf8.size())));
        // Songs without a language get either NULL or a single blank, half each.
        if (lang < 7)
            insert.bind_utf8(4, QByteArrayView(langs[lang]));
        else if (rng.chance(50))
            insert.bind_null(4);
        else
            insert.bind_utf8(4, " ");
        insert.bind_utf8(5, QByteArrayView(dest.data(), qsizetype(dest.size())));
        insert.bind_utf8(6, QByteArrayView(path.data(), qsizetype(path.size())));
        insert.bind_utf8(7, QByteArrayView(channel_text.data(), qsizetype(channel_text.size())));
        // `num_word` is the title's length in characters, with an ASCII letter counting as one.
        insert.bind_int(8, title.chars);
        // The first failed insert ends the loop.
        ok = insert.run();
    }
    // The statement's error text is taken before rollback.
    const QString why = insert.error();
    if (!ok || !db->commit()) {
        db->rollback();
        *err = QStringLiteral("cannot fill %1: %2").arg(library, why);
        return false;
    }
    // Closes the library; the rooms later copy this file.
    db.reset();

    // These must exist before the room loop, which copies all three into every room.
    if (!write_file(server + QStringLiteral("/sys/roomdesk.ini"), server_ini(), err)
        || !write_file(server + QStringLiteral("/sys/allstar.txt"), allstar, err)
        || !write_file(server + QStringLiteral("/sys/remox.ini"), remox_ini(), err))
        return false;

    // Real clips, when asked for and ffmpeg is there: every song file links to one of them.
    // A song whose play channel is "1" has its voice on track 1 (or the left side), any
    // other on track 2 (or the right side), as the player expects.
    struct Clip
    {
        const char *file;
        const char *title;
        const char *colour;
        VocalLayout layout;
    };
    // Clips 0 and 1 have the voice on the second track or right side; clips 2 and 3 have it on the
    // first track or left side.
    static const Clip clips[] = {
        {"clip1.mpg", "KTV \xE7\xA4\xBA\xE4\xBE\x8B 1", "0x1E50C8", VocalLayout::SecondTrack},  // 示例
        {"clip2.mpg", "KTV \xE7\xA4\xBA\xE4\xBE\x8B 2", "0x208040", VocalLayout::RightSide},
        {"clip3.mpg", "KTV \xE7\xA4\xBA\xE4\xBE\x8B 3", "0xA03070", VocalLayout::FirstTrack},
        {"clip4.mpg", "KTV \xE7\xA4\xBA\xE4\xBE\x8B 4", "0xB06010", VocalLayout::LeftSide},
    };
    // Failing to create `media/` stops the build, but a failed clip only removes `media/`, adds a
    // note and falls back to placeholder files.
    bool with_media = false;
    if (o.media) {
        QString why;
        with_media = make_dir(dir + QStringLiteral("/media"), err);
        if (!with_media)
            return false;
        for (const Clip &c : clips) {
            ClipLook clip;
            clip.title = QString::fromUtf8(c.title);
            clip.colour = QLatin1String(c.colour);
            clip.seconds = o.clip_seconds;
            clip.layout = c.layout;
            if (!make_clip(dir + QStringLiteral("/media/") + QLatin1String(c.file), clip, &why)) {
                with_media = false;
                break;
            }
        }
        if (!with_media) {
            QDir(dir + QStringLiteral("/media")).removeRecursively();
            if (notes)
                *notes << QStringLiteral("no media (%1): the song files are placeholders").arg(why);
        }
    }

    // Song files: small files of their own for the first songs, hard links to
    // one shared small file per disk for the rest (300,000 real files would
    // cost more time and inodes than a sample deserves).
    std::array<QByteArray, 3> shared;
    // Placeholder mode only: one `_shared.dat` per disk, with its native path kept for `::link`.
    for (size_t d = 0; !with_media && d < disks.size(); ++d) {
        const QString share = unc + u'/' + QLatin1String(disks[d].host) + u'/' + QLatin1String(disks[d].share);
        shared[d] = QFile::encodeName(share + QStringLiteral("/songs/_shared.dat"));
        if (!write_file(share + QStringLiteral("/songs/_shared.dat"), "KTV sample song\r\n", err))
            return false;
    }
    // A file system allows only so many links to one file: a fresh shared
    // file is started whenever one is full.
    int linked = 0;
    // Counts the extra shared files per disk, so the next one is `_shared1.dat`, then
    // `_shared2.dat`.
    std::array<int, 3> shared_serial{};
    // Song files lie four levels below `dir` (unc/host/share/songs), hence `../../../../media/`.
    for (int r = 0; with_media && r < o.songs; ++r) {
        const size_t d = size_t(disk_of[size_t(r)]);
        const QString file = unc + u'/' + QLatin1String(disks[d].host) + u'/' + QLatin1String(disks[d].share)
                             + QStringLiteral("/songs/") + QString::fromLatin1(code_of[size_t(r)]) + QStringLiteral(".dat");
        // A voice on "1" picks clip 2 or 3 and any other picks clip 0 or 1, alternating by row:
        // row 5 with "1" gives 2+1=3, the left-side clip.
        const int clip = (voice_first[size_t(r)] ? 2 : 0) + r % 2;
        if (!make_link(QStringLiteral("../../../../media/") + QLatin1String(clips[clip].file), file, err))
            return false;
    }
    // The first `own_song_files` rows in insert order, not code order, get files of their own
    // containing their code.
    for (int r = 0; !with_media && r < o.songs; ++r) {
        const size_t d = size_t(disk_of[size_t(r)]);
        const QString share = unc + u'/' + QLatin1String(disks[d].host) + u'/' + QLatin1String(disks[d].share);
        const QString file = share + QStringLiteral("/songs/") + QString::fromLatin1(code_of[size_t(r)]) + QStringLiteral(".dat");
        if (r < o.own_song_files) {
            if (!write_file(file, "KTV sample song " + code_of[size_t(r)] + "\r\n", err))
                return false;
            continue;
        }
        const QByteArray native = QFile::encodeName(file);
        // POSIX hard link; `EMLINK` means the shared file has as many links as allowed, so a fresh
        // shared file is written and the link is tried once more.
        int rc = ::link(shared[d].constData(), native.constData());
        if (rc != 0 && errno == EMLINK) {
            const QString next = share + QStringLiteral("/songs/_shared%1.dat").arg(++shared_serial[d]);
            if (!write_file(next, "KTV sample song\r\n", err))
                return false;
            shared[d] = QFile::encodeName(next);
            rc = ::link(shared[d].constData(), native.constData());
        }
        // Any other failure is not an error: a note is added, and this song and every later one is
        // left without a file.
        if (rc != 0) {
            if (notes)
                *notes << QStringLiteral("hard links not possible (%1): songs after the first %2 have no file")
                              .arg(QString::fromLocal8Bit(std::strerror(errno)))
                              .arg(o.own_song_files);
            break;
        }
        ++linked;
    }

    // The bar station's program folder: rooms table, catalogue, journal, box_all.ini.
    if (!store::create_bar_files(bar, o.rooms, err))
        return false;
    // Bar sounds come from the artwork's `bar_wav` folder.
    if (!copy_artwork(o.artwork_dir, QStringLiteral("bar_wav"), bar + QStringLiteral("/wav"), err))
        return false;

    // Rooms: settings, the files a download brings, the singer-table template.
    const QString templ = dir + QStringLiteral("/rooms/star_py.mdb.tmp");
    if (!make_dir(dir + QStringLiteral("/rooms"), err))
        return false;
    {
        std::unique_ptr<store::Database> t = store::Database::create(templ, store::Schema::SingerTable, QString(), err);
        if (!t)
            return false;
    }
    // The generator's inputs are the same in every room (only the room's own
    // number differs, which it does not read): it runs in the first room, and
    // the others get copies of what it made there.
    const QString first = dir + QStringLiteral("/rooms/room01");
    bool share_first = false;
    for (int room = 1; room <= o.rooms; ++room) {
        const QString name = QStringLiteral("room%1").arg(room, 2, 10, QLatin1Char('0'));
        const QString prog = dir + QStringLiteral("/rooms/") + name;
        if (!make_dir(prog + QStringLiteral("/sys"), err) || !make_dir(prog + QStringLiteral("/out"), err)
            || !make_dir(dir + QStringLiteral("/run/") + name, err))
            return false;
        // Owner-only access, as an `XDG_RUNTIME_DIR` folder is expected to have.
        QFile::setPermissions(dir + QStringLiteral("/run/") + name,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Each room gets its own settings plus a copy of the server's settings named
        // `s_roomdesk.ini`.
        if (!write_file(prog + QStringLiteral("/sys/roomdesk.ini"), room_ini(room), err)
            || !copy_file(server + QStringLiteral("/sys/roomdesk.ini"), prog + QStringLiteral("/sys/s_roomdesk.ini"), err)
            || !copy_file(server + QStringLiteral("/sys/allstar.txt"), prog + QStringLiteral("/sys/allstar.txt"), err)
            || !copy_file(server + QStringLiteral("/sys/remox.ini"), prog + QStringLiteral("/sys/remox.ini"), err)
            || !copy_artwork(o.artwork_dir, QStringLiteral("wav"), prog + QStringLiteral("/wav"), err))
            return false;
        // The console copies wncs.dll to sys/qv_mainplay and starts it; the copy keeps the execute bit.
        if (!o.player_program.isEmpty() && !copy_file(o.player_program, prog + QStringLiteral("/wncs.dll"), err))
            return false;
        // Later rooms take room01's top-level files and its `out/` folder; `sys/` is not copied,
        // so each room keeps its own settings.
        if (share_first) {
            if (!copy_files(first, prog, err) || !copy_files(first + QStringLiteral("/out"), prog + QStringLiteral("/out"), err))
                return false;
            continue;
        }
        // Only a room that does not copy from room01 gets the library and the empty singer table
        // here.
        if (!copy_file(library, prog + QStringLiteral("/song_qv.mdb"), err)
            || !copy_file(templ, prog + QStringLiteral("/star_py.mdb"), err))
            return false;
        // The generator works inside the room folder; its failure stops the build.
        if (o.generate_lists) {
            Generator generator(prog);
            const GenerationResult result = generator.run_all();
            if (!result.ok) {
                *err = QStringLiteral("song lists of %1: %2").arg(name, result.error);
                return false;
            }
            if (notes)
                *notes << result.warnings;
            // Warnings name the room's own files: a room with any makes its own lists.
            share_first = room == 1 && result.warnings.isEmpty();
        } else {
            // Without generation, later rooms still copy room01's library and singer table.
            share_first = room == 1;
        }
    }
    // Removed only after every room has taken its copy.
    QFile::remove(templ);

    if (!make_dir(dir + QStringLiteral("/run/bar"), err))
        return false;
    QFile::setPermissions(dir + QStringLiteral("/run/bar"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!write_file(dir + QStringLiteral("/README.txt"), readme(o), err))
        return false;
    // Hard links were only counted in placeholder mode, so with clips this note is never added.
    if (notes && linked > 0)
        *notes << QStringLiteral("%1 song files are hard links to a shared file per disk").arg(linked);
    return true;
}

// The same text as the server's `sys/remox.ini`.
std::string sample_key_map()
{
    return remox_ini();
}

}  // namespace ktv::library
