#include "program/screenset.h"

#include "drinks/jiu_dan.h"
#include "main_menu/msg.h"
#include "main_menu/roomdesk.h"
#include "notice/notice_banner.h"
#include "queue/now_array.h"
#include "room/room.h"
#include "shutdown/exit_console.h"
#include "shutdown/shut_cpu.h"
#include "singer/sele_star.h"
#include "song_list/disp_py.h"
#include "song_list/sele_a_song.h"

#include "wire/bartalk.h"

#include <QPointer>
#include <QTimer>

namespace ktv::desk {

namespace {

/** What the room's requests open; a child of the room, holding the spare song list. */
class ScreenSet : public QObject
{
public:
    explicit ScreenSet(Room &room) : QObject(&room), m_room(room)
    {
        setObjectName(QStringLiteral("screen_set"));
        connect(&room.bar_talk(), &wire::BarTalk::notice_changed, this, [this](const QString &text) {
            if (!m_banner && text.isEmpty())
                return;
            if (!m_banner)
                m_banner = new NoticeBanner(m_room);  // made at the first notice, again if it was closed
            m_banner->render(text);
        });
    }
    ~ScreenSet() override { delete m_banner.data(); }

    QWidget *open(const ScreenRequest &request)
    {
        return std::visit([this](const auto &r) { return open_one(r); }, request);
    }

    void prepare_spare()
    {
        if (m_spare)
            return;
        m_spare = new sele_a_song(m_room);
        m_room.screens().set_loaded(m_spare, false);
        m_spare->ensurePolished();
        m_spare->winId();  // its window too, not only the widgets
    }

private:
    QWidget *open_one(const SongListRequest &request)
    {
        if (QWidget *loaded = m_room.screens().find(ScreenRole::SongList))
            m_room.unload(loaded);  // a new list replaces the old one
        sele_a_song *screen = m_spare ? m_spare.data() : new sele_a_song(m_room);
        m_spare = nullptr;
        m_room.screens().set_loaded(screen, true);
        screen->load(request);
        // The screen of the next list is built while the guest reads this one.
        QTimer::singleShot(0, this, [this] { prepare_spare(); });
        return screen;
    }

    QWidget *open_one(const MainMenuRequest &)
    {
        auto *menu = qobject_cast<roomdesk *>(m_room.screens().find(ScreenRole::Main));
        if (menu) {
            menu->DO_ESCAPE();
            bring_to_front(menu);
        }
        m_room.unload_strip();
        return menu;
    }

    QWidget *open_one(const QueueScreenRequest &) { return now_array::open_screen(m_room); }
    QWidget *open_one(const SingerScreenRequest &) { return sele_star::open_screen(m_room); }
    QWidget *open_one(const MessageRequest &request) { return msg::show_message(m_room, request.text); }
    QWidget *open_one(const PinyinStripRequest &) { return new disp_py(m_room); }

    QWidget *open_one(const DrinkMenuRequest &)
    {
        Jiu_dan::run(m_room);
        return nullptr;
    }

    QWidget *open_one(const ShutdownBoxRequest &)
    {
        shut_CPU::open_modal(m_room);
        return nullptr;
    }

    Room &m_room;
    QPointer<sele_a_song> m_spare;  ///< built ahead, hidden, not loaded
    QPointer<NoticeBanner> m_banner;  ///< the bar's notice over every screen; made at the first notice
};

ScreenSet *screen_set(Room &room)
{
    return static_cast<ScreenSet *>(room.findChild<QObject *>(QStringLiteral("screen_set"), Qt::FindDirectChildrenOnly));
}

}  // namespace

void install_screens(Room &room)
{
    ScreenSet *set = screen_set(room);
    if (!set)
        set = new ScreenSet(room);
    room.set_opener([set](Room &, const ScreenRequest &request) { return set->open(request); });
    room.real_parts().exit_procedure = [&room] { exit_console(room); };
}

void prepare_spare_list(Room &room)
{
    if (ScreenSet *set = screen_set(room))
        set->prepare_spare();
}

}  // namespace ktv::desk
