/*
 * Builds the bar station's about box. It is a fixed-size dialog placed by absolute geometry,
 * holding the program icon, a bold title, a version line, a wrapped description and notice, and
 * two buttons. The version text goes from the build-time macro through station_version into
 * version_caption, then into a label. OK accepts the dialog. The system-info button runs
 * StartSysInfo, which shows a message through inform when the external program does not start.
 */
#include "editors/frmabout/frmabout.h"

#include "station_files/stationprompts.h"

#include "platform/sysinfo.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#ifndef KTV_PROGRAM_VERSION
// Used only when the build does not define the macro; the version line then reads "版本 0.0.0".
#define KTV_PROGRAM_VERSION "0.0.0.0"
#endif

namespace ktv::barstation {
namespace {

const QString web_address = QStringLiteral("www.lanyu-ktv.example");

// The label is a child of parent, so Qt deletes it with the dialog. The pointer is returned only
// so callers can change the font or the wrapping.
QLabel *add_label(QWidget *parent, const char *name, const QString &text, QRect place)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    return label;
}

}  // namespace

QString version_caption(const QString &version)
{
    const QStringList parts = version.split(u'.');
    auto part = [&parts](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
    // The revision is the fourth part; a three-part version has none.
    return QStringLiteral(u"版本 %1.%2.%3").arg(part(0)).arg(part(1)).arg(part(3));
}

QString station_version()
{
    return QStringLiteral(KTV_PROGRAM_VERSION);
}

frmAbout::frmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral(u"关于吧台服务系统 ") + web_address);
    setFixedSize(391, 242);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setGeometry(16, 16, 32, 32);
    // Without an application window icon, Qt's standard computer icon is used, so the icon label
    // still has a picture.
    const QIcon program_icon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                                    : QApplication::windowIcon();
    icon->setPixmap(program_icon.pixmap(32, 32));

    QLabel *title = add_label(this, "lblTitle", QStringLiteral("barstation"), QRect(70, 16, 273, 32));
    QFont title_font = title->font();
    title_font.setPixelSize(21);
    title_font.setBold(true);
    title->setFont(title_font);
    add_label(this, "lblVersion", version_caption(station_version()), QRect(70, 52, 273, 15));
    QLabel *description = add_label(this, "lblDescription",
                                    QStringLiteral(u"澜屿KTV吧台服务系统：接收各包房的呼叫和点单，管理开房、销房与消费明细，"
                                                   u"维护包房参数、酒水目录、欢迎词和提示音。"),
                                    QRect(70, 75, 259, 78));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel *disclaimer = add_label(this, "lblDisclaimer",
                                   QStringLiteral(u"本程序仅供授权的KTV场所使用。"),
                                   QRect(17, 175, 258, 55));
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, 161, 391, 2);

    auto *ok = new QPushButton(QStringLiteral(u"确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(283, 175, 98, 23);
    // Being the default, OK is what Enter presses.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);  // Esc closes the dialog as well
    auto *sysinfo = new QPushButton(QStringLiteral(u"系统信息(&S)..."), this);
    sysinfo->setObjectName(QStringLiteral("cmdSysInfo"));
    sysinfo->setGeometry(284, 205, 97, 23);
    // Without autoDefault this button does not take over Enter when it has the focus, so Enter
    // keeps accepting through OK.
    sysinfo->setAutoDefault(false);
    connect(sysinfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
}

void frmAbout::StartSysInfo()
{
    // start_system_info reports false when the program could not be started; the dialog stays open
    // either way.
    if (!platform::start_system_info())
        inform(this, QStringLiteral(u"此时系统信息不可用"));
}

}  // namespace ktv::barstation
