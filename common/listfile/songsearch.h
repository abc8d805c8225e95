#pragma once

#include "listfile/songlookup.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/**
 * The room's songs as a guest searches and browses them on a phone: the
 * songs of the list files the set-up tool generated into "\out\" (the same
 * files the TV's screens show, so every song found is one the room can
 * play), held in memory with indexes for searching as the guest types.
 *
 * What it reads from a program folder:
 * - "\out\num_of_song.txt": every song but films, in code order; "\out\ying0.txt":
 *   the films. Together they are the songs, in that order (the library order);
 * - "\out\lang0.txt" .. "\out\lang3.txt": the language of each song (a song of
 *   the code list in none of them is Mandarin, as the language step counts it);
 * - "\out\w1.txt" .. "\out\w16.txt": the lists by title length;
 * - "\out\star*.txt" (the non-empty ones) with "\sys\allstar.txt": the singers and
 *   their songs, as the singer table is rebuilt from them.
 * A record of a language, length or singer list is tied to a song of the
 * code or film list by its code, file and title; one the code and film lists
 * do not hold is left out. A missing file holds no song.
 *
 * Search (see search()): by the words of a title, by a singer's name, by the
 * pinyin initials of a title or singer ("qhc" finds "青花瓷"; initials::letter_of),
 * and by code. Results are ranked in tiers, library order within a tier:
 *   1. the code is the query (as a number, as the request by code reads it);
 *   2. the code starts with the query, shorter codes first, then in code text order;
 *   3. the whole title, singer name or initials of either is the query;
 *   4. the title or its initials start with the query;
 *   5. the singer's name or its initials start with the query;
 *   6. the title holds the query;
 *   7. the singer's name holds the query.
 * Latin letters match without regard to case and full-width letters, digits
 * and blanks as their ASCII forms; a run of blanks counts as one blank.
 *
 * A SongSearch never changes after it is made, so any number of threads may
 * search it at once.
 */
namespace ktv::listfile {

/** The language of a song as its lists tell it. */
enum class SongLanguage : std::uint8_t {
    Mandarin,   ///< in no language list ("国" and any language without a list of its own)
    Cantonese,  ///< "\out\lang0.txt"
    Minnan,     ///< "\out\lang1.txt": Minnan and Taiwanese
    English,    ///< "\out\lang2.txt"
    Japanese,   ///< "\out\lang3.txt"
    Film,       ///< "\out\ying0.txt"
};
inline constexpr int song_language_count = 6;

/** The short name of a language for a result row (GBK): "国语", "粤语", "闽南语", "英语", "日语", "影视". */
QByteArray language_name(SongLanguage language);

/** One song as a search or a list gives it (GBK bytes). */
struct SongEntry
{
    QByteArray code;     ///< list field 1
    QByteArray title;    ///< list field 3
    QByteArray singer;   ///< the singer whose list holds the song; "" when no singer list does
    SongLanguage language = SongLanguage::Mandarin;
    QByteArray path;     ///< list field 2, the song's file
    QByteArray channel;  ///< list field 4, the play channel

    /** The song's list record, from which request_record() makes what the queue takes. */
    ListRecord record() const { return ListRecord{code, path, title, channel}; }
};

/** A part of a list: the songs from an offset on and how many songs the whole list has. */
struct SongPage
{
    qsizetype total = 0;
    QList<SongEntry> songs;
};

/** A singer that has songs in the room. */
struct SingerListing
{
    std::int16_t number = 0;  ///< the number of its list "\out\star<number>.txt"
    QByteArray name;          ///< GBK
    qsizetype songs = 0;
};

/** What making a SongSearch found, for the log. */
struct SongSearchStats
{
    qsizetype songs = 0;
    qsizetype singers = 0;
    /** Records of language, length and singer lists that no song of the code or film lists matches. */
    qsizetype unmatched_records = 0;
    /** Records left out because a field was longer than any real list field (64 KiB). */
    qsizetype oversized_records = 0;
};

class SongSearch
{
public:
    /** Results of one search at most. */
    static constexpr int max_results = 50;
    /** Longest title length with a list of its own ("\out\w16.txt"). */
    static constexpr int max_title_length = 16;

    /** A search without songs. */
    SongSearch();
    ~SongSearch();
    SongSearch(SongSearch &&) noexcept;
    SongSearch &operator=(SongSearch &&) noexcept;

    /** Reads the list files of the program folder \a program_dir (a native path). */
    static SongSearch load(const QString &program_dir);

    const SongSearchStats &stats() const;
    qsizetype song_count() const;

    /**
     * The songs matching \a query, as a guest types it, best first, at most
     * \a limit (itself at most max_results). Blanks around the query do not
     * count. A query that is empty, has a character without a GBK form, or
     * is longer than 64 bytes in GBK finds nothing.
     */
    QList<SongEntry> search(QStringView query, int limit = max_results) const;
    /** The same for a query already in GBK (invalid GBK bytes find nothing). */
    QList<SongEntry> search_gbk(QByteArrayView query, int limit = max_results) const;

    /**
     * The songs of a language in the order of its list: the language lists and
     * the film list as the TV shows them; Mandarin, which has no list, in
     * title order (GBK bytes, as the lists are ordered).
     */
    SongPage by_language(SongLanguage language, qsizetype offset, qsizetype count) const;
    /** The films, in the order of "\out\ying0.txt". */
    SongPage films(qsizetype offset, qsizetype count) const { return by_language(SongLanguage::Film, offset, count); }
    /** The songs whose title has \a length characters (1..16), in the order of "\out\w<length>.txt". */
    SongPage by_title_length(int length, qsizetype offset, qsizetype count) const;
    /** The singers in the order of the singer screen (GBK bytes of the name). */
    QList<SingerListing> singers() const;
    /** The songs of singer \a number in the order of "\out\star<number>.txt"; none for an unknown number. */
    SongPage by_singer(std::int16_t number, qsizetype offset, qsizetype count) const;

    struct Data;

private:
    explicit SongSearch(std::unique_ptr<Data> data);
    std::unique_ptr<Data> m_data;
};

/**
 * The pinyin initials of a GBK text as the song search compares them (lower
 * case): a GB2312 level-1 character gives its letter, a run of Latin letters
 * and digits (full-width ones too) its first one, blanks and punctuation
 * nothing, and any other character a '.' that no query matches.
 */
std::string song_initials(QByteArrayView gbk_text);

}  // namespace ktv::listfile
