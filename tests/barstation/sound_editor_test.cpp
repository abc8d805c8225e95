/*
 * Tests the window that picks an alert sound for each of its six rows: each row names a key under
 * the WAV section of the boxall profile, its chooser button stores the picked path there, its
 * listen button plays what the row shows, and the defaults button empties every key. A recording
 * prompts object receives the file dialogs and messages and answers with the files it was given,
 * while the sound observer collects each file played. Each test starts from a new venue, new
 * prompts and an empty played list.
 */
#include "editors/editors.h"
#include "editors/sounds/soundsettings.h"
#include "editor_prompts.h"
#include "station_files/stationsettings.h"
#include "station_fixture.h"

#include "platform/paths.h"
#include "platform/sound.h"
#include "profile/profile.h"
#include "test_files.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace ktv;
using namespace Qt::StringLiterals;
using namespace ktv::barstation;
using ktv::barstation::test::make_venue;
using ktv::barstation::test::RecordingEditorPrompts;

namespace {

// Looks a row's box up by its object name, so a row the window lacks yields null rather than
// failing here.
QLineEdit *path_box(SoundSettings &window, int row)
{
    return window.findChild<QLineEdit *>(QStringLiteral("txt_wav(%1)").arg(row));
}

// QVERIFY2 only leaves this helper, so a missing button is reported by name and the calling test
// then fails on what it expects afterwards.
void click(SoundSettings &window, const QString &name)
{
    auto *button = window.findChild<QPushButton *>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class SoundEditorTest : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and dropped in cleanup, so each test sees only its own dialogs, files and
    // messages.
    std::unique_ptr<RecordingEditorPrompts> m_prompts;
    // Every file handed to the sound observer, in order; an empty entry is a request for the
    // system's alert.
    QStringList m_played;

private Q_SLOTS:
    void initTestCase()
    {
        // Set once for the whole run; the list it fills is cleared before each test.
        platform::set_sound_observer([this](const QString &file) { m_played << file; });
    }

    void init()
    {
        make_venue(3);
        m_played.clear();
        m_prompts = std::make_unique<RecordingEditorPrompts>();
    }

    void cleanup() { m_prompts.reset(); }

    void rows_name_their_keys()
    {
        SoundSettings window;
        QCOMPARE(window.windowTitle(), QStringLiteral(u"运行参数设置"));
        QCOMPARE(window.size(), QSize(478, 309));
        // Labels and keys in row order; the label of row i sits at 8 + 32 * i, so row 5 is at 168.
        const struct { const char16_t *label; const char *key; } rows[] = {
            {u"需要服务员", "waite"}, {u"需要酒水", "wine"}, {u"需要小碟", "disc"},
            {u"需要饮料", "coco"},   {u"需要咖啡", "cafe"}, {u"需要", "array1"},
        };
        // SoundSettings::rows must match the six entries of rows[], or the table is read past its
        // end.
        for (int i = 0; i < SoundSettings::rows; ++i) {
            QCOMPARE(SoundSettings::key_of(i), QLatin1String(rows[i].key));
            auto *label = window.findChild<QLabel *>(QStringLiteral("Label1(%1)").arg(i));
            QVERIFY(label);
            QCOMPARE(label->text(), QString::fromUtf16(rows[i].label));
            QCOMPARE(label->y(), 8 + 32 * i);
            // No WAV section: empty boxes, while the station plays its own wav folder.
            QVERIFY(path_box(window, i));
            QVERIFY(!path_box(window, i)->isEnabled());
            QCOMPARE(path_box(window, i)->text(), QString());
        }
        // With no WAV section the alert falls back to the wav folder beside the program.
        QCOMPARE(alert_sound_path(QStringLiteral("WAITE")), platform::program_dir() + QStringLiteral("/wav/WAITE.wav"));
    }

    void choosing_files_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");  // what WAV/key holds afterwards ("<none>": missing)
        QTest::addColumn<QString>("message");
        QTest::newRow("drinks") << 1 << u"/srv/snd/wine2.wav"_s << u"/srv/snd/wine2.wav"_s << u""_s;
        QTest::newRow("blanks trimmed") << 0 << u"  /srv/snd/w.wav "_s << u"/srv/snd/w.wav"_s << u""_s;
        QTest::newRow("cancelled") << 2 << u""_s << u"<none>"_s << u""_s;
        QTest::newRow("only blanks") << 3 << u"   "_s << u"<none>"_s << u""_s;
        QTest::newRow("sixth row") << 5 << u"/srv/snd/extra.wav"_s << u"/srv/snd/extra.wav"_s << u""_s;
        // "/srv/" (5) + 60 x + ".wav" (4) is 69 bytes, beyond the 55 the message allows, so
        // nothing is stored and the message is shown once.
        QTest::newRow("too long to be read back") << 4 << QString(QStringLiteral("/srv/") + QString(60, u'x') + QStringLiteral(".wav"))
                                                  << u"<none>"_s
                                                  << QStringLiteral(u"声音文件的路径太长(最多55个字节)，请把文件放到较短的路径下。");
    }

