#pragma once

#include <QWidget>

class QLineEdit;

namespace ktv::platform {
class LinkServer;
class LinkClient;
}

namespace ktv::desk {

/**
 * The hidden command window: its text box send_it is the item "send_it" of
 * the link server (service "roomdesk", topic "playcommand") that the player
 * links to. Never shown.
 */
class send_CMD : public QWidget
{
    Q_OBJECT
public:
    explicit send_CMD(QWidget *parent = nullptr);

    /** Starts serving the command channel; false when the socket cannot be made. */
    bool load();
    /** The command word, then the empty text: a linked player sees both changes. */
    void send(const QString &word);

    QLineEdit *send_it = nullptr;
    platform::LinkServer *server() const { return m_server; }

private:
    platform::LinkServer *m_server = nullptr;
};

/** The loaded command window, or null. */
send_CMD *command_window();
/** Sends a command word to the player; without a loaded command window nothing happens. */
void send_player_cmd(const QString &word);

/**
 * The hidden return window: links to the player's reply channel (service
 * "DAR_ARE", topic "returncommand", item "txtReturn") and acts on replies.
 */
class recv_CMD : public QWidget
{
    Q_OBJECT
public:
    explicit recv_CMD(QWidget *parent = nullptr);

    /** Links to the player; false when the player does not answer. */
    bool load();
    bool linked() const;
    /** What the console does with one reply (the whole new text of txtReturn). */
    void handle_reply(const QByteArray &reply);

    QLineEdit *received = nullptr;

private:
    platform::LinkClient *m_client = nullptr;
};

/** The loaded return window, created on first use. */
recv_CMD *return_window();

}  // namespace ktv::desk
