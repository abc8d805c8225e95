#pragma once

#include "listfile/singerregister.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

/**
 * The song list generator of the room set-up tool: turns the local song
 * library "\song_qv.mdb" into the list files of "\out\" that the room console
 * browses (num_of_song.txt, w1..w16.txt, star<n>.txt, lang0..3.txt,
 * ying0.txt), rewrites "num_word" in the library, and refreshes the singer
 * table "\star_pynew.mdb".
 *
 * The library is read once per run (one walk of song_lib), the rows are kept
 * in memory as GBK bytes, both list orders are computed here as the table
 * store orders its indexes ("song_num": numeric value of the code; "s_name":
 * GBK bytes of the title as stored, blanks included; ties in row order), and
 * every file is written whole in gathered writes. Singers are matched through
 * a hash table of register names; a name listed under two singer numbers
 * feeds both files, in register order.
 *
 * Values the list-record form cannot hold are mended, never dropped: a double
 * quote becomes a single quote and CR or LF a blank (see list_field()). A disk
 * number that is empty, not a number or outside 1..20 gives an empty drive
 * prefix. Register entries whose base name is not "star" + digits are skipped
 * with a warning (see is_singer_base_name()).
 *
 * What would make a record point at the wrong file is refused with a warning:
 * a `Disk_number` value that is not one letter (a quote, "..", a word) counts
 * as no entry for its disk (see is_drive_letter()), and a song whose title or
 * path holds a character GBK lacks (or bytes that are not text) goes into no
 * list file, since a '?' in its place would name a file that does not exist.
 * Such a song's "num_word" is still written.
 *
 * Failures never end the program: a missing library, table, out folder or
 * singer register, or a singer table that cannot be rebuilt, gives a failure
 * text and stops the run; list files written
 * by earlier steps stay as they are. "num_word" is written in one transaction,
 * and only on rows whose stored value differs (the same end state, far fewer
 * writes).
 */
namespace ktv::library {

/** The four generation steps, in the order "生成列表" runs them. */
enum class Step {
    Code,     ///< out\num_of_song.txt
    Words,    ///< out\w1.txt .. out\w16.txt
    Singers,  ///< out\star<n>.txt, then star_pynew.mdb
    Langs,    ///< num_word in song_lib, out\lang0..3.txt, out\ying0.txt
};

/** What a run did. */
struct GenerationResult
{
    bool ok = true;
    /** The failure text when !ok (which file, what went wrong). */
    QString error;
    /**
     * Things refused or skipped without failing the run (disk entries that are
     * not a letter, songs left out of the lists, refused register entries,
     * rebuild notes); the lists written are whole but lack what is named here.
     */
    QStringList warnings;
    /** Songs left out of every list file (title or path without a GBK form). */
    int skipped_songs = 0;
    /** Rows of song_lib read. */
    int songs = 0;
    /** Singer files written by the singer step. */
    int singer_files = 0;
    /** Rows the singer-table rebuild wrote; -1 when it did not run. */
    int singer_rows = -1;
};

/**
 * True when \a base_name may name a singer file: "star" followed by decimal
 * digits only. Anything else (a path, "..", other names) is refused, so a
 * register from the song server can never make the generator write outside
 * "\out\" or over another list file.
 */
bool is_singer_base_name(const QByteArray &base_name);

/**
 * True when \a value may be a `Disk_number` entry: one letter A-Z or a-z,
 * which the generator writes as the drive prefix "G:".
 */
bool is_drive_letter(QByteArrayView value);

/**
 * A field value made fit for the list-record form: a double quote becomes a
 * single quote and CR or LF a blank (the form has no escape for them), then
 * blanks around it are trimmed.
 */
QByteArray list_field(QByteArrayView gbk_value);

class Generator
{
public:
    /**
     * Progress texts for the tool's `l_doing` label: "正在生成" + code while
     * the code list runs (at most one text per 100 ms), "正在生成" + N + "字部...",
     * "正在生成歌星唱的歌...", "正在生成各语种..." and each step's end text
     * ("代号列表生成完毕！" ...). Called on the caller's thread.
     */
    using Progress = std::function<void(const QString &text)>;

    /**
     * Loads the disk table (`Disk_number` 1..20 of "\sys\roomdesk.ini") and
     * the singer register ("\sys\allstar.txt") of \a program_dir; runs use
     * these values until reload().
     */
    explicit Generator(QString program_dir);

    /** Reads the disk table and the singer register again (after a download changed them). */
    void reload();

    void set_progress(Progress progress) { m_progress = std::move(progress); }

    /** Runs one step (one walk of the library). */
    GenerationResult run(Step step);
    /** Runs the given steps in the fixed order code, words, singers, languages, over one walk. */
    GenerationResult run_steps(const QList<Step> &steps);
    /** Runs all four steps; stops at the first failure. */
    GenerationResult run_all();

    /**
     * The drive prefix of disk \a dest_d ("G:"); empty for a disk without
     * entry, with a refused entry (not one letter) or outside 1..20.
     */
    QByteArray drive_prefix(int dest_d) const;
    /** The singer register as loaded: file order, every field trimmed of blanks. */
    const std::vector<listfile::SingerEntry> &register_entries() const { return m_register; }
    bool register_loaded() const { return m_register_loaded; }

    /** The end text of each step ("代号列表生成完毕！" ...). */
    static QString end_text(Step step);

private:
    struct Library;

    bool load_library(Library &lib, bool announce_codes, GenerationResult &result);
    bool write_code_list(const Library &lib, GenerationResult &result);
    bool write_word_lists(const Library &lib, GenerationResult &result);
    bool write_singer_lists(const Library &lib, GenerationResult &result);
    bool write_language_lists(Library &lib, GenerationResult &result);
    void say(const QString &text);

    QString m_dir;
    std::array<QByteArray, 20> m_disks;
    std::array<QByteArray, 20> m_refused_disks;  ///< a `Disk_number` value that is not one letter, as read
    std::vector<listfile::SingerEntry> m_register;
    bool m_register_loaded = false;
    Progress m_progress;
};

}  // namespace ktv::library