    void choosing_files()
    {
        QFETCH(int, row);
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        SoundSettings window;
        // The one file dialog the click opens answers with this text; an empty answer counts as
        // cancelled.
        m_prompts->files = {chosen};
        click(window, QStringLiteral("wav_file(%1)").arg(row));
        QCOMPARE(m_prompts->file_dialogs.size(), 1);
        // The second recorded part of the dialog must offer *.wav files.
        QVERIFY(m_prompts->file_dialogs[0][1].contains(QStringLiteral("*.wav")));
        QCOMPARE(m_prompts->informed, message.isEmpty() ? QStringList() : QStringList{message});
        const QString key = SoundSettings::key_of(row);
        const QString value = read_boxall_ini(QStringLiteral("WAV"), key, QStringLiteral("<none>"));
        QCOMPARE(value, stored);
        QCOMPARE(path_box(window, row)->text(), stored == u"<none>" ? QString() : stored);
        // Another window shows what was stored.
        SoundSettings again;
        QCOMPARE(path_box(again, row)->text(), path_box(window, row)->text());
        // Row 5 is array1, which no alert uses.
        if (row == 5) {
            // The sixth sound is only kept: every alert stays as it was.
            for (const char *alert : {"WAITE", "WINE", "DISC", "CAFE", "COCO"})
                QCOMPARE(alert_sound_path(QLatin1String(alert)),
                         platform::program_dir() + QStringLiteral("/wav/") + QLatin1String(alert) + QStringLiteral(".wav"));
        }
        if (row == 1 && !stored.startsWith(u'<'))
            QCOMPARE(alert_sound_path(QStringLiteral("WINE")), stored);
    }

    void listening_plays_the_shown_file_or_the_alert()
    {
        const QString wine = platform::program_dir() + QStringLiteral("/snd/wine.wav");
        QVERIFY(ktv::test::write_file(wine, QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)));
        QVERIFY(write_boxall_ini(QStringLiteral("WAV"), QStringLiteral("WINE"), wine));
        QVERIFY(write_boxall_ini(QStringLiteral("WAV"), QStringLiteral("DISC"), QStringLiteral("/no/such/disc.wav")));
        SoundSettings window;
        QCOMPARE(path_box(window, 1)->text(), wine);
        click(window, QStringLiteral("wav_pre(1)"));
        click(window, QStringLiteral("wav_pre(0)"));  // empty: the system's alert
        click(window, QStringLiteral("wav_pre(2)"));  // a file that is not there: the alert too
        // The stored file plays as is; the empty row and the missing file both fall back to the
        // system's alert.
        QCOMPARE(m_played, (QStringList{wine, QString(), QString()}));
    }

    void restoring_defaults_empties_every_key()
    {
        QVERIFY(write_boxall_ini(QStringLiteral("WAV"), QStringLiteral("WINE"), QStringLiteral("/srv/snd/wine.wav")));
        QVERIFY(write_boxall_ini(QStringLiteral("WAV"), QStringLiteral("array1"), QStringLiteral("/srv/snd/x.wav")));
        SoundSettings window;
        click(window, QStringLiteral("c_default"));
        const Profile ini(boxall_path());
        for (int i = 0; i < SoundSettings::rows; ++i) {
            QCOMPARE(path_box(window, i)->text(), QString());
            const QByteArray key = SoundSettings::key_of(i).toLatin1();
            // The key must be present but empty, not removed, because that is what switches the
            // alerts away from the wav folder.
            QVERIFY2(ini.contains("WAV", key), key.constData());
            QCOMPARE(ini.read_str("WAV", key, "<none>"), QByteArray());
        }
        // From now on the alerts are the system's alert sound, not the wav folder.
        for (const char *alert : {"WAITE", "WINE", "DISC", "CAFE", "COCO"})
            QCOMPARE(alert_sound_path(QLatin1String(alert)), QString());
        click(window, QStringLiteral("wav_pre(2)"));
        QCOMPARE(m_played, QStringList{QString()});
    }

    void the_menu_opens_it_while_stopped()
    {
        QWidget owner;
        EditorHooks hooks;
        bool serving = true;
        // The hook reads the flag at each trigger, so changing it between triggers changes the
        // outcome.
        hooks.serving = [&serving]() { return serving; };
        QAction *action = new QAction(&owner);
        action->setObjectName(QStringLiteral("asdf33"));
        EditorMenu menu;
        menu.sounds = action;  // the window hands its item over
        connect_editor_menus(&owner, menu, hooks);
        action->trigger();
        // While serving, the trigger opens no window.
        QVERIFY(m_prompts->dialogs.isEmpty());
        serving = false;
        action->trigger();
        // Once stopped, the sound window opens, recorded under its name wav_set.
        QCOMPARE(m_prompts->dialogs, QStringList{u"wav_set"_s});
    }
};

QTEST_MAIN(SoundEditorTest)
#include "sound_editor_test.moc"
