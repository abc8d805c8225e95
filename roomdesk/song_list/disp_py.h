#pragma once

#include "screen.h"

class QLabel;

namespace ktv::desk {

/**
 * The pinyin strip: a red row of initial letters above the song list and
 * singer screens; the highlighted slot is the current initial group. A key
 * or click on it hands the keyboard back to the list screen.
 */
class disp_py : public Screen
{
    Q_OBJECT
public:
    explicit disp_py(QWidget *parent = nullptr);

    /** The loaded strip; created (placed, slot 0 highlighted) when \a create and none is loaded. */
    static disp_py *strip(bool create = true);

    void set_Bk(int ii);
    void reset_Bk();
    /** Writes \a letters into the first slots and empties the rest. */
    void set_letters(const QString &letters);
    /** The highlighted slot, or -1. */
    int highlighted() const;

    void key_down(int code, Qt::KeyboardModifiers modifiers) override;

    QLabel *l_py[10] = {};
    static constexpr int height_px = 39;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void hand_back();
};

}  // namespace ktv::desk
