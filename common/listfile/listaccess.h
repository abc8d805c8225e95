#pragma once

#include "listfile/listrecord.h"
#include "listfile/songlistindex.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

/**
 * What the console needs from the list-file layer of the core library: the
 * tolerant record reader, the song lookup, the paging index of a song list,
 * the singer register and table, and the room's end time. The console's
 * screens see only this interface; CoreListAccess is the one it runs with,
 * and a test may put another in its place.
 */
namespace ktv::listfile {

/** A row of the singer table, in the order of its index "star_name". */
struct SingerRow
{
    std::int16_t number = 0;
    QByteArray name;
    QByteArray file;
};

class ListAccess
{
public:
    virtual ~ListAccess() = default;

    /**
     * The song lookup: finds \a code in the list file \a list_path and writes
     * the song's request record to dat_file.txt of the program folder.
     * 0 when found, any other value when not.
     */
    virtual int lookup_song(const QString &list_path, std::int32_t code) = 0;
    /** The complete paging index of a list file (no records for a missing or unreadable file). */
    virtual std::shared_ptr<const SongListIndex> index_song_list(const QString &list_path) = 0;
    /**
     * The paging index as far as showing page 1 needs it: the count and the
     * start of page 1 (complete when the list was indexed before). Opening a
     * long list this way shows its first page without reading every record.
     */
    virtual std::shared_ptr<const SongListIndex> open_song_list(const QString &list_path) = 0;
    /** \a index completed from its own bytes (\a index itself when already complete). */
    virtual std::shared_ptr<const SongListIndex> complete_song_list(const std::shared_ptr<const SongListIndex> &index) = 0;
    /** Codes and titles of page \a page (1-based) of an indexed list. */
    virtual QList<SongRow> page_rows(const SongListIndex &index, int page) = 0;
    /** Records of \a fields fields each, read tolerantly; false on a read error (what was read stays). */
    virtual bool read_records(const QString &path, int fields, QList<ListRecordFields> *records) = 0;
    /** The records of \a fields fields each that \a bytes holds, read as read_records reads a file. */
    virtual void parse_records(QByteArrayView bytes, int fields, QList<ListRecordFields> *records) = 0;
    /** One record in list-record form with CR LF: a quoted field is written quoted, a bare one bare. */
    virtual QByteArray format_record(const ListRecordFields &fields) = 0;
    /** Non-empty files matching \a pattern in \a folder (a native path). */
    virtual int count_files(const QString &folder, const QString &pattern) = 0;
    /** The caption of a list: kind 1 length, 2 singer, 3 language, 4 films. */
    virtual QByteArray list_caption(int n, int kind, int sub) = 0;
    /** Rebuilds the singer table from the singer files; the number of rows written. */
    virtual int set_star_array(const QString &folder, const QString &pattern) = 0;
    /** Rows of the singer table in name order; false when it cannot be opened or read. */
    virtual bool read_singer_table(QList<SingerRow> *rows) = 0;
    /** True when the room's paid time is over. */
    virtual bool time_is_up() = 0;
};

/**
 * The records of \a fields fields each that \a bytes holds, read tolerantly.
 * A field that stood in quotes, or is not wholly a number, is marked quoted,
 * so that writing the records again gives the form they were read in.
 */
QList<ListRecordFields> parse_record_fields(QByteArrayView bytes, int fields);

}  // namespace ktv::listfile
