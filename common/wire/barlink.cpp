#include "wire/barlink.h"

#include "text/gbk.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>

#include <algorithm>

namespace ktv::wire {
namespace {

constexpr qsizetype reply_length = 5;

struct ReplyWord
{
    const char *word;
    Reply reply;
};

constexpr ReplyWord reply_words[] = {
    {"ENTER", Reply::Enter},
    {"_WINE", Reply::Answered},
    {"_WAIT", Reply::Wait},
    {"NWORK", Reply::NotWorking},
};

bool same_bytes(QByteArrayView a, const char *word, qsizetype n)
{
    return a.size() == n && std::equal(a.begin(), a.end(), word);
}

/** The reply word at \a pos (exact case); Other when none begins there. */
Reply word_at(QByteArrayView bytes, qsizetype pos)
{
    if (pos < 0 || pos + reply_length > bytes.size())
        return Reply::Other;
    const QByteArrayView here = bytes.sliced(pos, reply_length);
    for (const ReplyWord &w : reply_words) {
        if (same_bytes(here, w.word, reply_length))
            return w.reply;
    }
    return Reply::Other;
}

/** True when the bytes from \a pos to the end are the beginning of a reply word. */
bool may_begin_word(QByteArrayView bytes, qsizetype pos)
{
    const qsizetype tail = bytes.size() - pos;
    if (tail <= 0 || tail >= reply_length)
        return false;
    for (const ReplyWord &w : reply_words) {
        if (same_bytes(bytes.sliced(pos), w.word, tail))
            return true;
    }
    return false;
}

/** Length of the first message of \a bytes when its end is known, else -1. */
qsizetype first_reply_length(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return -1;
    if (word_at(bytes, 0) != Reply::Other)
        return reply_length;
    if (may_begin_word(bytes, 0))
        return -1;
    // Bytes that begin no word run up to the next word, or to a tail that may
    // be a word still arriving, else to the end.
    for (qsizetype j = 1; j < bytes.size(); ++j) {
        if (word_at(bytes, j) != Reply::Other || may_begin_word(bytes, j))
            return j;
    }
    return bytes.size();
}

}  // namespace

Reply reply_of(QByteArrayView message)
{
    return message.size() == reply_length ? word_at(message, 0) : Reply::Other;
}

QString reply_message(Reply reply)
{
    switch (reply) {
    case Reply::Enter: return QStringLiteral(u"信息发送成功！");
    case Reply::Wait: return QStringLiteral(u"服务员马上为您服务!");
    case Reply::NotWorking: return QStringLiteral(u"吧台不在服务中");
    default: return QString();
    }
}

bool ReplySplitter::feed(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    split();
    if (m_buffer.size() <= m_cap)
        return true;
    // Only an unfinished remainder is kept here, so it is junk by now: its newest
    // bytes stay, which may be the beginning of a reply still arriving.
    m_buffer.remove(0, m_buffer.size() - m_cap);
    split();
    return false;
}

void ReplySplitter::split()
{
    qsizetype pos = 0;
    for (;;) {
        const qsizetype len = first_reply_length(QByteArrayView(m_buffer).sliced(pos));
        if (len <= 0)
            break;
        m_complete.append(m_buffer.mid(pos, len));
        pos += len;
    }
    m_buffer.remove(0, pos);
}

QList<QByteArray> ReplySplitter::take_complete()
{
    QList<QByteArray> out;
    out.swap(m_complete);
    return out;
}

void ReplySplitter::clear()
{
    m_buffer.clear();
    m_complete.clear();
}

bool category_of_table(const QString &table, Category *category)
{
    static const struct
    {
        const char16_t *table;
        Category category;
    } tables[] = {
        {u"wine", Category::Wine}, {u"disc", Category::Disc}, {u"cafe", Category::Cafe}, {u"coco", Category::Coco},
    };
    for (const auto &t : tables) {
        if (table == QStringView(t.table)) {
            if (category)
                *category = t.category;
            return true;
        }
    }
    return false;
}

QByteArray waiter_call(const QString &room)
{
    return QByteArrayLiteral("WAITE[") + gbk::from_unicode(room) + QByteArrayLiteral("]AA()0");
}

QByteArray order_message(Category category, const QString &room, qint64 id, qint64 quantity)
{
    const char *prefix = "WINE_";
    const char *code = "BB";
    switch (category) {
    case Category::Wine: break;
    case Category::Disc: prefix = "DISC_"; code = "CC"; break;
    case Category::Cafe: prefix = "CAFE_"; code = "EE"; break;
    case Category::Coco: prefix = "COCO_"; code = "DD"; break;
    }
    return QByteArray(prefix) + '[' + gbk::from_unicode(room) + ']' + code + '(' + QByteArray::number(id) + ')'
           + QByteArray::number(quantity);
}

BarLink::BarLink(QObject *parent) : QObject(parent), m_socket(new QTcpSocket(this))
{
    m_socket->setObjectName(QStringLiteral("Wsock1"));
    connect(m_socket, &QTcpSocket::readyRead, this, &BarLink::read_replies);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Only a failed attempt is reported; a connection the station closes
        // simply counts as closed, and the next opening connects again.
        if (!m_was_up) {
            m_socket->abort();
            Q_EMIT connect_failed();
        }
    });
    connect(m_socket, &QAbstractSocket::connected, this, [this] { m_was_up = true; });
}

BarLink::~BarLink() = default;

BarLink::State BarLink::state() const
{
    switch (m_socket->state()) {
    case QAbstractSocket::ConnectedState: return Connected;
    case QAbstractSocket::UnconnectedState: return Closed;
    default: return Connecting;
    }
}

bool BarLink::open(const QString &host, quint16 port)
{
    if (connected())
        return true;
    close();
    if (host.trimmed().isEmpty())
        return false;
    m_was_up = false;
    m_socket->connectToHost(host.trimmed(), port);
    return true;
}

bool BarLink::send(QByteArrayView message)
{
    if (!connected())
        return false;
    if (m_socket->write(message.data(), message.size()) != message.size())
        return false;
    m_socket->flush();
    return true;
}

void BarLink::close()
{
    m_socket->abort();
    m_splitter.clear();
}

void BarLink::read_replies()
{
    m_splitter.feed(m_socket->readAll());  // bytes that are no reply come out as unknown messages
    const QList<QByteArray> messages = m_splitter.take_complete();
    QPointer<BarLink> self(this);
    for (const QByteArray &message : messages) {
        const Reply reply = reply_of(message);
        Q_EMIT reply_received(reply);
        if (!self)
            return;
        if (reply == Reply::NotWorking) {
            stop_for_bar();
            return;  // whatever followed belonged to the closed connection
        }
    }
}

void BarLink::stop_for_bar()
{
    send(QByteArrayView("CLOSE"));
    QCoreApplication::processEvents();  // the answer leaves before the socket closes
    m_socket->disconnectFromHost();
    close();
    Q_EMIT bar_stopped();
}

}  // namespace ktv::wire
