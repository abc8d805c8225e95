#include "room/playerlink.h"

#include "platform/link.h"
#include "text/gbk.h"

#include <QTimer>

namespace ktv::desk {

PlayerLink::PlayerLink(QObject *parent) : QObject(parent)
{
    m_commands = new platform::LinkServer(QStringLiteral("roomdesk"), QStringLiteral("playcommand"), this);
    m_replies = new platform::LinkClient(this);
    connect(m_replies, &platform::LinkClient::changed, this, &PlayerLink::handle_reply);
}

bool PlayerLink::serve_commands()
{
    return m_commands->listening() || m_commands->listen();
}

bool PlayerLink::serving() const
{
    return m_commands->listening();
}

void PlayerLink::send(const QString &word)
{
    m_commands->set_item("send_it", gbk::from_unicode(word));
    m_commands->set_item("send_it", QByteArray());
    Q_EMIT sent(word);
}

bool PlayerLink::link_replies()
{
    if (m_replies->linked())
        return true;
    return m_replies->link(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"), "txtReturn");
}

bool PlayerLink::replies_linked() const
{
    return m_replies->linked();
}

void PlayerLink::unlink_replies()
{
    m_replies->unlink();
}

void PlayerLink::handle_reply(const QByteArray &text)
{
    Q_EMIT reply(text);
    const QByteArray upper = text.toUpper();
    if (upper == "LOGO" || upper == "ALLPLAYED")
        return;
    if (upper == "REQUNEXT") {
        // The wait lets keys and further replies through, as every wait of the console does.
        QTimer::singleShot(next_request_wait_ms, this, [this] { send(QStringLiteral("PAGAIN")); });
        return;
    }
    if (!text.startsWith('!'))
        return;
    // The file name is passed as the player wrote it: file names on this system are case-sensitive.
    Q_EMIT played(text.mid(1));
}

}  // namespace ktv::desk
