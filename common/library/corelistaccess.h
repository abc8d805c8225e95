#pragma once

#include "listfile/listaccess.h"
#include "listfile/songlistindex.h"

namespace ktv::listfile {

/** The list access of the running console: the core library's list-file layer and table store. */
class CoreListAccess : public ListAccess
{
public:
    int lookup_song(const QString &list_path, std::int32_t code) override;
    std::shared_ptr<const SongListIndex> index_song_list(const QString &list_path) override;
    std::shared_ptr<const SongListIndex> open_song_list(const QString &list_path) override;
    std::shared_ptr<const SongListIndex> complete_song_list(const std::shared_ptr<const SongListIndex> &index) override;
    QList<SongRow> page_rows(const SongListIndex &index, int page) override;
    bool read_records(const QString &path, int fields, QList<ListRecordFields> *records) override;
    void parse_records(QByteArrayView bytes, int fields, QList<ListRecordFields> *records) override;
    QByteArray format_record(const ListRecordFields &fields) override;
    int count_files(const QString &folder, const QString &pattern) override;
    QByteArray list_caption(int n, int kind, int sub) override;
    int set_star_array(const QString &folder, const QString &pattern) override;
    bool read_singer_table(QList<SingerRow> *rows) override;
    bool time_is_up() override;

private:
    SongListIndexCache m_indexes;
};

}  // namespace ktv::listfile
