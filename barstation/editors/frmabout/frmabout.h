#pragma once

#include <QDialog>

namespace ktv::barstation {

/** "版本 " + major.minor.revision of a four-part version ("4.0.0.2" gives "版本 4.0.2"). */
QString version_caption(const QString &version);

/** The station's own version, set once in the build. */
QString station_version();

/**
 * The about box: the program's title, version, description and notice, and a
 * button that starts the system-information program.
 */
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    /** Starts the system-information program, or says "此时系统信息不可用". */
    void StartSysInfo();
};

}  // namespace ktv::barstation
