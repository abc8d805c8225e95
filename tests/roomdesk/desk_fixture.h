#pragma once

// A room console on a scratch program folder: real list files in GBK, the
// real list-file layer and table store, the real command channel with a test
// client linked to it. Message boxes and the operations of later screens are
// caught through the console's seams.

#include "main_menu/roomdesk.h"
#include "program/screenset.h"
#include "room/playerlink.h"
#include "room/room.h"

#include "library/corelistaccess.h"

#include "platform/link.h"
#include "platform/paths.h"
#include "profile/profile.h"
#include "store/database.h"
#include "text/gbk.h"
#include "ui/cursor.h"
#include "ui/fonts.h"
#include "ui/recordingprompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace desk_test {

using namespace ktv::desk;
using ktv::library::CoreListAccess;
using ktv::listfile::ListAccess;
using ktv::listfile::SingerRow;
using ktv::listfile::SongListIndex;
using ktv::listfile::SongRow;

/**
 * The test program's room: one owner, as the program has, with the
 * program's screens; made at the first use and kept until the application
 * goes (each test resets it through Watch).
 */
inline Room &room()
{
    static CoreListAccess lists;
    static Room *const the_room = [] {
        auto *made = new Room(lists, QCoreApplication::instance());
        install_screens(*made);
        return made;
    }();
    return *the_room;
}

inline QString prog()
{
    return ktv::platform::program_dir();
}

inline void put(const QString &rel, const QByteArray &bytes)
{
    const QString path = prog() + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QByteArray get(const QString &rel)
{
    QFile f(prog() + QLatin1Char('/') + rel);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray g(const QString &text)
{
    return ktv::gbk::from_unicode(text);
}

/** One list record in list-record form: code, path, title, channel. */
inline QByteArray list_line(int code, const QString &title, const QString &channel = QStringLiteral("5"))
{
    return g(QStringLiteral("\"%1\",\"G:\\songs\\%1.dat\",\"%2\",\"%3\"\r\n")
                 .arg(code, 5, 10, QLatin1Char('0')).arg(title, channel));
}

/** A list file of \a count songs, codes from \a first_code, titles "Song <i>". */
inline QByteArray numbered_list(int count, int first_code = 10001)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += list_line(first_code + i, QStringLiteral("Song %1").arg(i));
    return out;
}

/** Writes a value of sys/roomdesk.ini. */
inline void settings(const char *section, const char *key, const QString &value)
{
    QVERIFY(ktv::Profile(prog() + QStringLiteral("/sys/roomdesk.ini")).write_text(section, key, value));
}

/** The texts of a row of labels, in order (titles, names, queued songs shown). */
template <typename Labels>
QStringList texts(const Labels &labels)
{
    QStringList rows;
    for (const QLabel *label : labels)
        rows.append(label->text());
    return rows;
}

/** The singer table star_pynew.mdb, created as the set-up tool leaves it. */
inline void make_singer_table()
{
    QString error;
    auto db = ktv::store::Database::create(prog() + QStringLiteral("/star_pynew.mdb"),
                                           ktv::store::Schema::SingerTable, QString(), &error);
    QVERIFY2(db != nullptr, qPrintable(error));
}

/** What a test sees of the console: commands on the channel, message boxes, later screens. */
class Watch : public QObject
{
public:
    ktv::ui::RecordingPrompts prompts;  ///< answers the console's message boxes
    QStringList commands;      ///< words the player received (the empty text left out)
    QStringList &messages = prompts.informed;  ///< message boxes
    int drink_menus = 0;
    int shutdown_boxes = 0;
    int exits = 0;
    int ends = 0;              ///< the console ended (the last step of the exit with DEBUG 1)
    QStringList started;

    void install()
    {
        static CoreListAccess lists;
        room().set_lists(lists);
        Hooks &h = room().seams();
        h.open_drink_menu = [this] { ++drink_menus; };
        h.open_shutdown_box = [this] { ++shutdown_boxes; };
        h.exit_procedure = [this] { ++exits; };
        h.start_program = [this](const QString &program) {
            started.append(program);
            return false;
        };
        h.close_windows_titled = [](const QString &) {};
        h.end_console = [this] { ++ends; };
        room().values() = RunValues{};
        room().keys() = KeyMap{};
        room().clear_entry();
        room().values().screen_left = 0;

        QVERIFY(room().player().serve_commands());
        // The channel outlives a test: wait for this client's own link, not an earlier one.
        QSignalSpy advised(room().player().command_server(), &ktv::platform::LinkServer::advised);
        m_client = new ktv::platform::LinkClient(this);
        QVERIFY(m_client->link(QStringLiteral("roomdesk"), QStringLiteral("playcommand"), "send_it"));
        connect(m_client, &ktv::platform::LinkClient::changed, this, [this](const QByteArray &v) {
            if (!v.isEmpty())
                commands.append(QString::fromLatin1(v));
        });
        QTRY_VERIFY(advised.count() >= 1);
        QTRY_COMPARE(room().player().command_server()->linked_clients("send_it"), 1);
    }

    ~Watch() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            delete w;
        Hooks &h = room().seams();
        h = Hooks{};
        room().player().unlink_replies();
    }

private:
    ktv::platform::LinkClient *m_client = nullptr;
};

/**
 * An empty program folder (with its sys folder) and a console watched by a
 * new Watch, with the key map loaded; the caller deletes the Watch.
 */
inline Watch *fresh_console()
{
    QDir(prog()).removeRecursively();
    QDir().mkpath(prog() + QStringLiteral("/sys"));
    auto *watch = new Watch;
    watch->install();
    room().keys().load();
    return watch;
}

/** A new main screen, shown (not loaded). */
inline roomdesk *shown_menu()
{
    auto *menu = new roomdesk(room());
    menu->show();
    return menu;
}

/** Sends a key as the remote's receiver does: key-down with its code, then the character. */
inline void press(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w, key, mods);
}

inline void type(QWidget *w, const QString &chars)
{
    for (QChar c : chars)
        QTest::keyClick(w, c.toLatin1());
}

}  // namespace desk_test
