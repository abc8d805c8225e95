#pragma once

#include "screen/screen.h"

#include "listfile/listaccess.h"

#include <QList>

class QLabel;
class QScrollBar;

namespace ktv::desk {

/**
 * The queue screen: the request queue ten songs a page at the top-right
 * corner of the console's display. The guest strikes songs out, moves one to
 * the top and pages; the player's "played" reports strike songs too. The
 * queue file is rewritten without the struck songs when the screen closes.
 */
class now_array : public Screen
{
    Q_OBJECT
public:
    explicit now_array(Room &room, QWidget *parent = nullptr);

    /** Shows the loaded queue screen in front, or loads a new one. */
    static now_array *open_screen(Room &room);

    /** Strikes the first entry whose first field is \a file_name and shows the page again. */
    void remote_Delete_one(const QByteArray &file_name);
    void init_Sname();
    void disp_SongsName(int page);
    void dele_ONE();
    void read_IN_Array();
    /** Rewrites the queue file from the entries that are neither struck nor empty. */
    bool Write_Array();

    void key_down(int code, Qt::KeyboardModifiers modifiers) override;

    struct Entry
    {
        listfile::ListField first;
        listfile::ListField second;
        QByteArray title;
        bool title_quoted = true;
        std::int16_t struck = 0;  ///< 0, or -1 when struck out
    };
    const QList<Entry> &entries() const { return m_entries; }
    int n() const { return m_n; }
    int pagex() const { return m_pagex; }
    int selected_row() const { return m_selected; }

    /** True once the opening's wait is over and the page is shown. */
    bool shown() const { return m_shown; }

    /** The screen's counters are 16-bit: it pages through at most this many songs. */
    static constexpr int max_entries = 32767;

    QLabel *sname[10] = {};
    QScrollBar *VS1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void load();
    /** The rest of the opening, once the wait after reading the queue is over. */
    void show_first_page();
    /** The entry on row \a row of the page shown, or null when the row shows no song. */
    Entry *entry_on_row(int row);
    void highlight(int row, bool on);
    void close_screen();
    /** Reads the queue again after the room changed it (the phone page), unless the guest edits it here. */
    void reread();

    QList<Entry> m_entries;
    QList<listfile::ListRecordFields> m_beyond;
    QByteArray m_read_bytes;  ///< the file as it was read at opening
    int m_n = 0;
    bool m_unreadable = false;  ///< the queue file could not be read: shown so, never rewritten
    int m_pagex = 0;
    int m_selected = 0;
    bool m_closing = false;
    bool m_shown = false;
    /** The guest struck or moved a song here: the screen's view is written when it closes. */
    bool m_edited = false;
};

}  // namespace ktv::desk
