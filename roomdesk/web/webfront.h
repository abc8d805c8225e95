#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QJsonObject;
class QTcpServer;
class QUrl;
class QUrlQuery;

namespace ktv::listfile {
class SongSearch;
}

namespace ktv::desk {

class PhoneBar;
class PhoneServer;
class Room;

/** Where and how the phone page is served. */
struct WebOptions
{
    QHostAddress listen = QHostAddress::Any;
    quint16 port = 8080;   ///< 0: any free port (tests)
    QString host;          ///< the address phones use; empty: the computer's first LAN address
    int burst = 60;            ///< requests a client may make at once …
    int rate_per_second = 20;  ///< … and on average after that
};

/** The options of sys\roomdesk.ini ([PHONE]); nullopt-like: \a on false when the page is off. */
WebOptions web_options_from_settings(bool *on);

/** The computer's first LAN address (IPv4, an interface that is up, not loopback); "127.0.0.1" when none. */
QString first_lan_address();

/**
 * The file the page's current address is kept in while the console runs
 * (phone_url in the private runtime folder, platform::runtime_dir(); one line,
 * readable by this user only): the player's idle picture and the demo read it.
 */
QString phone_url_file();

/**
 * The room's second face: the page guests open on their phones, served by
 * the console over HTTP, and its JSON API. It speaks only to the room: the
 * songs the room's lists hold (listfile::SongSearch), the room's queue
 * (Room::request_song, Room::move_queued_to_top, Room::remove_queued), the
 * player keys (Room::pass_player_key) and the bar link (PhoneBar), and it
 * shows what the TV shows of the bar's side from the room's BarTalk: the
 * notice shown now and the room's bill.
 *
 * Every request names the room's current token as the first part of its
 * path ("/<token>/…"); the token is 128 random bits, new when the page
 * starts and whenever the room asks for one (Room::renew_phone_token). A
 * request without the current token gets 403 and the refusal page, the same
 * for every path. Requests are bounded in size (max_request_bytes) and in
 * rate per client address (WebOptions::burst, then rate_per_second); the page's files
 * come from the program's resources and pictures are found by catalogue ID,
 * so nothing a request names reaches the file system; no answer is cached.
 */
class WebFront : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype max_request_bytes = 8 * 1024;
    /** Results of one list page at most. */
    static constexpr int page_size = 50;

    explicit WebFront(Room &room, QObject *parent = nullptr);
    ~WebFront() override;

    /**
     * Starts serving with \a options; the songs are read from the program
     * folder's lists unless set_songs() gave some. False when the port cannot
     * be taken (the room goes on without its page).
     */
    bool start(const WebOptions &options);
    void stop();
    bool running() const;
    quint16 port() const;
    /** http://<host>:<port>/<token>/ ; empty when not running. */
    QString url() const;
    const QByteArray &token() const { return m_token; }
    /** A new token: every page opened with the old one is refused from now on. */
    void renew_token();

    /** The songs searched (a test's, or a generation's). */
    void set_songs(std::shared_ptr<const listfile::SongSearch> songs);
    PhoneBar &bar() { return *m_bar; }

    /** One answer: status, content type and body (the server adds the common headers). */
    struct Answer
    {
        int status = 200;
        QByteArray type;
        QByteArray body;
    };
    /** Answers one request (method, the path and query as sent, the body, the client's address). */
    Answer answer(const QByteArray &method, const QUrl &url, const QByteArray &body, const QHostAddress &client);

private:
    bool allowed(const QHostAddress &client);
    Answer api(const QByteArray &method, const QString &name, const QUrlQuery &query, const QByteArray &body);
    Answer picture(const QString &table, const QString &id);
    void publish_url();
    QJsonObject bill_json() const;

    Room &m_room;
    PhoneServer *m_server = nullptr;
    QTcpServer *m_tcp = nullptr;
    PhoneBar *m_bar;
    QString m_host;
    int m_burst = WebOptions{}.burst;
    int m_rate = WebOptions{}.rate_per_second;
    QByteArray m_token;
    std::shared_ptr<const listfile::SongSearch> m_songs;

    struct Bucket
    {
        double tokens = -1;  ///< -1: a new client, with the whole burst
        qint64 at_ms = 0;
    };
    QHash<QByteArray, Bucket> m_buckets;
    QElapsedTimer m_clock;
    int m_notice_serial = 0;   ///< counts the bar's notices, so a page tells a new one from the one it shows
    qint64 m_notice_at_ms = 0; ///< when the notice shown now arrived (m_clock)
};

}  // namespace ktv::desk
