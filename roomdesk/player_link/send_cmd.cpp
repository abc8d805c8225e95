/*
 * Carries command words to the player and its replies back through two hidden windows. send_CMD
 * serves a link item that the player reads, and recv_CMD links to the player's reply item and acts
 * on each change. The free functions find the loaded windows by object name through find_screen,
 * so both must be created and loaded before commands or replies pass.
 */
#include "player_link/send_cmd.h"

#include "queue/now_array.h"
#include "roomdesk_func.h"

#include "platform/link.h"
#include "text/gbk.h"

#include <QLineEdit>

namespace ktv::desk {

send_CMD::send_CMD(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("send_CMD"));
    setWindowTitle(QStringLiteral("发送指令"));
    send_it = new QLineEdit(this);
    send_it->setObjectName(QStringLiteral("send_it"));
    m_server = new platform::LinkServer(QStringLiteral("roomdesk"), QStringLiteral("playcommand"), this);
}

bool send_CMD::load()
{
    // Already listening counts as success, so calling load again never opens a second socket.
    return m_server->listening() || m_server->listen();
}

void send_CMD::send(const QString &word)
{
    // Clearing the item after each word means that sending the same word twice still changes the
    // item's value both times.
    for (const QString &value : {word, QString()}) {
        send_it->setText(value);
        m_server->set_item("send_it", gbk::from_unicode(value));
    }
}

send_CMD *command_window()
{
    return qobject_cast<send_CMD *>(find_screen(QStringLiteral("send_CMD")));
}

void send_player_cmd(const QString &word)
{
    if (send_CMD *w = command_window())
        w->send(word);
}

recv_CMD::recv_CMD(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("recv_CMD"));
    setWindowTitle(QStringLiteral("接收"));
    received = new QLineEdit(this);
    received->setObjectName(QStringLiteral("received"));
    m_client = new platform::LinkClient(this);
    // Each new value of txtReturn is shown in the text box and then handled as one reply.
    connect(m_client, &platform::LinkClient::changed, this, [this](const QByteArray &value) {
        received->setText(gbk::to_unicode(value));
        handle_reply(value);
    });
}

bool recv_CMD::load()
{
    if (m_client->linked())
        return true;
    return m_client->link(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"), "txtReturn");
}

bool recv_CMD::linked() const
{
    return m_client->linked();
}

void recv_CMD::handle_reply(const QByteArray &reply)
{
    // Only the keyword matches ignore case; the file name after '!' keeps its case.
    const QByteArray upper = reply.toUpper();
    if (upper == "LOGO" || upper == "ALLPLAYED")
        return;
    if (upper == "REQUNEXT") {
        // Waits one second before sending PAGAIN back to the player.
        delay_ms(1000);
        send_player_cmd(QStringLiteral("PAGAIN"));
        return;
    }
    // Only replies starting with '!' name a file; anything else unrecognised is dropped, as is a
    // '!' reply when no now_array screen is found.
    if (!reply.startsWith('!'))
        return;
    // The file name is passed as the player wrote it: file names on this system are case-sensitive.
    if (auto *queue = qobject_cast<now_array *>(find_screen(QStringLiteral("now_array"))))
        queue->remote_Delete_one(reply.mid(1));
}

recv_CMD *return_window()
{
    if (auto *w = qobject_cast<recv_CMD *>(find_screen(QStringLiteral("recv_CMD"))))
        return w;
    // The new window has no parent and is not linked until its load is called.
    return new recv_CMD;
}

}  // namespace ktv::desk
