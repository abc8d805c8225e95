#pragma once

// The phone page on a real room: a program folder whose lists the real
// generator made, the room's catalogue copy, a real bar station protocol
// server on a free port, and the web front listening on a free loopback port.

#include "desk_fixture.h"

#include "web/phonebar.h"
#include "web/webfront.h"

#include "billing/bill.h"
#include "billing/journal.h"
#include "library/generator.h"
#include "listfile/songsearch.h"
#include "store/database.h"
#include "store/statement.h"
#include "wire/roomserver.h"

#include <QEventLoop>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>

#include <memory>

namespace phone_test {

using namespace desk_test;

/**
 * The bar station as the room sees it: the real protocol server over a board of
 * open rooms; an open room's bill is read from the bar's journal as the
 * station reads it (billing::read_bill).
 */
struct Station : ktv::wire::RoomHandler
{
    QSet<int> open{5};
    QStringList calls;
    QString journal;   ///< the bar's detail.mdb; empty: an open room's bill cannot be read
    QDateTime opened;  ///< when the open rooms were opened
    int bills_asked = 0;

    ktv::wire::RoomBill room_bill(int room) override
    {
        ++bills_asked;
        ktv::wire::RoomBill bill;
        bill.room = room;
        if (!room_open(room))
            return bill;
        bill.state = ktv::wire::RoomBill::State::Unreadable;
        const auto db = journal.isEmpty() ? nullptr : ktv::store::Database::open(journal, {});
        if (db && ktv::billing::read_bill(*db, room, opened, &bill.bill))
            bill.state = ktv::wire::RoomBill::State::Open;
        return bill;
    }

