/*
 * Tests the bar station's about dialog: the version caption built from a version string, the
 * dialog's title, size and controls, the system-information button for each way a program can be
 * found, and the menu item that opens the dialog. Recording prompts take the place of message
 * boxes and dialogs. Each test gets fresh prompts, and cleanup puts PATH and KTV_SYSINFO_CMD back
 * so that one case cannot leak into the next.
 */
#include "editors/editors.h"
#include "editors/frmabout/frmabout.h"
#include "editor_prompts.h"

#include "test_files.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace ktv;
using namespace Qt::StringLiterals;
using namespace ktv::barstation;
using ktv::barstation::test::RecordingEditorPrompts;

namespace {

/** An executable script in the scratch folder that leaves \a marker when it runs. */
QString marker_script(const QString &folder, const QString &name, const QString &marker)
{
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    // The script writes its own arguments into the marker, so a case can see both that the program
    // ran and what it was given; an empty path tells the caller the file could not be written.
    if (!ktv::test::write_file(path, "#!/bin/sh\necho \"$@\" > '" + marker.toUtf8() + "'\n"))
        return QString();
    // Without the owner execute bit the script could not be started as a program.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace

class AboutTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RecordingEditorPrompts> m_prompts;
    QByteArray m_path;

private Q_SLOTS:
    // PATH is saved once here, so cleanup can restore it after the cases that replace it.
    void initTestCase() { m_path = qgetenv("PATH"); }

    void init() { m_prompts = std::make_unique<RecordingEditorPrompts>(); }

    void cleanup()
    {
        m_prompts.reset();
        qunsetenv("KTV_SYSINFO_CMD");
        qputenv("PATH", m_path);
    }

    void version_caption_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("caption");
        QTest::newRow("four parts") << u"4.0.0.2"_s << QStringLiteral(u"版本 4.0.2");
        QTest::newRow("three parts") << u"1.2.3"_s << QStringLiteral(u"版本 1.2.0");
        QTest::newRow("two parts") << u"2.5"_s << QStringLiteral(u"版本 2.5.0");
    }

    void version_caption()
    {
        QFETCH(QString, version);
        QFETCH(QString, caption);
        QCOMPARE(barstation::version_caption(version), caption);
    }

    void shows_title_and_the_build_version()
    {
        frmAbout about;
        QVERIFY(about.windowTitle().startsWith(QStringLiteral(u"关于吧台服务系统 ")));
        QVERIFY(about.windowTitle().size() > QStringLiteral(u"关于吧台服务系统 ").size());
        QCOMPARE(about.size(), QSize(391, 242));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("barstation"));
        QVERIFY(!station_version().isEmpty());
        // The build version has four dot-separated parts, which is the form the four-part caption
        // row covers.
        QCOMPARE(station_version().count(u'.'), 3);
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), barstation::version_caption(station_version()));
        QVERIFY(!about.findChild<QLabel *>(QStringLiteral("picIcon"))->pixmap().isNull());
        auto *ok = about.findChild<QPushButton *>(QStringLiteral("cmdOK"));
        QVERIFY(ok->isDefault());
        about.show();
        QTest::keyClick(&about, Qt::Key_Escape);  // the cancel button too
        QVERIFY(!about.isVisible());
    }

    void system_information_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("started");
        QTest::newRow("from the setting") << u"setting"_s << true;
        QTest::newRow("a known program on the path") << u"path"_s << true;
        QTest::newRow("setting switched off") << u"off"_s << false;
        QTest::newRow("nothing found") << u"none"_s << false;
        QTest::newRow("setting names a missing program") << u"missing"_s << false;
    }

    void system_information()
    {
        QFETCH(QString, how);
        QFETCH(bool, started);
        const QString bin = ktv::test::scratch(QStringLiteral("bin-") + how);
        const QString marker = ktv::test::scratch(QStringLiteral("ran-") + how);
        QFile::remove(marker);
        // PATH first points at an empty folder, so only a script that a case puts in place can be
        // found. The "off", "none" and "missing" rows therefore have nothing to fall back on.
        qputenv("PATH", QFile::encodeName(ktv::test::scratch(QStringLiteral("empty-path"))));
        if (how == u"setting")
            qputenv("KTV_SYSINFO_CMD", QFile::encodeName(marker_script(bin, QStringLiteral("sysinfo"), marker)) + " --all");
        else if (how == u"path")
            qputenv("PATH", QFile::encodeName(QFileInfo(marker_script(bin, QStringLiteral("hardinfo"), marker)).path()));
        else if (how == u"off")
            qputenv("KTV_SYSINFO_CMD", "");
        else if (how == u"missing")
            qputenv("KTV_SYSINFO_CMD", "/no/such/sysinfo");

        frmAbout about;
        QTest::mouseClick(about.findChild<QPushButton *>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
        // A started program must produce no message. The marker is polled with QTRY because the
        // program runs as a separate process.
        if (started) {
            QVERIFY(m_prompts->informed.isEmpty());
            QTRY_VERIFY(QFile::exists(marker));
            if (how == u"setting")
                QTRY_COMPARE(ktv::test::read_file(marker), QByteArray("--all\n"));
        } else {
            // Each failure row, whether switched off, not found or naming a missing program, gives
            // the same single message.
            QCOMPARE(m_prompts->informed, QStringList{QStringLiteral(u"此时系统信息不可用")});
        }
    }

    void the_menu_opens_it()
    {
        QWidget owner;
        auto *action = new QAction(&owner);
        action->setObjectName(QStringLiteral("abbb1"));
        EditorMenu menu;
        menu.about = action;  // the window hands its item over
        connect_editor_menus(&owner, menu, EditorHooks{[]() { return true; }, {}, {}});
        action->trigger();  // also while serving
        // Opening goes through the prompts seam, which records the dialog's class name; one entry
        // means the item opened exactly one frmAbout.
        QCOMPARE(m_prompts->dialogs, QStringList{u"frmAbout"_s});
    }
};

QTEST_MAIN(AboutTest)
#include "about_test.moc"
