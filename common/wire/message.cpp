/*
 * Parses and splits what rooms send to the station. Command words are five bytes and are matched
 * without regard to case. Calls follow WORD[room]code(item)quantity; hello and bill requests
 * follow WORD[room], and a hello adds (words). first_message_length finds where the first message
 * of a byte stream ends, or says that more bytes are needed; MessageSplitter uses it to cut a
 * growing buffer under a cap, and parse_message checks one cut message. The rest builds outgoing
 * hello and bill requests and turns calls into the "kind|slot|payload" entry text and back.
 */
#include "wire/message.h"

#include "text/gbk.h"

namespace ktv::wire {
namespace {

struct CommandWord
{
    const char *word;
    Command command;
};

// Input bytes are upper-cased before they are compared, so only upper-case table words can ever
// match; command_at returns the first entry that matches.
constexpr CommandWord command_words[] = {
    {"WAITE", Command::Waite}, {"WINE_", Command::Wine},   {"DISC_", Command::Disc},
    {"CAFE_", Command::Cafe},  {"COCO_", Command::Coco},   {"LINKE", Command::Linke},
    {close_command, Command::Close}, {"HELLO", Command::Hello}, {"BILLQ", Command::BillQ},
};

constexpr qsizetype command_length = 5;
constexpr qsizetype max_room_digits = 6;
constexpr qsizetype max_code_bytes = 6;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

/** First position at or after \a from where a command word begins; -1 when none. */
qsizetype find_command(QByteArrayView bytes, qsizetype from)
{
    // Every position is tried, so a command word buried in junk starts a new message right where
    // it begins.
    for (qsizetype j = from; j + command_length <= bytes.size(); ++j) {
        if (command_at(bytes, j) != Command::Unknown)
            return j;
    }
    return -1;
}

/** True when the bytes from \a pos to the end are the beginning of a command word. */
bool may_begin_command(QByteArrayView bytes, qsizetype pos)
{
    // Only a tail shorter than a word counts, compared without regard to case: a buffer ending in
    // "wi" may begin "WINE_".
    const qsizetype tail = bytes.size() - pos;
    if (tail <= 0 || tail >= command_length)
        return false;
    for (const CommandWord &w : command_words) {
        bool same = true;
        for (qsizetype k = 0; k < tail && same; ++k)
            same = upper(bytes[pos + k]) == w.word[k];
        if (same)
            return true;
    }
    return false;
}

/**
 * End of garbage that starts before \a from: the next command word, else the
 * whole buffer unless its tail may be the beginning of a command word still
 * arriving (then -1: wait).
 */
qsizetype garbage_end(QByteArrayView bytes, qsizetype from)
{
    const qsizetype next = find_command(bytes, from);
    if (next >= 0)
        return next;
    // Only the last four positions need checking, because a longer tail would be a whole word that
    // find_command had already found. Example: size 10, from 1 → j runs over 6..9.
    for (qsizetype j = qMax(from, bytes.size() - command_length + 1); j < bytes.size(); ++j) {
        if (may_begin_command(bytes, j))
            return -1;
    }
    return bytes.size();
}

/** How far a call message (command word at 0) follows its grammar. */
struct CallScan
{
    enum State {
        Bad,        ///< breaks the grammar
        Truncated,  ///< the input ends before the quantity
        Open,       ///< the input ends inside the quantity: complete unless more digits follow
        Ended,      ///< a byte that cannot continue the quantity follows at end
    } state = Bad;
    qsizetype end = -1;
    int room = -1;
    qint64 item = 0;      ///< max_call_number + 1 when larger
    qint64 quantity = 0;  ///< likewise
};

/** Value of the digits \a b[from, to), or max_call_number + 1 when larger. */
qint64 digits_value(QByteArrayView b, qsizetype from, qsizetype to)
{
    qint64 value = 0;
    for (qsizetype d = from; d < to; ++d) {
        // It returns at the first overflow, so a long run of digits can never overflow qint64.
        value = value * 10 + (b[d] - '0');
        if (value > max_call_number)
            return max_call_number + 1;
    }
    return value;
}

// Walks the grammar one byte at a time. Running out before the quantity gives Truncated, so the
// splitter waits; an unexpected byte gives Bad. Example: "WINE_[12]BB(305)2" → room 12, item 305,
// quantity 2, end 17, state Open; with "WAITE" appended the state is Ended and end is still 17.
CallScan scan_call(QByteArrayView b)
{
    CallScan scan;
    const qsizetype size = b.size();
    qsizetype i = command_length;
    auto truncated = [&]() {
        scan.state = CallScan::Truncated;
        return scan;
    };
    if (i >= size)
        return truncated();
    if (b[i] != '[')
        return scan;
    ++i;
    const qsizetype room_start = i;
    while (i < size && is_digit(b[i]))
        ++i;
    // The length is checked before the end of input, so a seventh room digit is Bad even while
    // bytes are still arriving.
    if (i - room_start > max_room_digits)
        return scan;
    if (i >= size)
        return truncated();
    if (i == room_start || b[i] != ']')
        return scan;
    // At most six digits, so the room is at most 999999 and fits an int.
    int room = 0;
    for (qsizetype d = room_start; d < i; ++d)
        room = room * 10 + (b[d] - '0');
    ++i;
    const qsizetype code_start = i;
    // The code may be empty or hold any bytes except brackets and parentheses, GBK included; a
    // seventh byte makes the message Bad.
    while (i < size && b[i] != '(' && b[i] != ')' && b[i] != '[' && b[i] != ']') {
        if (i - code_start >= max_code_bytes)
            return scan;
        ++i;
    }
    if (i >= size)
        return truncated();
    if (b[i] != '(')
        return scan;
    ++i;
    const qsizetype item_start = i;
    while (i < size && is_digit(b[i]))
        ++i;
    // The item digits may be empty: "()" gives item 0, as in a waiter call.
    if (i >= size)
        return truncated();
    if (b[i] != ')')
        return scan;
    scan.item = digits_value(b, item_start, i);
    ++i;
    const qsizetype quantity_start = i;
    while (i < size && is_digit(b[i]))
        ++i;
    // No quantity digit: Truncated when the input ended here, otherwise Bad.
    if (i == quantity_start)
        return i >= size ? truncated() : scan;
    scan.quantity = digits_value(b, quantity_start, i);
    scan.room = room;
    scan.end = i;
    // Open means a further digit could still extend the quantity, so the splitter waits, while
    // parse_message accepts Open for a message that is already whole.
    scan.state = i >= size ? CallScan::Open : CallScan::Ended;
    return scan;
}

/** How far a hello or a bill request (command word at 0) follows its grammar. */
struct NamingScan
{
    enum State { Bad, Truncated, Ended } state = Bad;
    qsizetype end = -1;
    int room = -1;
    int understands = 0;
};

bool is_word_byte(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || c == '_' || c == ','; }

NamingScan scan_naming(QByteArrayView b, bool with_words)
{
    NamingScan scan;
    const qsizetype size = b.size();
    qsizetype i = command_length;
    auto truncated = [&]() {
        scan.state = NamingScan::Truncated;
        return scan;
    };
    if (i >= size)
        return truncated();
    if (b[i] != '[')
        return scan;
    ++i;
    const qsizetype room_start = i;
    // This scan stops after six digits, so a seventh digit is then met where ']' is required and
    // the message is Bad.
    while (i < size && is_digit(b[i]) && i - room_start < max_room_digits)
        ++i;
    if (i >= size)
        return truncated();
    if (i == room_start || b[i] != ']')
        return scan;
    int room = 0;
    for (qsizetype d = room_start; d < i; ++d)
        room = room * 10 + (b[d] - '0');
    ++i;
    if (with_words) {
        if (i >= size)
            return truncated();
        if (b[i] != '(')
            return scan;
        ++i;
        const qsizetype words_start = i;
        // A run of word bytes stops at max_hello_words bytes; the next byte is then not ')' and
        // the message is Bad.
        while (i < size && is_word_byte(b[i]) && i - words_start < max_hello_words)
            ++i;
        if (i >= size)
            return truncated();
        if (b[i] != ')')
            return scan;
        // Unknown words are ignored and repeated ones set the same bit again: "(NOTE,BILL)" sets
        // both flags.
        for (const QByteArrayView word : b.sliced(words_start, i - words_start).toByteArray().split(',')) {
            if (word == "NOTE")
                scan.understands |= understands_notes;
            else if (word == "BILL")
                scan.understands |= understands_bills;
        }
        ++i;
    }
    scan.room = room;
    scan.end = i;
    scan.state = NamingScan::Ended;
    return scan;
}

}  // namespace

Command command_at(QByteArrayView bytes, qsizetype pos)
{
    if (pos < 0 || pos + command_length > bytes.size())
        return Command::Unknown;
    for (const CommandWord &w : command_words) {
        bool same = true;
        for (qsizetype k = 0; k < command_length && same; ++k)
            same = upper(bytes[pos + k]) == w.word[k];
        if (same)
            return w.command;
    }
    return Command::Unknown;
}

bool is_call(Command command)
{
    switch (command) {
    case Command::Waite:
    case Command::Wine:
    case Command::Disc:
    case Command::Cafe:
    case Command::Coco:
        return true;
    default:
        return false;
    }
}

QString kind_text(Command command)
{
    switch (command) {
    case Command::Waite: return QStringLiteral(u"服务员");
    case Command::Wine: return QStringLiteral(u"酒水项");
    case Command::Disc: return QStringLiteral(u"小碟项");
    case Command::Cafe: return QStringLiteral(u"咖啡项");
    case Command::Coco: return QStringLiteral(u"饮料碟项");
    default: return QString();
    }
}

QByteArray sound_key(Command command)
{
    switch (command) {
    case Command::Waite: return QByteArrayLiteral("WAITE");
    case Command::Wine: return QByteArrayLiteral("WINE");
    case Command::Disc: return QByteArrayLiteral("DISC");
    case Command::Cafe: return QByteArrayLiteral("CAFE");
    case Command::Coco: return QByteArrayLiteral("COCO");
    default: return QByteArray();
    }
}

RoomMessage parse_message(QByteArrayView raw)
{
    RoomMessage m;
    m.raw = raw.toByteArray();
    m.command = command_at(raw, 0);
    // The payload runs from the first '[' anywhere in the message, whatever the command is.
    const qsizetype bracket = raw.indexOf('[');
    if (bracket >= 0)
        m.payload = raw.sliced(bracket).toByteArray();
    switch (m.command) {
    case Command::Unknown:
        break;
    // CLOSE counts as well formed whatever follows its word.
    case Command::Close:
        m.well_formed = true;
        break;
    case Command::Hello:
    case Command::BillQ: {
        const NamingScan scan = scan_naming(raw, m.command == Command::Hello);
        // The scan must use up the whole message; any bytes after it make the message ill-formed.
        if (scan.state == NamingScan::Ended && scan.end == raw.size()) {
            m.room = scan.room;
            m.understands = scan.understands;
            m.well_formed = true;
        }
        break;
    }
    case Command::Linke:
        // The two digits are taken at bytes 6 and 7; byte 5 is not looked at. Example: "LINKE 07"
        // → room 7.
        if (raw.size() >= 8 && is_digit(raw[6]) && is_digit(raw[7])) {
            m.room = (raw[6] - '0') * 10 + (raw[7] - '0');
            m.well_formed = true;
        }
        break;
    default: {
        const CallScan scan = scan_call(raw);
        // Only Open is accepted, since a whole call ends inside its quantity; Ended means bytes
        // follow it. Numbers above max_call_number are rejected.
        if (scan.state == CallScan::Open && scan.item <= max_call_number && scan.quantity <= max_call_number) {
            m.room = scan.room;
            m.well_formed = true;
        }
        break;
    }
    }
    return m;
}

// Returns -1 when more bytes are needed to know where the first message ends, otherwise that
// message's length.
qsizetype first_message_length(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return -1;
    const Command command = command_at(bytes, 0);
    switch (command) {
    case Command::Unknown:
        // Junk that could begin a command word waits; other junk runs from byte 1 up to the next
        // command word.
        return may_begin_command(bytes, 0) ? -1 : garbage_end(bytes, 1);
    case Command::Close:
        return command_length;
    case Command::Linke:
        // A LINKE runs up to the next command word, so it stays unfinished until another message
        // arrives behind it.
        return find_command(bytes, command_length);
    case Command::Hello:
    case Command::BillQ: {
        const NamingScan scan = scan_naming(bytes, command == Command::Hello);
        switch (scan.state) {
        case NamingScan::Ended: return scan.end;
        case NamingScan::Bad: return garbage_end(bytes, command_length);
        default: return -1;
        }
    }
    default: {
        const CallScan scan = scan_call(bytes);
        switch (scan.state) {
        // A call is cut only once a non-digit byte shows that its quantity has ended; a call still
        // Open at the end waits, and rest_may_be_complete and take_rest let the caller take it.
        case CallScan::Ended: return scan.end;
        case CallScan::Bad: return garbage_end(bytes, command_length);
        default: return -1;
        }
    }
    }
}

void MessageSplitter::split()
{
    const QByteArrayView all(m_buffer);
    qsizetype pos = 0;
    for (;;) {
        // The loop stops at the first message whose end is not known yet; everything before it is
        // removed from the buffer in one step.
        const qsizetype len = first_message_length(all.sliced(pos));
        if (len <= 0)
            break;
        m_complete.append(all.sliced(pos, len).toByteArray());
        pos += len;
    }
    if (pos > 0)
        m_buffer.remove(0, pos);
}

bool MessageSplitter::feed(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    split();
    if (m_buffer.size() <= m_cap)
        return true;
    // The remainder can only be junk by now (no message is that long): keep its
    // newest bytes, which may be the beginning of a message still arriving.
    const qsizetype excess = m_buffer.size() - m_cap;
    m_buffer.remove(0, excess);
    // m_dropped adds up every discarded byte across feeds; clear() does not reset it.
    m_dropped += excess;
    // Splitting again after the cut can find a command word that now starts the kept bytes.
    split();
    return false;
}

QList<QByteArray> MessageSplitter::take_complete()
{
    QList<QByteArray> out;
    out.swap(m_complete);
    return out;
}

void MessageSplitter::clear()
{
    m_buffer.clear();
    m_complete.clear();
}

bool MessageSplitter::rest_may_be_complete() const
{
    // True, for example, for a call whose quantity digits run up to the end of the buffer.
    return parse_message(m_buffer).well_formed;
}

QByteArray MessageSplitter::take_rest()
{
    QByteArray rest;
    rest.swap(m_buffer);
    return rest;
}

QByteArray hello_message(const QString &room)
{
    // The hello names both NOTE and BILL, which scan_naming reads back as understands flags.
    return QByteArrayLiteral("HELLO[") + gbk::from_unicode(room) + QByteArrayLiteral("](NOTE,BILL)");
}

QByteArray bill_request(const QString &room)
{
    return QByteArrayLiteral("BILLQ[") + gbk::from_unicode(room) + ']';
}

QString call_entry(Command command, int slot, QByteArrayView payload)
{
    return kind_text(command) + u'|' + QString::number(slot) + u'|' + gbk::to_unicode(payload);
}

// Looks for each delimiter in the entry text; a missing piece stays empty. Example:
// "酒水项|3|[12]bb(305)2" → slot "3", room "12", category "BB", item "305", quantity "2".
CallEntry decode_entry(const QString &entry)
{
    CallEntry e;
    const qsizetype bar1 = entry.indexOf(u'|');
    if (bar1 >= 0) {
        const qsizetype bar2 = entry.indexOf(u'|', bar1 + 1);
        if (bar2 >= 0)
            e.slot = entry.mid(bar1 + 1, bar2 - bar1 - 1);
    }
    const qsizetype open_bracket = entry.indexOf(u'[');
    const qsizetype close_bracket = open_bracket >= 0 ? entry.indexOf(u']', open_bracket + 1) : -1;
    if (close_bracket >= 0)
        e.room = entry.mid(open_bracket + 1, close_bracket - open_bracket - 1);
    const qsizetype open_paren = entry.indexOf(u'(');
    // The first ')' in the entry is used, and the quantity is everything after it.
    const qsizetype close_paren = entry.indexOf(u')');
    if (close_bracket >= 0 && open_paren > close_bracket)
        e.category = entry.mid(close_bracket + 1, open_paren - close_bracket - 1).trimmed().toUpper();
    if (open_paren >= 0 && close_paren > open_paren)
        e.item = entry.mid(open_paren + 1, close_paren - open_paren - 1);
    if (close_paren >= 0)
        e.quantity = entry.mid(close_paren + 1);
    return e;
}

qint64 numeric_value(const QString &text)
{
    // Leading spaces and tabs are skipped, reading stops at the first non-digit, and the value
    // saturates at the limit: " 12x" → 12, and empty text → 0.
    constexpr qint64 limit = 999999999;
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = qMin(limit, value * 10 + (text[i].unicode() - u'0'));
    return value;
}

QString catalogue_table(const QString &category)
{
    const QString code = category.trimmed().toUpper();
    if (code == u"BB")
        return QStringLiteral("wine");
    if (code == u"CC")
        return QStringLiteral("disc");
    if (code == u"DD")
        return QStringLiteral("coco");
    // Any code other than BB, CC or DD, AA and an empty code included, maps to "cafe".
    return QStringLiteral("cafe");
}

}  // namespace ktv::wire