    bool serving() const override { return true; }
    int room_count() const override { return 20; }
    bool room_open(int room) const override { return open.contains(room); }
    std::optional<QString> room_address(int) override { return QString(); }
    QString alert_sound(ktv::wire::Command) const override { return QString(); }
    bool call_arrived(const ktv::wire::Call &call) override
    {
        calls.append(call.entry);
        return true;
    }
    void show_status(const QString &) override {}
};

/** The bar's journal of tonight in \a path: room 5 opened at 20:00 with two drinks since, and rows that are not its bill. */
inline void write_bar_journal(Station &station, const QString &path)
{
    station.journal = path;
    station.opened = QDateTime(QDate(2026, 12, 13), QTime(20, 0));
    auto db = ktv::store::Database::create(station.journal, ktv::store::Schema::Journal, QString());
    QVERIFY(db);
    struct Row
    {
        int room;
        int hour, minute;
        const char16_t *name;
        qint64 quantity, amount;
    } rows[] = {
        {5, 19, 30, u"昨晚的果盘", 1, 30},  // before the room was opened
        {5, 20, 10, u"燕京啤酒", 2, 24},
        {6, 20, 15, u"别人的红酒", 1, 180},
        {5, 20, 40, u"爆米花", 3, 36},
    };
    for (const Row &r : rows) {
        ktv::billing::JournalRow row;
        row.box_num = r.room;
        row.date = station.opened.date();
        row.time = QTime(r.hour, r.minute);
        row.calltype = QStringLiteral("BB");
        row.callvalue = 2;
        row.callvaluename = QString::fromUtf16(r.name);
        row.callnum = r.quantity;
        row.thisvalue = ktv::Money::from_whole(r.amount);
        QString error;
        QVERIFY2(ktv::billing::append_row(*db, row, &error), qPrintable(error));
    }
}

struct Song
{
    const char16_t *code;
    const char16_t *title;
    const char16_t *singer;
    const char16_t *language;
};

inline const Song songs[] = {
    {u"10001", u"青花瓷", u"周杰伦", u"国"}, {u"10002", u"稻香", u"周杰伦", u"国"},
    {u"10003", u"七里香", u"周杰伦", u"国"}, {u"10004", u"红豆", u"王菲", u"粤"},
    {u"10005", u"Love Story", u"Taylor Swift", u"英"}, {u"10006", u"我的青花", u"光良", u"国"},
    {u"10007", u"海阔天空", u"Beyond", u"粤"}, {u"20001", u"英雄", u"王菲", u"影"},
};
inline const char16_t *const singer_names[] = {u"周杰伦", u"王菲", u"Taylor Swift", u"光良", u"Beyond"};

/** Writes the song library and lets the real generator make the room's lists in out\. */
inline void make_library()
{
    QByteArray allstar;
    int n = 0;
    for (const char16_t *name : singer_names) {
        ++n;
        ktv::listfile::append_record(allstar, {QByteArray::number(n), "star" + QByteArray::number(n), g(QString::fromUtf16(name))});
    }
    put(QStringLiteral("sys/allstar.txt"), allstar);
    QDir().mkpath(prog() + QStringLiteral("/out"));
    QString error;
    QVERIFY(ktv::store::Database::create(prog() + QStringLiteral("/star_py.mdb"), ktv::store::Schema::SingerTable,
                                         QString(), &error));
    auto db = ktv::store::Database::create(prog() + QStringLiteral("/song_qv.mdb"), ktv::store::Schema::SongLibrary,
                                           QString(), &error);
    QVERIFY2(db, qPrintable(error));
    ktv::store::Statement insert(*db, "INSERT INTO song_lib(song_n, s_name, s_star, s_lang, dest_d, d_path,"
                                      " play_channel, num_word) VALUES (?1, ?2, ?3, ?4, 1, ?5, '2', 0)");
    for (const Song &s : songs) {
        insert.bind_text(1, QString::fromUtf16(s.code));
        insert.bind_text(2, QString::fromUtf16(s.title));
        insert.bind_text(3, QString::fromUtf16(s.singer));
        insert.bind_text(4, QString::fromUtf16(s.language));
        insert.bind_text(5, QStringLiteral("\\songs\\") + QString::fromUtf16(s.code) + QStringLiteral(".dat"));
        QVERIFY2(insert.run(), qPrintable(insert.error()));
    }
    db.reset();
    const ktv::library::GenerationResult result = ktv::library::Generator(prog()).run_all();
    QVERIFY2(result.ok, qPrintable(result.error));
}

/** The catalogue copy: two items in each table, "<table> <n>" priced n * 10; wine 1 has a picture. */
inline void make_catalogue()
{
    QFile::remove(prog() + QStringLiteral("/value1.mdb"));
    QString error;
    auto db = ktv::store::Database::create(prog() + QStringLiteral("/value1.mdb"), ktv::store::Schema::Rooms,
                                           QStringLiteral("qetrz480315"), &error);
    QVERIFY2(db, qPrintable(error));
    const QStringList names{QStringLiteral("青岛啤酒"), QStringLiteral("红酒")};
    for (const char *t : {"wine", "disc", "cafe", "coco"}) {
        auto table = db->open_table(QString::fromLatin1(t));
        QVERIFY(table);
        for (int n = 1; n <= 2; ++n) {
            table->add_new();
            table->set_field(QStringLiteral("name"),
                             QString::fromLatin1(t) == QLatin1String("wine") ? names.at(n - 1)
                                                                             : QStringLiteral("%1 %2").arg(QString::fromLatin1(t)).arg(n));
            table->set_field(QStringLiteral("price"), n * 10);
            if (n == 1 && QString::fromLatin1(t) == QLatin1String("wine"))
                table->set_field(QStringLiteral("photo"), QStringLiteral("C:\\ktv\\photo\\beer.png"));
            QVERIFY2(table->update(), qPrintable(table->error()));
        }
    }
    QImage beer(64, 64, QImage::Format_RGB32);
    beer.fill(QColor(0xE0, 0xA0, 0x20));
    QDir().mkpath(prog() + QStringLiteral("/photo"));
    QVERIFY(beer.save(prog() + QStringLiteral("/photo/beer.png")));
}

/** One HTTP answer. */
struct Reply
{
    int status = 0;
    QByteArray body;
    QByteArray cache_control;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

/** A request through a real HTTP client, waited for while the event loop runs. */
inline Reply request(const QByteArray &method, const QUrl &url, const QByteArray &form = {})
{
    static QNetworkAccessManager net;
    QNetworkRequest r(url);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = method == "POST" ? net.post(r, form) : net.sendCustomRequest(r, method);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.cache_control = reply->rawHeader("Cache-Control");
    reply->deleteLater();
    return out;
}

}  // namespace phone_test
