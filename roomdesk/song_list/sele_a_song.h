#pragma once

#include "room/screenrequests.h"
#include "screen/screen.h"

#include "listfile/listaccess.h"
#include "listfile/songlookup.h"
#include "text/initials.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QTimer;

namespace ktv::desk {

/**
 * The song list screen: one song list file ten titles a page; the digit in
 * front of a title requests that song. Length and language lists come with
 * the pinyin strip for the jump by initial; singer and film lists without.
 * A chosen song blinks on its row for 450 ms, then is queued; a screen that
 * goes during the blink queues it as it goes.
 */
class sele_a_song : public Screen
{
    Q_OBJECT
public:
    /** Number of song initial groups (initials::song_groups). */
    static constexpr int group_count = int(initials::song_groups.size());

    explicit sele_a_song(Room &room, QWidget *parent = nullptr);

    /** Shows the list of \a request on this screen (a new one or a spare built ahead). */
    void load(const SongListRequest &request);

    /** Shows page \a p (1-based); a page outside 1 … page count changes nothing. */
    void show_page(int p);
    /** Jumps to the page of the current initial group. */
    void jump_by_initial();
    /** Shows the pinyin strip again (the queue screen hands the keyboard back). */
    void Move_me_In();
    void Move_me_Out() {}

    /** The song chosen and blinking, not yet queued (null when none). */
    const listfile::ListRecord *chosen() const { return m_chosen ? &*m_chosen : nullptr; }

    void key_down(int code, Qt::KeyboardModifiers modifiers) override;
    void key_press(QChar ch) override;

    int song_count() const { return m_count; }
    int page_count() const { return m_page_count; }
    int current_page() const { return m_page; }
    int current_group() const { return m_group; }
    bool choosing() const { return m_choosing; }
    /** True once every page start and title code is known (shortly after page 1 was shown). */
    bool index_complete() const { return m_index && m_index->complete; }
    /** What this screen was opened with. */
    const SongListRequest &request() const { return m_request; }

    QLabel *l_Caption = nullptr;
    QLabel *l_dh[10] = {};
    QLabel *l_SongName[10] = {};
    QLabel *l_status = nullptr;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    /** The next step of the chosen row's blink; the song is queued after the last. */
    void blink_step();
    /** Queues the chosen song (at the blink's end, or when the screen goes first). */
    void queue_chosen();
    /** Reads the page starts and title codes the opening left for later. */
    void complete_index();
    void back();
    void set_row_background(int row, const QString &colour);
    void centre_status();

    SongListRequest m_request;
    std::shared_ptr<const listfile::SongListIndex> m_index;
    QList<listfile::SongRow> m_rows;  ///< the songs of the page shown
    int m_count = 0;        ///< 16-bit counters on the old screens; 32-bit here for long lists
    int m_page_count = 0;
    int m_page = 0;
    int m_group = 0;
    bool m_choosing = false;
    std::optional<listfile::ListRecord> m_chosen;
    int m_chosen_row = 0;
    int m_blink = 0;
    QTimer *m_blink_timer = nullptr;
};

}  // namespace ktv::desk
