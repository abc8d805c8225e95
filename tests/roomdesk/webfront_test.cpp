// The phone page's API against the real web front on a loopback port, the
// real room (queue file, command channel, bar link) and a real station.

#include "phone_fixture.h"

#include "queue/now_array.h"
#include "room/request_queue.h"
#include "room/consolesettings.h"
#include "wire/bartalk.h"
#include "wire/roombill.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

using namespace phone_test;
using ktv::desk::WebFront;
using ktv::desk::WebOptions;
using ktv::wire::BarTalk;
using ktv::wire::RoomServer;

// Each test runs against a fresh console from fresh_console, a song library and catalogue, a
// Station served by a RoomServer on a free loopback port, and a WebFront on another free loopback
// port whose bar link points at that server. Requests are judged by status, JSON body, the queue
// file, and what reaches the Watch or the Station.
class WebFrontTest : public QObject
{
    Q_OBJECT

    Watch *watch = nullptr;
    // Replaced by a default Station in init; tests read its calls and bills_asked.
    Station station;
    // A unique_ptr so cleanup, and the test of an unreachable station, can destroy the server and
    // close its port.
    std::unique_ptr<RoomServer> server;
    // Owned through watch; cleanup only clears this pointer.
    WebFront *web = nullptr;

    QUrl api(const QString &rest) const { return QUrl(web->url() + rest); }
    // Titles in queue-file order: field 2 of each record, converted from GBK.
    QStringList queued_titles() const
    {
        QStringList titles;
        for (const auto &r : read_queue())
            titles.append(ktv::gbk::to_unicode(r.value(2).text));
        return titles;
    }
    QJsonObject state() const { return request("GET", api(QStringLiteral("api/state"))).json(); }
    /** The console of room \a room_text talking with the test's bar, as from start-up. */
    void start_talk(const QString &room_text)
    {
        room().values().room_no_text = room_text;
        room().start_bar_talk(server->port());
        // Waits until the server has a slot for the room's number, "05" read as 5, that
        // understands notes; only then can send_note or a bill request reach this room.
        QTRY_VERIFY(server->announcing_slot(room_text.toInt(), ktv::wire::understands_notes) != 0);
    }
    QJsonArray state_queue() const { return request("GET", api(QStringLiteral("api/state"))).json().value(QStringLiteral("queue")).toArray(); }
    // Key of the first queued song with that title, read from api/state; an empty string when none
    // matches.
    QString key_of(const QString &title) const
    {
        for (const QJsonValue &v : state_queue()) {
            if (v[QStringLiteral("title")].toString() == title)
                return v[QStringLiteral("key")].toString();
        }
        return {};
    }
    /** The raw bytes a socket gets back for \a bytes sent as they are (the connection closed or 10 s). */
    QByteArray raw(const QByteArray &bytes) const
    {
        // A plain socket carries bytes an HTTP client would not produce. "not connected" is
        // returned if no connection is made within 10 s, and the last readAll collects bytes still
        // buffered when the loop ends.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, web->port());
        if (!socket.waitForConnected(10000))
            return "not connected";
        socket.write(bytes);
        QByteArray got;
        QEventLoop loop;
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { got += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return got + socket.readAll();
    }

private Q_SLOTS:
    void initTestCase() { ktv::ui::install_font_substitutions(); }

    // The server listens first because the web front's bar port is taken from it; both ask for
    // port 0, so the system picks a free port, and web->port() must then be non-zero.
    void init()
    {
        watch = fresh_console();
        room().values().room_no_text = QStringLiteral("05");
        make_library();
        make_catalogue();
        settings("BOXSVR", "REDOZAZIP", QStringLiteral("127.0.0.1"));
        station = Station{};
        server = std::make_unique<RoomServer>(&station, 4);
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
        web = new WebFront(room(), watch);
        web->bar().set_port(server->port());
        QVERIFY(web->start(WebOptions{QHostAddress::LocalHost, 0, QStringLiteral("127.0.0.1")}));
        QVERIFY(web->port() != 0);
    }

    void cleanup()
    {
        // The bar talk, its notice and the bar link that start_talk or the mute row may have
        // started are stopped before the web front and the server go.
        room().bar_talk().stop();
        room().bar_talk().clear_notice();
        room().bar_link().close();
        delete watch;  // the web front with it
        watch = nullptr;
        web = nullptr;
        server.reset();
    }

    void the_url_names_the_address_port_and_token_and_the_room_shows_it()
    {
        QCOMPARE(web->token().size(), 32);  // 128 bits in hex
        QCOMPARE(web->url(), QStringLiteral("http://127.0.0.1:%1/%2/").arg(web->port()).arg(QString::fromLatin1(web->token())));
        QCOMPARE(room().phone_url(), web->url());
        const QByteArray old = web->token();
        room().renew_phone_token();  // the staff key, the queue cleared at shutdown
        QVERIFY(web->token() != old);
        QCOMPARE(room().phone_url(), web->url());
    }

    void the_staff_key_on_the_main_screen_makes_a_new_token()
    {
        auto *main = shown_menu();
        const QByteArray old = web->token();
        QTest::keyClick(main, Qt::Key_F12);  // without Ctrl: nothing
        QCOMPARE(web->token(), old);
        QTest::keyClick(main, Qt::Key_F12, Qt::ControlModifier);
        QVERIFY(web->token() != old);
        // The old token's page now answers 403 and the current URL 200.
        QCOMPARE(request("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/%2/").arg(web->port()).arg(QString::fromLatin1(old)))).status, 403);
        QCOMPARE(request("GET", QUrl(web->url())).status, 200);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("first");  // the first titles, in order
        QTest::newRow("pinyin initials") << QStringLiteral("qhc") << QStringList{QStringLiteral("青花瓷")};
        QTest::newRow("initials in capitals") << QStringLiteral("QHC") << QStringList{QStringLiteral("青花瓷")};
        // Titles that start with the words rank before titles that only contain them: 青花瓷 before
        // 我的青花.
        QTest::newRow("title words, start before inside") << QStringLiteral("青花")
                                                          << QStringList{QStringLiteral("青花瓷"), QStringLiteral("我的青花")};
        QTest::newRow("singer") << QStringLiteral("王菲") << QStringList{QStringLiteral("红豆")};
        QTest::newRow("singer initials") << QStringLiteral("zjl")
                                         << QStringList{QStringLiteral("青花瓷"), QStringLiteral("稻香"), QStringLiteral("七里香")};
        QTest::newRow("code") << QStringLiteral("10002") << QStringList{QStringLiteral("稻香")};
        QTest::newRow("Latin words, any case") << QStringLiteral("love s") << QStringList{QStringLiteral("Love Story")};
        QTest::newRow("no match") << QStringLiteral("没有这首") << QStringList{};
        // A character with no GBK encoding makes the whole query match nothing, not just the rest
        // of it.
        QTest::newRow("no GBK form") << QStringLiteral("青花\U0001F600") << QStringList{};
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringList{};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, first);
        QUrl url = api(QStringLiteral("api/search"));
        QUrlQuery q;
        // Percent-encoded first, so Chinese, emoji and blank queries reach the server as escapes.
        q.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(query)));
        url.setQuery(q);
        const Reply reply = request("GET", url);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.cache_control, QByteArray("no-store"));
        QStringList titles;
        for (const QJsonValue &song : reply.json().value(QStringLiteral("songs")).toArray())
            titles.append(song[QStringLiteral("title")].toString());
        // Only the leading first.size() titles are compared, so more matches may follow; an empty
        // expectation requires no result at all.
        QCOMPARE(titles.mid(0, first.size()), first);
        if (first.isEmpty())
            QVERIFY(titles.isEmpty());
    }

    void a_result_carries_code_singer_and_language()
    {
        // The initials hd find 红豆, whose code, singer and language the result must carry.
        const Reply reply = request("GET", api(QStringLiteral("api/search?q=hd")));
        const QJsonObject song = reply.json().value(QStringLiteral("songs")).toArray().at(0).toObject();
        QCOMPARE(song.value(QStringLiteral("code")).toString(), QStringLiteral("10004"));
        QCOMPARE(song.value(QStringLiteral("singer")).toString(), QStringLiteral("王菲"));
        QCOMPARE(song.value(QStringLiteral("lang")).toString(), QStringLiteral("粤语"));
    }

    void browse_lists_are_the_tvs_lists()
    {
        const auto titles = [&](const QString &query) {
            QStringList out;
            for (const QJsonValue &s : request("GET", api(QStringLiteral("api/list?") + query)).json().value(QStringLiteral("songs")).toArray())
                out.append(s[QStringLiteral("title")].toString());
            return out;
        };
        // Language list 1 holds two songs in this order and list 5 one; length list 2 contains 稻香.
        QCOMPARE(titles(QStringLiteral("by=lang&n=1")), (QStringList{QStringLiteral("海阔天空"), QStringLiteral("红豆")}));
        QCOMPARE(titles(QStringLiteral("by=lang&n=5")), QStringList{QStringLiteral("英雄")});
        QVERIFY(titles(QStringLiteral("by=len&n=2")).contains(QStringLiteral("稻香")));
        // Singers are found by initials too; the singer's n from this reply selects that singer's
        // song list.
        const QJsonArray singers = request("GET", api(QStringLiteral("api/singers?q=wf"))).json().value(QStringLiteral("singers")).toArray();
        QCOMPARE(singers.size(), 1);
        QCOMPARE(singers.at(0)[QStringLiteral("name")].toString(), QStringLiteral("王菲"));
        const QString n = QString::number(singers.at(0)[QStringLiteral("n")].toInt());
        QCOMPARE(titles(QStringLiteral("by=singer&n=") + n), QStringList{QStringLiteral("红豆")});
        // Each answers 400: language 6 (5 is valid), length 0 and 17 (2 is valid), an unknown by,
        // a negative n and an offset that is not a number.
        for (const char *bad : {"by=lang&n=6", "by=len&n=0", "by=len&n=17", "by=x&n=1", "by=lang&n=-1", "by=lang&n=1&offset=x"})
            QCOMPARE(request("GET", api(QStringLiteral("api/list?") + QLatin1String(bad))).status, 400);
    }

    void queue_append_top_and_remove_change_the_queue_file_and_the_tv()
    {
        // Three songs queued by code, each answered 200 with ok true.
        for (const char *code : {"10001", "10002", "10003"}) {
            const Reply r = request("POST", api(QStringLiteral("api/queue")), QByteArray("code=") + code);
            QCOMPARE(r.status, 200);
            QVERIFY(r.json().value(QStringLiteral("ok")).toBool());
        }
        QCOMPARE(queued_titles(), (QStringList{QStringLiteral("青花瓷"), QStringLiteral("稻香"), QStringLiteral("七里香")}));
        // The same record as the TV's request by code, and "newin" for each.
        const auto tv_request = look_up_request(program_file(QStringLiteral("\\out\\num_of_song.txt")), 10001);
        QVERIFY(tv_request);
        // The first queue record must be byte for byte what the TV builds for code 10001 from
        // num_of_song.txt, and each queued song sends one newin.
        QVERIFY(queue_bytes().startsWith(ktv::listfile::request_record(*tv_request)));
        QCOMPARE(watch->commands.count(QStringLiteral("newin")), 3);

        // The TV's queue screen, open meanwhile, follows the phone's changes.
        auto *tv = ktv::desk::now_array::open_screen(room());
        QTRY_VERIFY(tv->shown());
        QCOMPARE(texts(tv->sname).mid(0, 3), (QStringList{QStringLiteral("青花瓷"), QStringLiteral("稻香"), QStringLiteral("七里香")}));

        // top moves the keyed song to the front; the queue file and the open TV screen both then
        // read 七里香, 青花瓷, 稻香.
        QVERIFY(request("POST", api(QStringLiteral("api/top")), "key=" + key_of(QStringLiteral("七里香")).toLatin1()).json().value(QStringLiteral("ok")).toBool());
        QCOMPARE(queued_titles(), (QStringList{QStringLiteral("七里香"), QStringLiteral("青花瓷"), QStringLiteral("稻香")}));
        QCOMPARE(texts(tv->sname).mid(0, 3), (QStringList{QStringLiteral("七里香"), QStringLiteral("青花瓷"), QStringLiteral("稻香")}));

        const QString key = key_of(QStringLiteral("青花瓷"));
        QVERIFY(request("POST", api(QStringLiteral("api/remove")), "key=" + key.toLatin1()).json().value(QStringLiteral("ok")).toBool());
        QCOMPARE(queued_titles(), (QStringList{QStringLiteral("七里香"), QStringLiteral("稻香")}));
        // After the removal the screen's third row is empty.
        QCOMPARE(texts(tv->sname).mid(0, 3), (QStringList{QStringLiteral("七里香"), QStringLiteral("稻香"), QString()}));
        // A second removal of the same song (another phone) finds nothing and changes nothing.
        const Reply again = request("POST", api(QStringLiteral("api/remove")), "key=" + key.toLatin1());
        QVERIFY(!again.json().value(QStringLiteral("ok")).toBool());
        QCOMPARE(queued_titles(), (QStringList{QStringLiteral("七里香"), QStringLiteral("稻香")}));
        // Closing the TV screen leaves the queue file as the phone left it.
        tv->close();
        QCOMPARE(queued_titles(), (QStringList{QStringLiteral("七里香"), QStringLiteral("稻香")}));
    }

    void two_phones_queueing_at_once_lose_and_double_nothing()
    {
        // Two phones (two connections each) fire their requests without waiting for answers.
        QNetworkAccessManager phone_a, phone_b;
        // 5 rounds × 2 phones × 4 codes = 40 posts, all sent before any answer is read.
        QList<QNetworkReply *> replies;
        const QStringList codes{QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("10003"), QStringLiteral("10004")};
        for (int round = 0; round < 5; ++round) {
            for (QNetworkAccessManager *phone : {&phone_a, &phone_b}) {
                for (const QString &code : codes) {
                    QNetworkRequest r(api(QStringLiteral("api/queue")));
                    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
                    replies.append(phone->post(r, "code=" + code.toLatin1()));
                }
            }
        }
        // Waits up to 60 s for every reply; each one must then be 200.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.cbegin(), replies.cend(), [](QNetworkReply *r) { return r->isFinished(); }), 60000);
        for (QNetworkReply *r : std::as_const(replies))
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QStringList titles = queued_titles();
        // Nothing lost or doubled: 40 records, each of the 4 titles exactly 10 times, and 40 newin
        // commands.
        QCOMPARE(titles.size(), 40);
        for (const QString &title : {QStringLiteral("青花瓷"), QStringLiteral("稻香"), QStringLiteral("七里香"), QStringLiteral("红豆")})
            QCOMPARE(titles.count(title), 10);
        QCOMPARE(watch->commands.count(QStringLiteral("newin")), 40);
        // The replies are not parented to anything the test deletes, so they are deleted here.
        qDeleteAll(replies);
    }

    void queue_requests_with_bad_input_are_refused_and_change_nothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("form");
        // Each row is malformed in one way: an unknown code, a letter, nine digits, no field,
        // bytes that are not UTF-8, a key that is not hex and a 2000-character key.
        QTest::newRow("unknown code") << "api/queue" << QByteArray("code=99999");
        QTest::newRow("code with a letter") << "api/queue" << QByteArray("code=1000a");
        QTest::newRow("code too long") << "api/queue" << QByteArray("code=123456789");
        QTest::newRow("no code") << "api/queue" << QByteArray();
        QTest::newRow("not UTF-8") << "api/queue" << QByteArray("code=%FF%FE");
        QTest::newRow("key not hex") << "api/remove" << QByteArray("key=zz");
        QTest::newRow("key too long") << "api/top" << QByteArray("key=") + QByteArray(2000, 'a');
    }

    void queue_requests_with_bad_input_are_refused_and_change_nothing()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, form);
        // One valid song is queued first, so the unchanged check compares a non-empty queue file.
        QVERIFY(request("POST", api(QStringLiteral("api/queue")), "code=10001").json().value(QStringLiteral("ok")).toBool());
        const QByteArray before = queue_bytes();
        QCOMPARE(request("POST", api(path), form).status, 400);
        QCOMPARE(queue_bytes(), before);
    }

    // Each phone button with the word the Watch must record for it.
    void player_buttons_send_the_remotes_words_data()
    {
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<QString>("word");
        QTest::newRow("next") << "next" << "stp";
        QTest::newRow("voice") << "voice" << "chc";
        QTest::newRow("volume up") << "up" << "ds";
        QTest::newRow("volume down") << "down" << "xs";
        QTest::newRow("replay") << "replay" << "REP";
        QTest::newRow("pause") << "pause" << "PAUSE";
        QTest::newRow("play") << "play" << "PLAY";
    }

    void player_buttons_send_the_remotes_words()
    {
        QFETCH(QString, cmd);
        QFETCH(QString, word);
        QCOMPARE(request("POST", api(QStringLiteral("api/player")), "cmd=" + cmd.toLatin1()).status, 200);
        // QList::value returns an empty string while the list is empty, so polling never indexes
        // out of range; the last recorded command must be the button's word.
        QTRY_COMPARE(watch->commands.value(watch->commands.size() - 1), word);
    }

    void an_unknown_player_button_sends_nothing()
    {
        // An unknown cmd gets 400 and a GET on this path 404; neither sends any command.
        QCOMPARE(request("POST", api(QStringLiteral("api/player")), "cmd=uld").status, 400);
        QCOMPARE(request("GET", api(QStringLiteral("api/player?cmd=next"))).status, 404);
        QVERIFY(watch->commands.isEmpty());
    }

    void orders_and_the_waiter_call_reach_the_station_with_its_answer()
    {
        // The drinks list has 8 items; the first, 青岛啤酒, has a picture and the second does not.
        const QJsonArray items = request("GET", api(QStringLiteral("api/drinks"))).json().value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 8);
        QCOMPARE(items.at(0)[QStringLiteral("name")].toString(), QStringLiteral("青岛啤酒"));
        QVERIFY(items.at(0)[QStringLiteral("pic")].toBool());
        QVERIFY(!items.at(1)[QStringLiteral("pic")].toBool());
        const Reply picture = request("GET", api(QStringLiteral("pic/wine/1")));
        QCOMPARE(picture.status, 200);
        // The picture comes back as a 64x64 image; the second item's missing picture and an
        // encoded ../ path both answer 404.
        QVERIFY(QImage::fromData(picture.body).size() == QSize(64, 64));
        QCOMPARE(request("GET", api(QStringLiteral("pic/wine/2"))).status, 404);  // no picture
        QCOMPARE(request("GET", api(QStringLiteral("pic/wine/..%2F..%2Fsys%2Froomdesk.ini"))).status, 404);

        // The order reaches the station as a call ending in [05]BB(1)2, matching room 05, item 1
        // and quantity 2; the station's answer then shows as the state's bar text.
        QCOMPARE(request("POST", api(QStringLiteral("api/order")), "table=wine&id=1&qty=2").status, 200);
        QTRY_COMPARE(station.calls.size(), 1);
        QVERIFY2(station.calls.at(0).endsWith(QStringLiteral("[05]BB(1)2")), qPrintable(station.calls.at(0)));
        QTRY_COMPARE(request("GET", api(QStringLiteral("api/state"))).json().value(QStringLiteral("bar")).toString(),
                     QStringLiteral("信息发送成功！"));
        // The waiter call takes the same way and ends in [05]AA()0.
        QCOMPARE(request("POST", api(QStringLiteral("api/waiter")), QByteArray()).status, 200);
        QTRY_COMPARE(station.calls.size(), 2);
        QVERIFY(station.calls.at(1).endsWith(QStringLiteral("[05]AA()0")));
    }

    void the_bars_notice_is_in_the_state_while_the_tv_shows_it()
    {
        // Notes need the bar talk start_talk sets up; before any note the state has an empty
        // notice, 0 ms left and a starting serial.
        start_talk(QStringLiteral("05"));
        QJsonObject s = state();
        QCOMPARE(s.value(QStringLiteral("notice")).toString(), QString());
        QCOMPARE(s.value(QStringLiteral("notice_ms")).toInt(), 0);
        const int before = s.value(QStringLiteral("notice_serial")).toInt();

        // Markup is the bar's text as it is: the page puts it in as text.
        const QString text = QStringLiteral(u"<b>本店</b>将于30分钟后打烊 & \"再见\"");
        // The note for room 5 appears in the state exactly as sent, markup and quotes included,
        // and equals the TV banner's notice; its serial rises and the time left is above 0 and at
        // most BarTalk::notice_ms(text).
        QVERIFY(server->send_note(5, text));
        QTRY_COMPARE(state().value(QStringLiteral("notice")).toString(), text);
        s = state();
        QCOMPARE(s.value(QStringLiteral("notice")).toString(), room().bar_talk().notice());  // what the TV's banner shows
        const int first = s.value(QStringLiteral("notice_serial")).toInt();
        QVERIFY(first > before);
        const int left = s.value(QStringLiteral("notice_ms")).toInt();
        QVERIFY2(left > 0 && left <= BarTalk::notice_ms(text), qPrintable(QString::number(left)));

        // Without the token the notice is not told.
        const Reply refused = request("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/%2/api/state").arg(web->port()).arg(QString(32, u'0'))));
        QCOMPARE(refused.status, 403);
        QVERIFY(!refused.body.contains(QStringLiteral(u"打烊").toUtf8()));

        // The same text again is a new notice with its own time; another replaces it.
        QVERIFY(server->send_note(5, text));
        // Sending the same text again still raises the serial; a different text then replaces the
        // notice.
        QTRY_VERIFY(state().value(QStringLiteral("notice_serial")).toInt() > first);
        QVERIFY(server->send_note(5, QStringLiteral(u"欢迎光临")));
        QTRY_COMPARE(state().value(QStringLiteral("notice")).toString(), QStringLiteral(u"欢迎光临"));

        // It ends when the TV's banner ends.
        room().bar_talk().clear_notice();
        // Once the banner is cleared the notice is empty and the time left 0.
        s = state();
        QCOMPARE(s.value(QStringLiteral("notice")).toString(), QString());
        QCOMPARE(s.value(QStringLiteral("notice_ms")).toInt(), 0);
    }

    void the_bill_is_the_bars_bill_or_the_tvs_text_for_why_not_data()
    {
        QTest::addColumn<QString>("room_text");
        QTest::addColumn<QString>("bar");  // "station", "mute" (takes the connection, never answers), "none"
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");  // empty: the station's bill
        // Room 05 is open at the station and 07 closed; the mute server accepts the connection and
        // never answers; none starts no bar talk at all.
        QTest::newRow("an open room: the station's bill") << "05" << "station" << "shown" << QString();
        QTest::newRow("a closed room") << "07" << "station" << "closed" << QStringLiteral(u"包房尚未开房，没有消费记录");
        QTest::newRow("a bar that does not answer") << "05" << "mute" << "no_answer" << QStringLiteral(u"吧台没有回答，请稍后再试");
        QTest::newRow("no link to the bar") << "05" << "none" << "no_answer" << QStringLiteral(u"吧台没有回答，请稍后再试");
    }

    void the_bill_is_the_bars_bill_or_the_tvs_text_for_why_not()
    {
        QFETCH(QString, room_text);
        QFETCH(QString, bar);
        QFETCH(QString, state);
        QFETCH(QString, text);
        // Writes the station's bar journal to prog()/bar_detail.mdb before any bill is asked.
        write_bar_journal(station, prog() + QStringLiteral("/bar_detail.mdb"));
        // Declared outside the branch so the mute server keeps listening until the function
        // returns.
        QTcpServer mute;
        if (bar == QLatin1String("station")) {
            start_talk(room_text);
        } else if (bar == QLatin1String("mute")) {
            QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
            room().values().room_no_text = room_text;
            room().start_bar_talk(mute.serverPort());
            // The link is up but nothing answers, so the bill must end in no_answer.
            QTRY_VERIFY(room().bar_link().connected());
        }

        // Without the token nothing is asked (the station counts the requests it answers).
        const QString stranger = QStringLiteral("http://127.0.0.1:%1/%2/api/bill").arg(web->port()).arg(QString(32, u'0'));
        QCOMPARE(request("POST", QUrl(stranger), QByteArray()).status, 403);
        QCOMPARE(request("GET", QUrl(stranger)).status, 403);

        // Asking answers 200 at once with a non-empty state; the bill is then polled by GET until
        // its state is no longer waiting, for up to 10 s.
        const Reply asked = request("POST", api(QStringLiteral("api/bill")), QByteArray());
        QCOMPARE(asked.status, 200);
        QVERIFY(!asked.json().value(QStringLiteral("state")).toString().isEmpty());
        QJsonObject bill;
        QTRY_VERIFY_WITH_TIMEOUT((bill = request("GET", api(QStringLiteral("api/bill"))).json())
                                         .value(QStringLiteral("state")).toString() != QLatin1String("waiting"),
                                 10000);
        QCOMPARE(bill.value(QStringLiteral("state")).toString(), state);
        QStringList lines;
        for (const QJsonValue &line : bill.value(QStringLiteral("lines")).toArray())
            lines.append(line.toString());
        QCOMPARE(lines, room().bar_talk().bill_lines());  // what the TV's "消费清单" shows
        if (bar == QLatin1String("station"))
            QCOMPARE(station.bills_asked, 1);  // one "BILLQ", the TV's own request; none for the stranger
        if (!text.isEmpty()) {
            // For a closed room or a silent bar the one line is the TV's text and the reply has no
            // items.
            QCOMPARE(lines, QStringList{text});
            QVERIFY(!bill.contains(QStringLiteral("items")));
            return;
        }
        // room_bill gives the expected bill for room 5; bills_asked is set back to its value from
        // before that call.
        const int asked_before = station.bills_asked;
        const ktv::wire::RoomBill expected = station.room_bill(5);
        station.bills_asked = asked_before;
        QCOMPARE(expected.state, ktv::wire::RoomBill::State::Open);
        QCOMPARE(expected.bill.items.size(), 2);  // tonight's two drinks, nothing before 20:00 nor of room 6
        QCOMPARE(lines, ktv::wire::room_bill_lines(expected));
        const QJsonArray items = bill.value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), expected.bill.items.size());
        // Each item's name, quantity and short amount text match the station's bill in order; the
        // total is 60 and the room 5.
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items.at(i)[QStringLiteral("name")].toString(), expected.bill.items.at(i).name);
            QCOMPARE(items.at(i)[QStringLiteral("qty")].toInteger(), expected.bill.items.at(i).quantity);
            QCOMPARE(items.at(i)[QStringLiteral("amount")].toString(), expected.bill.items.at(i).amount.to_short_text());
        }
        QCOMPARE(bill.value(QStringLiteral("total")).toString(), QStringLiteral("60"));
        QCOMPARE(bill.value(QStringLiteral("room")).toInt(), 5);
    }

    void bad_orders_are_refused_and_send_nothing_data()
    {
        QTest::addColumn<QByteArray>("form");
        // Unknown table, unknown item 9, quantities 0, 100 and -1, and an id with a letter.
        QTest::newRow("unknown table") << QByteArray("table=beer&id=1&qty=1");
        QTest::newRow("unknown item") << QByteArray("table=wine&id=9&qty=1");
        QTest::newRow("no quantity") << QByteArray("table=wine&id=1&qty=0");
        QTest::newRow("too many") << QByteArray("table=wine&id=1&qty=100");
        QTest::newRow("negative") << QByteArray("table=wine&id=1&qty=-1");
        QTest::newRow("not a number") << QByteArray("table=wine&id=1x&qty=1");
    }

    void bad_orders_are_refused_and_send_nothing()
    {
        QFETCH(QByteArray, form);
        QCOMPARE(request("POST", api(QStringLiteral("api/order")), form).status, 400);
        // The waiter call must then be the station's first and only call, which shows the refused
        // order sent nothing.
        QCOMPARE(request("POST", api(QStringLiteral("api/waiter")), QByteArray()).status, 200);  // what does go
        QTRY_COMPARE(station.calls.size(), 1);
        QVERIFY(station.calls.at(0).endsWith(QStringLiteral("[05]AA()0")));
    }

    void a_station_that_cannot_be_reached_is_said_so()
    {
        // With the server destroyed and the link closed the waiter call is still accepted with
        // 200; the state's bar text then reports that the station was not reached.
        server.reset();
        room().bar_link().close();
        QCOMPARE(request("POST", api(QStringLiteral("api/waiter")), QByteArray()).status, 200);
        QTRY_COMPARE(request("GET", api(QStringLiteral("api/state"))).json().value(QStringLiteral("bar")).toString(),
                     QStringLiteral("未连上吧台服务器"));
    }

    void requests_without_the_current_token_are_refused_and_learn_nothing()
    {
        const QByteArray old = web->token();
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(web->port());
        // With no token the root gives 403 and a refusal page; this body is the reference every
        // later refusal must equal.
        const Reply refusal = request("GET", QUrl(base));
        QCOMPARE(refusal.status, 403);
        QVERIFY(refusal.body.contains("请扫描包厢电视上的二维码"));
        room().renew_phone_token();
        // Old token, one character short, one too many, the token in capitals, no token and
        // unrelated paths: all refused alike.
        const QStringList paths{
            QString::fromLatin1(old) + QStringLiteral("/"),
            QString::fromLatin1(old) + QStringLiteral("/api/search?q=qhc"),
            QString::fromLatin1(web->token().left(31)) + QStringLiteral("/api/state"),
            QString::fromLatin1(web->token()) + QStringLiteral("0/api/state"),
            QString::fromLatin1(web->token().toUpper()) + QStringLiteral("/api/state"),
            QStringLiteral("api/state"),
            QStringLiteral("favicon.ico"),
            QStringLiteral("no/such/page"),
        };
        for (const QString &path : paths) {
            const Reply r = request("GET", QUrl(base + path));
            QCOMPARE(r.status, 403);
            QCOMPARE(r.body, refusal.body);  // the same for every path: nothing tells a page from another
            QCOMPARE(r.cache_control, QByteArray("no-store"));
        }
        // POSTs with the old token are refused as well; afterwards the queue, the Watch's commands
        // and the station's calls must all be empty, while the current token still answers 200.
        for (const char *what : {"api/queue", "api/order", "api/player"}) {
            const QByteArray form = QByteArray(what) == "api/queue" ? "code=10001" : QByteArray(what) == "api/order" ? "table=wine&id=1&qty=2" : "cmd=next";
            QCOMPARE(request("POST", QUrl(base + QString::fromLatin1(old) + QLatin1Char('/') + QLatin1String(what)), form).status, 403);
        }
        QVERIFY(read_queue().isEmpty());
        QVERIFY(watch->commands.isEmpty());
        QVERIFY(station.calls.isEmpty());
        QCOMPARE(request("GET", QUrl(web->url() + QStringLiteral("api/state"))).status, 200);
    }

    void the_page_comes_from_the_programs_resources_within_its_budget()
    {
        qsizetype total = 0;
        // The page ("" is the page itself), its stylesheet and its script must load with 200 and
        // together stay under 150 KiB.
        for (const char *file : {"", "app.css", "app.js"}) {
            const Reply r = request("GET", QUrl(web->url() + QLatin1String(file)));
            QCOMPARE(r.status, 200);
            total += r.body.size();
        }
        QVERIFY(total < 150 * 1024);
        // A path leaving the token folder is refused; percent-encoded dots give 403 or 404 and
        // never a file's content.
        QCOMPARE(request("GET", QUrl(web->url() + QStringLiteral("../sys/roomdesk.ini"))).status, 403);
        const Reply escaped = request("GET", QUrl(web->url() + QStringLiteral("%2E%2E/%2E%2E/etc/passwd")));
        QVERIFY(escaped.status == 403 || escaped.status == 404);
        QVERIFY(!escaped.body.contains("root:"));
        // POST on the page answers 405.
        QCOMPARE(request("POST", QUrl(web->url()), "x=1").status, 405);
    }

    void oversized_and_malformed_requests_are_answered_and_the_server_goes_on()
    {
        const QByteArray head = "POST /" + web->token() + "/api/queue HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
        // A declared body of 40000 bytes answers 413, as does a 20000-byte header line.
        const QByteArray big = raw(head + "Content-Length: 40000\r\n\r\ncode=10001&" + QByteArray(40000, 'a'));
        QVERIFY2(big.startsWith("HTTP/1.1 413"), big.left(80).constData());
        const QByteArray long_header = raw("GET /" + web->token() + "/api/state HTTP/1.1\r\nX: " + QByteArray(20000, 'b') + "\r\n\r\n");
        QVERIFY2(long_header.startsWith("HTTP/1.1 413"), long_header.left(80).constData());
        raw("GARBAGE\r\n\r\n");
        // The explicit length 8 keeps the NUL byte and everything after it; without it the
        // QByteArray would stop at the first \x00 and be empty.
        raw(QByteArray("\x00\x01\x02\xff\r\n\r\n", 8));
        raw("GET /" + web->token() + "/api/state HTTP/1.1\r\nContent-Length: -5\r\n\r\n");
        // None of the malformed requests queued anything, and the server still answers.
        QVERIFY(read_queue().isEmpty());
        QCOMPARE(request("GET", api(QStringLiteral("api/state"))).status, 200);
    }

    void a_client_asking_too_fast_is_slowed_down()
    {
        int refused = 0;
        // Up to three bursts of searches, stopping at the first 429; at least one must be refused.
        for (int i = 0; i < 3 * WebOptions{}.burst && refused == 0; ++i)
            refused += request("GET", api(QStringLiteral("api/search?q=a"))).status == 429;
        QVERIFY(refused > 0);
    }
};

QTEST_MAIN(WebFrontTest)
#include "webfront_test.moc"
