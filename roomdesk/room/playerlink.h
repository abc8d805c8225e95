#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace ktv::platform {
class LinkServer;
class LinkClient;
}

namespace ktv::desk {

/**
 * The console's two channels to the video player: the command channel it
 * serves (service "roomdesk", topic "playcommand", item "send_it") and the
 * reply channel of the player it links to (service "DAR_ARE", topic
 * "returncommand", item "txtReturn"). Screens send command words through it
 * and observe its signals; it holds no widgets.
 */
class PlayerLink : public QObject
{
    Q_OBJECT
public:
    explicit PlayerLink(QObject *parent = nullptr);

    /** Starts serving the command channel; false when the socket cannot be made. */
    bool serve_commands();
    bool serving() const;
    /** The command word, then the empty text: a linked player sees both changes. Nothing waits for it. */
    void send(const QString &word);

    /** Links to the player's reply channel; false when the player does not answer. */
    bool link_replies();
    bool replies_linked() const;
    void unlink_replies();

    /**
     * What the console does with one reply (the whole new text of
     * txtReturn): "LOGO" and "allPlayed" nothing; "REQUNEXT" (any case)
     * "PAGAIN" one second later; "!" + file the played signal.
     */
    void handle_reply(const QByteArray &reply);

    /** The command channel's server (tests watch its clients). */
    platform::LinkServer *command_server() const { return m_commands; }

    /** How long "PAGAIN" waits after "REQUNEXT". */
    static constexpr int next_request_wait_ms = 1000;

Q_SIGNALS:
    /** Every reply of the player, as it came. */
    void reply(const QByteArray &text);
    /** The player reported \a file (the text after "!") as played. */
    void played(const QByteArray &file);
    /** A command word was sent. */
    void sent(const QString &word);

private:
    platform::LinkServer *m_commands = nullptr;
    platform::LinkClient *m_replies = nullptr;
};

}  // namespace ktv::desk
