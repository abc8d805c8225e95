/*
 * Lets the user pick an alert sound file for each station call. Row i of row_table pairs a caption
 * with a key in the alert-sound section of box_all.ini. Each row's read-only box shows the stored
 * path, "..." picks a file and writes it at once, and 试听 plays the path in the box. The restore
 * button empties every key in one write. Each change is written when made; the end button only
 * closes the dialog.
 */
#include "editors/sounds/soundsettings.h"

#include "station_files/stationprompts.h"
#include "station_files/stationsettings.h"

#include "platform/paths.h"
#include "platform/sound.h"
#include "profile/barsettings.h"
#include "profile/profile.h"
#include "text/gbk.h"
#include "ui/fonts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ktv::barstation {
namespace {

struct Row
{
    const char16_t *label;
    const char *key;
};
// The index is the row number: key_of and the constructor both use it, so this order sets both the
// screen order and each row's key.
constexpr Row row_table[SoundSettings::rows] = {
    {u"需要服务员", "waite"}, {u"需要酒水", "wine"}, {u"需要小碟", "disc"},
    {u"需要饮料", "coco"},   {u"需要咖啡", "cafe"}, {u"需要", "array1"},
};

}  // namespace

QString SoundSettings::key_of(int row)
{
    // A row out of range gives an empty key.
    return row >= 0 && row < rows ? QLatin1String(row_table[row].key) : QString();
}

SoundSettings::SoundSettings(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("wav_set"));
    setWindowTitle(QStringLiteral(u"运行参数设置"));
    setFixedSize(478, 309);

    for (int i = 0; i < rows; ++i) {
        // Rows are 32 pixels apart from y = 8, so the last row, row 5, sits at y = 168, above the
        // buttons at y = 200.
        const int y = 8 + 32 * i;
        auto *label = new QLabel(QString::fromUtf16(row_table[i].label), this);
        label->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        label->setGeometry(8, y, 97, 25);
        label->setFont(ui::pixel_font(QStringLiteral(u"宋体"), 9.75));
        label->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background-color: #000000; }"));

        m_txt_wav[i] = new QLineEdit(this);
        m_txt_wav[i]->setObjectName(QStringLiteral("txt_wav(%1)").arg(i));
        m_txt_wav[i]->setGeometry(104, y, 241, 25);
        // The box is disabled, so a path changes only through the file button. A missing key shows
        // as empty.
        m_txt_wav[i]->setEnabled(false);
        m_txt_wav[i]->setText(read_boxall_ini(QLatin1String(settings::bar::alert_sound_section), key_of(i), QString()));

        auto *file = new QPushButton(QStringLiteral("..."), this);
        file->setObjectName(QStringLiteral("wav_file(%1)").arg(i));
        file->setGeometry(360, y, 25, 25);
        // Without autoDefault, Enter does not press a row button that has the focus.
        file->setAutoDefault(false);
        // i is captured by value, so each button keeps its own row.
        connect(file, &QPushButton::clicked, this, [this, i]() { choose_file(i); });

        auto *listen_button = new QPushButton(QStringLiteral(u"试听"), this);
        listen_button->setObjectName(QStringLiteral("wav_pre(%1)").arg(i));
        listen_button->setGeometry(408, y, 49, 25);
        listen_button->setAutoDefault(false);
        connect(listen_button, &QPushButton::clicked, this, [this, i]() { listen(i); });
    }
    auto *defaults = new QPushButton(QStringLiteral(u"恢复成默认声音"), this);
    defaults->setObjectName(QStringLiteral("c_default"));
    defaults->setGeometry(104, 200, 121, 33);
    defaults->setAutoDefault(false);
    connect(defaults, &QPushButton::clicked, this, &SoundSettings::restore_defaults);
    auto *end = new QPushButton(QStringLiteral(u"结束"), this);
    end->setObjectName(QStringLiteral("c_end"));
    end->setGeometry(384, 240, 65, 33);
    end->setAutoDefault(false);
    connect(end, &QPushButton::clicked, this, &QDialog::accept);
}

void SoundSettings::choose_file(int row)
{
    if (row < 0 || row >= rows)
        return;
    // No help button: there is no help file to open.
    const QString chosen = open_file(this, QStringLiteral(u"打开"), QStringLiteral(u"声音文件 (*.wav *.WAV)"),
                                          platform::program_path(u"\\wav"))
                               .trimmed();
    // A cancelled dialog, or a path that trims to nothing, changes nothing.
    if (chosen.isEmpty())
        return;
    // The station reads at most 55 bytes of a value: a longer path would name another file.
    if (gbk::from_unicode(chosen).size() > Profile::max_value_bytes) {
        // The limit is counted in GBK bytes, not characters; each Chinese character takes two
        // bytes.
        inform(this, QStringLiteral(u"声音文件的路径太长(最多55个字节)，请把文件放到较短的路径下。"));
        return;
    }
    // The file is written before the box is updated, so the box shows only a path that was stored;
    // a failed write reports the ini path.
    if (!write_boxall_ini(QLatin1String(settings::bar::alert_sound_section), key_of(row), chosen)) {
        inform(this, QStringLiteral("box_all.ini: ") + boxall_path());
        return;
    }
    m_txt_wav[row]->setText(chosen);
}

void SoundSettings::listen(int row)
{
    if (row < 0 || row >= rows)
        return;
    const QString name = m_txt_wav[row]->text();
    // native_path is applied only to a non-empty name; an empty box passes an empty string to
    // play_sound.
    platform::play_sound(name.isEmpty() ? QString() : platform::native_path(name));
}

void SoundSettings::restore_defaults()
{
    // Every row's key gets an empty value in a single write_all call. The boxes are cleared before
    // that write, whatever its result.
    QList<Profile::Entry> entries;
    for (int i = 0; i < rows; ++i) {
        m_txt_wav[i]->clear();
        entries.append({QByteArray(settings::bar::alert_sound_section), key_of(i).toLatin1(), QByteArray("")});
    }
    if (!Profile(boxall_path()).write_all(entries))
        inform(this, QStringLiteral("box_all.ini: ") + boxall_path());
}

}  // namespace ktv::barstation
