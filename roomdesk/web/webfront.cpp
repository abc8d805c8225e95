/*
 * Serves the phone page over HTTP. GuardedTcpServer caps connections and request sizes, and
 * PhoneServer passes each request to WebFront::answer and adds fixed headers. answer checks the
 * per-address rate and then the secret first path segment, and only then serves the bundled page,
 * catalogue pictures or the JSON api. The api reads songs from the loaded SongSearch and the queue
 * and bar state from Room, and it sends waiter calls and orders through PhoneBar. start, stop and
 * renew_token each publish the current address to Room and to the phone_url file.
 */
#include "web/webfront.h"

#include "room/consolesettings.h"
#include "room/playerlink.h"
#include "room/request_queue.h"
#include "room/room.h"
#include "web/catalogue.h"
#include "web/phonebar.h"

#include "listfile/songsearch.h"
#include "platform/paths.h"
#include "text/gbk.h"
#include "wire/barlink.h"
#include "wire/bartalk.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace ktv::desk {

namespace {

using Answer = WebFront::Answer;

const QByteArray json_type = QByteArrayLiteral("application/json; charset=utf-8");
const QByteArray text_type = QByteArrayLiteral("text/plain; charset=utf-8");
const QByteArray html_type = QByteArrayLiteral("text/html; charset=utf-8");

/** The socket's bytes of the request under way (since the last answer went out). */
const char *const received_property = "ktv_received";

QByteArray resource(const QString &name)
{
    // Files come from the ":/phone/" resources; a missing one gives an empty body, not an error.
    QFile file(QStringLiteral(":/phone/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Answer refused()
{
    return {403, html_type, resource(QStringLiteral("refused.html"))};
}

Answer plain(int status, const QString &text)
{
    return {status, text_type, text.toUtf8()};
}

Answer json(const QJsonObject &object)
{
    return {200, json_type, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

/** A refusal of bad input, with the reason the page may show. */
Answer bad(const QString &why)
{
    return {400, json_type, QJsonDocument(QJsonObject{{QStringLiteral("error"), why}}).toJson(QJsonDocument::Compact)};
}

/** Compares without stopping at the first difference, so the time taken tells nothing about the token. */
bool same_token(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    // The XOR of every byte pair is ORed in, so any difference leaves diff non-zero.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool all_digits(const QString &text, int max_len)
{
    // Empty text, text longer than max_len or any character outside ASCII 0–9 fails; the length
    // cap also bounds the value, so 9 digits stay below 10^9.
    if (text.isEmpty() || text.size() > max_len)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

/** A form body (application/x-www-form-urlencoded) as UTF-8; false when it is not UTF-8. */
bool parse_form(const QByteArray &body, QUrlQuery *form)
{
    QByteArray text = body;
    // '+' stands for a space in form bodies and is replaced before any percent-decoding, so "%2B"
    // still decodes to '+'.
    text.replace('+', ' ');
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The whole body is decoded once only to check that it is valid UTF-8; the fields come from
    // the split below.
    const QString decoded = utf8(QByteArray::fromPercentEncoding(text));
    if (utf8.hasError())
        return false;
    // Fields are split before decoding, so an encoded '&' or '=' stays in its value.
    QUrlQuery result;
    // "code=12&x" gives code "12" and x with an empty value; the empty pairs of "&&" are skipped.
    for (const QByteArray &pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.first(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        result.addQueryItem(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                            QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    Q_UNUSED(decoded);
    *form = result;
    return true;
}

QString value(const QUrlQuery &query, const char *key)
{
    // A missing key gives an empty string.
    return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

QJsonObject song_json(const listfile::SongEntry &song)
{
    return {{QStringLiteral("code"), QString::fromLatin1(song.code)},
            {QStringLiteral("title"), gbk::to_unicode(song.title)},
            {QStringLiteral("singer"), gbk::to_unicode(song.singer)},
            {QStringLiteral("lang"), gbk::to_unicode(listfile::language_name(song.language))}};
}

QJsonObject page_json(const listfile::SongPage &page)
{
    QJsonArray songs;
    for (const listfile::SongEntry &song : page.songs)
        songs.append(song_json(song));
    // JSON numbers are doubles, so the total is converted.
    return {{QStringLiteral("total"), double(page.total)}, {QStringLiteral("songs"), songs}};
}

QByteArray picture_type(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("gif"))
        return "image/gif";
    if (suffix == QLatin1String("bmp"))
        return "image/bmp";
    // Any other suffix, including none, is served as JPEG.
    return "image/jpeg";
}

}  // namespace

/**
 * The listening socket: each connection is watched for the size of the
 * request under way before the HTTP server reads it. A request that grows
 * past WebFront::max_request_bytes is read away unparsed and answered 413,
 * and the connection closed.
 */
class GuardedTcpServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    /** Connections open at once at most (phones keep theirs open between requests). */
    static constexpr int max_connections = 256;

    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        // A socket beyond max_connections is deleted before the HTTP server ever sees it.
        if (!socket->setSocketDescriptor(descriptor) || m_open >= max_connections) {
            delete socket;  // closes it: a flood of connections does not exhaust the console's files
            return;
        }
        ++m_open;
        // The count falls when a socket is destroyed, however it was closed.
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        socket->setProperty(received_property, qint64(0));
        // Connected before the HTTP server's own handler, so this one sees the bytes first.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // Bytes are counted as they arrive, before the HTTP server reads them, and summed over
            // every readyRead of one request.
            const qint64 received = socket->property(received_property).toLongLong() + socket->bytesAvailable();
            socket->setProperty(received_property, received);
            if (received <= WebFront::max_request_bytes)
                return;
            socket->readAll();  // nothing of it is parsed
            socket->setProperty(received_property, qint64(0));
            socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n"
                          "Cache-Control: no-store\r\n\r\n");
            socket->disconnectFromHost();
        });
        // Each answer written back starts the count for the next request on the connection from
        // zero.
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket] { socket->setProperty(received_property, qint64(0)); });
        addPendingConnection(socket);
    }

private:
    int m_open = 0;
};

/** The HTTP server: every request goes to WebFront::answer. */
class PhoneServer : public QAbstractHttpServer
{
public:
    PhoneServer(WebFront &front, QObject *parent) : QAbstractHttpServer(parent), m_front(front) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        QByteArray method;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            method = "GET";
            break;
        case QHttpServerRequest::Method::Post:
            method = "POST";
            break;
        case QHttpServerRequest::Method::Head:
            method = "HEAD";
            break;
        default:
            // Any other method reaches answer as "OTHER", which no route treats as a read; it gets
            // 405, 404 or the refusal page.
            method = "OTHER";
            break;
        }
        const WebFront::Answer a = m_front.answer(method, request.url(), request.body(), request.remoteAddress());
        QHttpServerResponder responder = makeResponder(request, socket);
        // HEAD gets the status and headers of GET with an empty body.
        responder.write(method == "HEAD" ? QByteArray() : a.body,
                        {{"Content-Type", a.type},
                         {"Cache-Control", "no-store"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Referrer-Policy", "no-referrer"},
                         {"X-Frame-Options", "DENY"},
                         {"Content-Security-Policy",
                          "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
                          "connect-src 'self'; frame-ancestors 'none'"}},
                        QHttpServerResponder::StatusCode(a.status));
        return true;
    }

    // handleRequest answers every request and returns true, so this handler writes nothing.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    WebFront &m_front;
};

WebOptions web_options_from_settings(bool *on)
{
    WebOptions options;
    *on = read_setting(settings::phone_page_on).trimmed() != QLatin1String("0");
    const int port = read_setting_int(settings::phone_port);
    // A port outside 1 … 65535 falls back to 8080.
    options.port = port > 0 && port < 65536 ? quint16(port) : quint16(8080);
    options.host = read_setting(settings::phone_address).trimmed();
    return options;
}

QString first_lan_address()
{
    for (const QNetworkInterface &face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : face.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                return ip.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

WebFront::WebFront(Room &room, QObject *parent) : QObject(parent), m_room(room), m_bar(new PhoneBar(room, this))
{
    m_clock.start();
    // A token exists from construction on, so the address is complete whenever the server runs.
    renew_token();
    connect(&m_room, &Room::phone_token_renewal_requested, this, &WebFront::renew_token);
    wire::BarTalk &talk = m_room.bar_talk();
    if (!talk.notice().isEmpty())
        m_notice_serial = 1;  // one shown before the page began: shown for what is left of its time at most
    connect(&talk, &wire::BarTalk::notice_changed, this, [this](const QString &text) {
        // Clearing the notice changes nothing here; each new text gets a new serial and restarts
        // its time.
        if (text.isEmpty())
            return;
        ++m_notice_serial;
        m_notice_at_ms = m_clock.elapsed();
    });
}

WebFront::~WebFront()
{
    stop();
}

bool WebFront::start(const WebOptions &options)
{
    stop();
    // The song index is loaded on the first start only and kept across restarts, unless set_songs
    // has replaced it.
    if (!m_songs)
        m_songs = std::make_shared<const listfile::SongSearch>(listfile::SongSearch::load(platform::program_dir()));
    m_tcp = new GuardedTcpServer(this);
    // A failed listen leaves nothing running, and the address published by stop stays empty.
    if (!m_tcp->listen(options.listen, options.port)) {
        delete m_tcp;
        m_tcp = nullptr;
        return false;
    }
    m_server = new PhoneServer(*this, this);
    m_server->bind(m_tcp);
    // An empty host option puts the first LAN address into the published URL.
    m_host = options.host.isEmpty() ? first_lan_address() : options.host;
    m_burst = options.burst;
    m_rate = options.rate_per_second;
    // The rate buckets start afresh with each start.
    m_buckets.clear();
    publish_url();
    return true;
}

void WebFront::stop()
{
    // The HTTP server takes the listening socket as its child when bound to it.
    const QPointer<QTcpServer> tcp = m_tcp;
    delete m_server;
    m_server = nullptr;
    // Deleting through the QPointer does nothing when deleting the HTTP server has already taken
    // the socket with it.
    delete tcp.data();
    m_tcp = nullptr;
    // After stop the URL is empty, which removes the phone_url file.
    publish_url();
}

bool WebFront::running() const
{
    return m_tcp && m_tcp->isListening();
}

quint16 WebFront::port() const
{
    return running() ? m_tcp->serverPort() : 0;
}

QString WebFront::url() const
{
    if (!running())
        return {};
    // The address ends in a slash, with the token as its first path segment.
    return QStringLiteral("http://%1:%2/%3/").arg(m_host).arg(port()).arg(QString::fromLatin1(m_token));
}

void WebFront::renew_token()
{
    // 16 random bytes from the system generator, filled as four 32-bit words, become a
    // 32-character hex token.
    QByteArray bits(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bits.data()),
                                         reinterpret_cast<quint32 *>(bits.data() + bits.size()));
    m_token = bits.toHex();
    // A new token makes every older page address refused from the next request on.
    publish_url();
}

void WebFront::set_songs(std::shared_ptr<const listfile::SongSearch> songs)
{
    m_songs = std::move(songs);
}

QString phone_url_file()
{
    const QString dir = platform::runtime_dir();
    // Without a runtime directory no file is written or removed.
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/phone_url");
}

void WebFront::publish_url()
{
    const QString now = url();
    m_room.set_phone_url(now);
    // The player (its idle picture) and the demo read the address here; only this user may.
    const QString file = phone_url_file();
    if (file.isEmpty())
        return;
    if (now.isEmpty()) {
        QFile::remove(file);
        return;
    }
    // QSaveFile writes a temporary file and replaces the old one only at commit, so readers never
    // see half an address.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(now.toUtf8() + '\n');
        out.commit();
    }
}

bool WebFront::allowed(const QHostAddress &client)
{
    const qint64 now = m_clock.elapsed();
    if (m_buckets.size() > 4096)
        m_buckets.clear();  // a flood of addresses forgets the others, never grows without end
    Bucket &b = m_buckets[client.toString().toLatin1()];
    // A bucket with negative tokens is started full at m_burst.
    if (b.tokens < 0)
        b = Bucket{double(m_burst), now};
    // Tokens refill at m_rate a second, capped at m_burst: at rate 2, a request 1500 ms after the
    // last gets 3 tokens back.
    b.tokens = qMin<double>(m_burst, b.tokens + (now - b.at_ms) * m_rate / 1000.0);
    b.at_ms = now;
    // Each request costs one token; with less than one left, the request is refused with 429.
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}

WebFront::Answer WebFront::answer(const QByteArray &method, const QUrl &url, const QByteArray &body,
                                  const QHostAddress &client)
{
    // The rate limit comes before the token check, so requests with a wrong token use up tokens
    // too.
    if (!allowed(client))
        return plain(429, QStringLiteral("请求太多，请稍后再试"));
    // "/<token>/<rest>": the token is the first part of the path, as sent.
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (!path.startsWith('/'))
        return refused();
    const qsizetype slash = path.indexOf('/', 1);
    // From "/abc/api/state" the slash at 4 gives "abc"; from "/abc", with no second slash, the
    // whole rest is the token.
    const QByteArrayView given = QByteArrayView(path).sliced(1, (slash < 0 ? path.size() : slash) - 1);
    if (!same_token(given, m_token))
        return refused();
    if (slash < 0)
        return {200, html_type,
                "<!doctype html><meta http-equiv=\"refresh\" content=\"0; url=" + m_token + "/\">"};  // the page lives at "/<token>/"
    const QString rest = QString::fromLatin1(path.mid(slash + 1));
    const bool read = method == "GET" || method == "HEAD";
    // Only these three bundled files are served; any other name goes on to the routes below.
    if (rest.isEmpty() || rest == QLatin1String("index.html") || rest == QLatin1String("app.css")
        || rest == QLatin1String("app.js")) {
        if (!read)
            return plain(405, QStringLiteral("只能读取"));
        const QString name = rest.isEmpty() ? QStringLiteral("index.html") : rest;
        const QByteArray type = name.endsWith(QLatin1String(".css")) ? QByteArrayLiteral("text/css; charset=utf-8")
                                : name.endsWith(QLatin1String(".js"))
                                    ? QByteArrayLiteral("text/javascript; charset=utf-8")
                                    : html_type;
        return {200, type, resource(name)};
    }
    if (rest.startsWith(QLatin1String("pic/"))) {
        const QStringList parts = rest.split(QLatin1Char('/'));
        // Only "pic/<table>/<id>", with exactly those three parts and only for reads.
        if (parts.size() != 3 || !read)
            return plain(404, QStringLiteral("没有这张图"));
        return picture(parts.at(1), parts.at(2));
    }
    // QUrlQuery(url) carries the query string for the read routes; the POST routes read the body
    // instead.
    if (rest.startsWith(QLatin1String("api/")))
        return api(method, rest.mid(4), QUrlQuery(url), body);
    return plain(404, QStringLiteral("没有这一页"));
}

WebFront::Answer WebFront::picture(const QString &table, const QString &id)
{
    // The id must be 1 to 9 digits before the catalogue is read.
    if (!all_digits(id, 9))
        return plain(404, QStringLiteral("没有这张图"));
    QList<CatalogueItem> items;
    QString error;
    // The catalogue is read again on each picture request; an unreadable one answers 404, like a
    // missing picture.
    if (!read_catalogue(&items, &error))
        return plain(404, QStringLiteral("没有这张图"));
    for (const CatalogueItem &item : std::as_const(items)) {
        if (item.table != table || item.id != id.toLongLong())
            continue;
        const QString file = catalogue_picture_file(item.photo);
        QFile f(file);
        constexpr qint64 max_picture = 4 * 1024 * 1024;
        // A missing photo, a file that cannot be opened or one over 4 MiB ends the search with
        // 404.
        if (file.isEmpty() || !f.open(QIODevice::ReadOnly) || f.size() > max_picture)
            break;
        return {200, picture_type(file), f.readAll()};
    }
    return plain(404, QStringLiteral("没有这张图"));
}

WebFront::Answer WebFront::api(const QByteArray &method, const QString &name, const QUrlQuery &query,
                               const QByteArray &body)
{
    const bool read = method == "GET" || method == "HEAD";
    if (read) {
        if (name == QLatin1String("search")) {
            const QString q = value(query, "q");
            // Queries over 100 characters are refused; up to 30 matches are returned.
            if (q.size() > 100)
                return bad(QStringLiteral("搜索的字太多了"));
            QJsonArray songs;
            for (const listfile::SongEntry &song : m_songs->search(q, 30))
                songs.append(song_json(song));
            return json({{QStringLiteral("songs"), songs}});
        }
        if (name == QLatin1String("list")) {
            const QString by = value(query, "by");
            const QString n = value(query, "n");
            const QString offset_text = value(query, "offset");
            // A missing offset means 0; both numbers are checked as digits, so toLongLong sees at
            // most 7 digits.
            const qsizetype offset = offset_text.isEmpty() ? 0 : offset_text.toLongLong();
            if (!all_digits(n, 5) || (!offset_text.isEmpty() && !all_digits(offset_text, 7)))
                return bad(QStringLiteral("列表不对"));
            const int number = n.toInt();
            // n picks the list: a language number below song_language_count, a title length of 1 …
            // max_title_length, or a singer number up to 32767 so that it fits std::int16_t.
            if (by == QLatin1String("lang") && number < listfile::song_language_count)
                return json(page_json(m_songs->by_language(listfile::SongLanguage(number), offset, page_size)));
            if (by == QLatin1String("len") && number >= 1 && number <= listfile::SongSearch::max_title_length)
                return json(page_json(m_songs->by_title_length(number, offset, page_size)));
            if (by == QLatin1String("singer") && number <= 32767)
                return json(page_json(m_songs->by_singer(std::int16_t(number), offset, page_size)));
            return bad(QStringLiteral("列表不对"));
        }
        if (name == QLatin1String("singers")) {
            const QString q = value(query, "q").trimmed();
            if (q.size() > 20)
                return bad(QStringLiteral("搜索的字太多了"));
            // Singer names are GBK bytes, so the query is converted once; a name matches when it
            // contains those bytes or when its initials start with their lower-case form.
            const QByteArray wanted = gbk::from_unicode(q);
            QJsonArray singers;
            for (const listfile::SingerListing &s : m_songs->singers()) {
                if (!q.isEmpty() && !s.name.contains(wanted)
                    && !QByteArray::fromStdString(listfile::song_initials(s.name)).startsWith(wanted.toLower()))
                    continue;
                singers.append(QJsonObject{{QStringLiteral("n"), s.number},
                                           {QStringLiteral("name"), gbk::to_unicode(s.name)},
                                           {QStringLiteral("songs"), double(s.songs)}});
                // At most 200 singers are listed.
                if (singers.size() >= 200)
                    break;
            }
            return json({{QStringLiteral("singers"), singers}});
        }
        if (name == QLatin1String("state")) {
            QByteArray bytes;
            listfile::QueueOutcome outcome;
            const QList<listfile::ListRecordFields> records = read_queue(&bytes, &outcome);
            QJsonArray queue;
            for (const listfile::ListRecordFields &r : records) {
                // Records with fewer than three fields are left out; field 2 is the title, and
                // field 0 in hex is the key that top and remove take back.
                if (r.size() < 3)
                    continue;
                queue.append(QJsonObject{{QStringLiteral("title"), gbk::to_unicode(r.at(2).text)},
                                         {QStringLiteral("key"), QString::fromLatin1(r.at(0).text.toHex())}});
            }
            // The bar's notice, as long as the TV's banner shows it: the page counts down notice_ms.
            const QString notice = m_room.bar_talk().notice();
            // The notice's remaining time is kept between 1 ms and its full length: 10000 ms in
            // all, 3000 ms after it changed, sends 7000; past its end, 1 is sent.
            const qint64 notice_left =
                notice.isEmpty() ? 0
                                 : qBound(qint64(1), wire::BarTalk::notice_ms(notice) - (m_clock.elapsed() - m_notice_at_ms),
                                          qint64(wire::BarTalk::notice_ms(notice)));
            QJsonObject state{{QStringLiteral("queue"), queue},
                              {QStringLiteral("bar"), m_bar->answer()},
                              {QStringLiteral("bar_serial"), m_bar->serial()},
                              {QStringLiteral("notice"), notice},
                              {QStringLiteral("notice_serial"), m_notice_serial},
                              {QStringLiteral("notice_ms"), double(notice_left)}};
            // A queue that cannot be read still answers with the rest of the state and adds the
            // reason.
            if (!outcome.ok())
                state.insert(QStringLiteral("queue_error"),
                             request_outcome_text(outcome.result == listfile::QueueResult::LockTimedOut
                                                      ? RequestOutcome::LockTimedOut
                                                      : RequestOutcome::QueueUnreadable));
            return json(state);
        }
        if (name == QLatin1String("bill"))
            return json(bill_json());
        if (name == QLatin1String("drinks")) {
            QList<CatalogueItem> items;
            QString error;
            if (!read_catalogue(&items, &error))
                return json({{QStringLiteral("error"), QStringLiteral("酒水单读不出来，请通知服务员")}});
            QJsonArray list;
            for (const CatalogueItem &item : std::as_const(items)) {
                list.append(QJsonObject{{QStringLiteral("table"), item.table},
                                        {QStringLiteral("id"), double(item.id)},
                                        {QStringLiteral("name"), item.name},
                                        {QStringLiteral("price"), item.price},
                                        {QStringLiteral("pic"), !catalogue_picture_file(item.photo).isEmpty()}});
            }
            return json({{QStringLiteral("items"), list}});
        }
        return plain(404, QStringLiteral("没有这一项"));
    }
    if (method != "POST")
        return plain(405, QStringLiteral("不能这样请求"));
    QUrlQuery form;
    // POST bodies must be form data in valid UTF-8.
    if (!parse_form(body, &form))
        return bad(QStringLiteral("请求不是 UTF-8"));
    if (name == QLatin1String("queue")) {
        const QString code = value(form, "code");
        if (!all_digits(code, 8))
            return bad(QStringLiteral("歌号不对"));
        // The code is searched as text but matched by number, so leading zeros do not matter:
        // "0012" matches a song numbered 12.
        const QList<listfile::SongEntry> found = m_songs->search(code, listfile::SongSearch::max_results);
        for (const listfile::SongEntry &song : found) {
            if (song.code.toLongLong() != code.toLongLong())
                continue;
            const RequestOutcome queued = m_room.request_song(song.record());
            if (!queued)
                return json({{QStringLiteral("ok"), false},
                             {QStringLiteral("message"), request_outcome_text(queued.result)}});
            return json({{QStringLiteral("ok"), true},
                         {QStringLiteral("message"), gbk::to_unicode(song.title) + QStringLiteral(" 加入排队完毕")}});
        }
        return bad(QStringLiteral("没有这首歌"));
    }
    if (name == QLatin1String("top") || name == QLatin1String("remove")) {
        const QString key = value(form, "key");
        // The key must be 1 to 512 bytes written as lower-case hex pairs, as the state route sends
        // them.
        static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-f]{2}){1,512}$"));
        if (!hex.match(key).hasMatch())
            return bad(QStringLiteral("排队歌曲不对"));
        const QByteArray file = QByteArray::fromHex(key.toLatin1());
        const listfile::QueueOutcome done =
            name == QLatin1String("top") ? m_room.move_queued_to_top(file) : m_room.remove_queued(file);
        // A song no longer queued gets its own message, apart from a lock timeout or write
        // failure.
        if (done.result == listfile::QueueResult::NoMatch)
            return json({{QStringLiteral("ok"), false}, {QStringLiteral("message"), QStringLiteral("这首歌已不在排队中")}});
        if (!done.ok())
            return json({{QStringLiteral("ok"), false},
                         {QStringLiteral("message"), request_outcome_text(done.result == listfile::QueueResult::LockTimedOut
                                                                              ? RequestOutcome::LockTimedOut
                                                                              : RequestOutcome::WriteFailed)}});
        return json({{QStringLiteral("ok"), true}});
    }
    if (name == QLatin1String("player")) {
        const QString cmd = value(form, "cmd");
        const KeyMap &k = m_room.keys();
        QString word;
        // Each command passes one remote key to the player; an empty word means it did not go, and
        // the reply carries ok false.
        if (cmd == QLatin1String("next"))
            word = m_room.pass_player_key(k.TinZ, Room::play_keys);
        else if (cmd == QLatin1String("voice"))
            word = m_room.pass_player_key(k.BanC, Room::switch_key);
        else if (cmd == QLatin1String("up"))
            word = m_room.pass_player_key(k.DaS, Room::volume_keys);
        else if (cmd == QLatin1String("down"))
            word = m_room.pass_player_key(k.XiaoS, Room::volume_keys);
        else if (cmd == QLatin1String("replay"))
            word = m_room.pass_player_key(k.ConB, Room::play_keys);
        else if (cmd == QLatin1String("pause") || cmd == QLatin1String("play")) {
            // No remote key pauses: the words the player takes for it.
            word = cmd == QLatin1String("pause") ? QStringLiteral("PAUSE") : QStringLiteral("PLAY");
            // pause and play go straight to the player, so their reply always carries ok true.
            m_room.player().send(word);
        } else
            return bad(QStringLiteral("没有这个按键"));
        return json({{QStringLiteral("ok"), !word.isEmpty()}});
    }
    if (name == QLatin1String("bill")) {
        // The same request as the TV's "消费清单": the answer, or why none came, follows within BarTalk::bill_wait_ms.
        m_room.bar_talk().request_bill();
        // The reply holds the bill state as it stands just after the request.
        return json(bill_json());
    }
    if (name == QLatin1String("waiter")) {
        // The waiter call carries the room number; the returned serial lets the page recognise the
        // answer to this send.
        m_bar->send(wire::waiter_call(m_room.values().room_no_text));
        return json({{QStringLiteral("ok"), true}, {QStringLiteral("serial"), m_bar->serial()}});
    }
    if (name == QLatin1String("order")) {
        const QString table = value(form, "table");
        const QString id = value(form, "id");
        const QString qty = value(form, "qty");
        wire::Category category;
        // The table must name a catalogue category, the id must be 1 to 9 digits and the quantity
        // 1 to 99.
        if (!wire::category_of_table(table, &category) || !all_digits(id, 9) || !all_digits(qty, 2) || qty.toInt() < 1)
            return bad(QStringLiteral("点的酒水不对"));
        QList<CatalogueItem> items;
        QString error;
        if (!read_catalogue(&items, &error))
            return bad(QStringLiteral("酒水单读不出来，请通知服务员"));
        // The item must exist in the catalogue as it reads now, so an order for a removed item is
        // refused.
        const bool known = std::any_of(items.cbegin(), items.cend(), [&](const CatalogueItem &item) {
            return item.table == table && item.id == id.toLongLong();
        });
        if (!known)
            return bad(QStringLiteral("没有这种酒水"));
        m_bar->send(wire::order_message(category, m_room.values().room_no_text, id.toLongLong(), qty.toLongLong()));
        return json({{QStringLiteral("ok"), true}, {QStringLiteral("serial"), m_bar->serial()}});
    }
    return plain(404, QStringLiteral("没有这一项"));
}

