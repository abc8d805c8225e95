#pragma once

#include "screen/screen.h"

#include "listfile/listaccess.h"

#include "text/initials.h"

#include <QList>
#include <QStringList>

#include <cstdint>

class QLabel;

namespace ktv::desk {

/**
 * The singer screen: every singer with songs on this computer, ten names a
 * page along a curve, under the pinyin strip; the digit in front of a name
 * opens that singer's songs. A random picture of the wav folder decorates it.
 */
class sele_star : public Screen
{
    Q_OBJECT
public:
    /** Number of singer initial groups (initials::singer_groups). */
    static constexpr int group_count = int(initials::singer_groups.size());

    explicit sele_star(Room &room, QWidget *parent = nullptr);

    /**
     * Loads and shows the singer screen (the loaded one in front). Null
     * (nothing shown) when the singer table cannot be opened or read.
     */
    static sele_star *open_screen(Room &room);

    void show_page(int p);
    void next_page();
    void previous_page();
    void jump_by_initial();
    /** A new random picture of those the wav folder held at loading; failures keep the old one. */
    void disp_IMAGE2();
    void Move_me_In();
    void Move_me_Out() {}

    void key_down(int code, Qt::KeyboardModifiers modifiers) override;
    void key_press(QChar ch) override;

    int singer_count() const { return m_count; }
    int page_count() const { return m_page_count; }
    int current_page() const { return m_page; }
    int current_group() const { return m_group; }
    QString picture() const { return m_picture; }

    QLabel *l_starname[10] = {};
    QLabel *l_dh[10] = {};
    QLabel *l_Status = nullptr;
    QLabel *Image2 = nullptr;

private:
    bool load();
    void back_to_menu();
    void centre_status();

    int m_count = 0;
    QList<listfile::SingerRow> m_rows;
    QList<std::int16_t> m_codes;  ///< first-character codes of the names up to the first empty one
    int m_page_count = 0;
    int m_page = 0;
    int m_group = 0;
    QString m_picture;
    QStringList m_pictures;  ///< the wav folder's pictures, listed at loading
};

}  // namespace ktv::desk
