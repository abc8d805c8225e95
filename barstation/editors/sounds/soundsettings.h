#pragma once

#include <QDialog>

class QLineEdit;

namespace ktv::barstation {

/**
 * The alert sound window "运行参数设置": one row per kind of call with the
 * sound's path (section WAV of box_all.ini), a file button and a listen
 * button, and "恢复成默认声音", which empties every key so that the alerts
 * play the system's alert sound.
 */
class SoundSettings : public QDialog
{
    Q_OBJECT
public:
    static constexpr int rows = 6;
    /** The key of row \a i in section WAV: waite, wine, disc, coco, cafe, array1. */
    static QString key_of(int row);

    explicit SoundSettings(QWidget *parent = nullptr);

    /** Chooses a file for row \a i (the "..." button). */
    void choose_file(int row);
    /** Plays the file of row \a i without waiting ("试听"). */
    void listen(int row);
    /** Empties every path and writes every key empty ("恢复成默认声音"). */
    void restore_defaults();

private:
    QLineEdit *m_txt_wav[rows] = {};
};

}  // namespace ktv::barstation