QJsonObject WebFront::bill_json() const
{
    const wire::BarTalk &talk = m_room.bar_talk();
    QString state;
    switch (talk.bill_state()) {
    case wire::BarTalk::BillState::None: state = QStringLiteral("none"); break;
    case wire::BarTalk::BillState::Waiting: state = QStringLiteral("waiting"); break;
    case wire::BarTalk::BillState::Shown: state = QStringLiteral("shown"); break;
    case wire::BarTalk::BillState::Closed: state = QStringLiteral("closed"); break;
    case wire::BarTalk::BillState::NoAnswer: state = QStringLiteral("no_answer"); break;
    case wire::BarTalk::BillState::Unreadable: state = QStringLiteral("unreadable"); break;
    }
    QJsonObject out{{QStringLiteral("state"), state}, {QStringLiteral("lines"), QJsonArray::fromStringList(talk.bill_lines())}};
    // Room, items, omitted count and total are added only once the bill is shown; other states
    // carry the state and lines only.
    if (talk.bill_state() == wire::BarTalk::BillState::Shown) {
        const wire::RoomBill &bill = talk.bill();
        QJsonArray items;
        for (const billing::BillItem &item : bill.bill.items)
            items.append(QJsonObject{{QStringLiteral("name"), item.name},
                                     {QStringLiteral("qty"), double(item.quantity)},
                                     {QStringLiteral("amount"), item.amount.to_short_text()}});
        out.insert(QStringLiteral("room"), bill.room);
        out.insert(QStringLiteral("items"), items);
        out.insert(QStringLiteral("omitted"), bill.omitted);
        out.insert(QStringLiteral("total"), bill.bill.total.to_short_text());
    }
    return out;
}

}  // namespace ktv::desk
