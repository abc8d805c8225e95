/*
 * Declares the ListAccess used by the running console. Most overrides hand the call straight to
 * the listfile layer or the table store. The only state is the index cache used by the three song
 * list index methods.
 */
#pragma once

#include "listfile/listaccess.h"
#include "listfile/songlistindex.h"

namespace ktv::library {

/**
 * The list access of the running console: the core library's list-file
 * layer, table store and singer table (rebuilt here, in the library).
 */
class CoreListAccess : public listfile::ListAccess
{
public:
    int lookup_song(const QString &list_path, std::int32_t code) override;
    // index_song_list, open_song_list and complete_song_list all go through the one m_indexes, so
    // what one of them stores is seen by the others.
    std::shared_ptr<const listfile::SongListIndex> index_song_list(const QString &list_path) override;
    std::shared_ptr<const listfile::SongListIndex> open_song_list(const QString &list_path) override;
    std::shared_ptr<const listfile::SongListIndex> complete_song_list(const std::shared_ptr<const listfile::SongListIndex> &index) override;
    QList<listfile::SongRow> page_rows(const listfile::SongListIndex &index, int page) override;
    bool read_records(const QString &path, int fields, QList<listfile::ListRecordFields> *records) override;
    void parse_records(QByteArrayView bytes, int fields, QList<listfile::ListRecordFields> *records) override;
    QByteArray format_record(const listfile::ListRecordFields &fields) override;
    int count_files(const QString &folder, const QString &pattern) override;
    QByteArray list_caption(int n, int kind, int sub) override;
    int set_star_array(const QString &folder, const QString &pattern) override;
    bool read_singer_table(QList<listfile::SingerRow> *rows) override;
    bool time_is_up() override;

private:
    // The index cache behind the song list index methods; it lives as long as this object.
    listfile::SongListIndexCache m_indexes;
};

}  // namespace ktv::library
