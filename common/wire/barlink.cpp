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

struct FrameWord
{
    const char *word;
    Reply reply;
    qsizetype least;
    qsizetype most;
};

constexpr FrameWord frame_words[] = {
    {"NOTE_", Reply::Note, 1, max_note_bytes},
    {"BILL_", Reply::Bill, 0, max_bill_bytes},
};

/** The frame word at \a pos (exact case), or null. */
const FrameWord *frame_word_at(QByteArrayView bytes, qsizetype pos)
{
    if (pos < 0 || pos + reply_length > bytes.size())
        return nullptr;
    for (const FrameWord &w : frame_words) {
        if (same_bytes(bytes.sliced(pos, reply_length), w.word, reply_length))
            return &w;
    }
    return nullptr;
}

/** True when the bytes from \a pos to the end are the beginning of a reply or frame word. */
bool may_begin_any(QByteArrayView bytes, qsizetype pos)
{
    const qsizetype tail = bytes.size() - pos;
    if (tail <= 0 || tail >= reply_length)
        return false;
    if (may_begin_word(bytes, pos))
        return true;
    for (const FrameWord &w : frame_words) {
        if (same_bytes(bytes.sliced(pos), w.word, tail))
            return true;
    }
    return false;
}

/**
 * The stated length of the frame whose word is at 0: -1 while the header is
 * incomplete, -2 when the length field is bad (not four digits, out of range).
 */
qsizetype stated_length(QByteArrayView bytes, const FrameWord &w)
{
    qsizetype length = 0;
    for (qsizetype k = reply_length; k < frame_header_length; ++k) {
        if (k >= bytes.size())
            return -1;
        const char c = bytes[k];
        if (c < '0' || c > '9')
            return -2;
        length = length * 10 + (c - '0');
    }
    return length >= w.least && length <= w.most ? length : -2;
}

/** Length of the first message of \a bytes when its end is known, else -1. */
qsizetype first_reply_length(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return -1;
    if (word_at(bytes, 0) != Reply::Other)
        return reply_length;
    if (const FrameWord *w = frame_word_at(bytes, 0)) {
        const qsizetype length = stated_length(bytes, *w);
        if (length == -1)
            return -1;
        if (length >= 0)
            return bytes.size() >= frame_header_length + length ? frame_header_length + length : -1;
        // A bad length field: the word is junk like any bytes that begin no word.
    } else if (may_begin_any(bytes, 0)) {
        return -1;
    }
    // Bytes that begin no word run up to the next word, or to a tail that may
    // be a word still arriving, else to the end.
    for (qsizetype j = 1; j < bytes.size(); ++j) {
        if (word_at(bytes, j) != Reply::Other || frame_word_at(bytes, j) || may_begin_any(bytes, j))
            return j;
    }
    return bytes.size();
}

}  // namespace

Reply reply_of(QByteArrayView message)
{
    if (message.size() == reply_length)
        return word_at(message, 0);
    if (const FrameWord *w = frame_word_at(message, 0)) {
        const qsizetype length = stated_length(message, *w);
        if (length >= 0 && message.size() == frame_header_length + length)
            return w->reply;
    }
    return Reply::Other;
}

namespace {

QByteArray frame(const char *word, QByteArrayView body)
{
    return QByteArray(word) + QByteArray::number(body.size()).rightJustified(4, '0') + body.toByteArray();
}

}  // namespace

QByteArray note_frame(const QString &text)
{
    // Whole characters only: the text is cut before the first one that would not fit.
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray one = gbk::from_unicode(QStringView(text).sliced(i, n));
        if (bytes.size() + one.size() > max_note_bytes)
            break;
        bytes += one;
        i += n;
    }
    if (bytes.isEmpty())
        return QByteArray();
    return frame("NOTE_", bytes);
}

QByteArray bill_frame(QByteArrayView body)
{
    if (body.size() > max_bill_bytes)
        return QByteArray();
    return frame("BILL_", body);
}

QByteArray frame_body(QByteArrayView message)
{
    const Reply reply = reply_of(message);
    if (reply != Reply::Note && reply != Reply::Bill)
        return QByteArray();
    return message.sliced(frame_header_length).toByteArray();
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
    connect(m_socket, &QAbstractSocket::connected, this, [this] {
        m_was_up = true;
        m_up = true;
        if (!m_hello.isEmpty())
            send(m_hello);
        Q_EMIT link_up();
    });
    connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
        if (m_up) {
            m_up = false;
            Q_EMIT link_down();
        }
    });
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
    if (m_up) {
        m_up = false;
        Q_EMIT link_down();
    }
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
        if (reply == Reply::Note)
            Q_EMIT note_received(gbk::to_unicode(frame_body(message)));
        else if (reply == Reply::Bill)
            Q_EMIT bill_received(frame_body(message));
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
