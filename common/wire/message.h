#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

/**
 * The room-to-bar messages. A room console sends one message per send and the
 * wire has no framing, so the station cuts the byte stream of each connection
 * into messages by their grammar:
 *
 *   WAITE[05]AA()0   WINE_[05]BB(12)2   DISC_/CAFE_/COCO_ likewise
 *   LINKE_05...      CLOSE
 *   HELLO[05](NOTE,BILL)   BILLQ[05]
 *
 * The command is compared without regard to case. The station answers with
 * "ENTER", "_WINE" and "NWORK", and to consoles whose hello announced them
 * with notices ("NOTE_") and bills ("BILL_"), each stating its length. All
 * bytes are GBK.
 */
namespace ktv::wire {

enum class Command {
    Unknown,
    Waite,  ///< waiter call
    Wine,   ///< drinks order (table wine)
    Disc,   ///< snack-plate order (table disc)
    Cafe,   ///< coffee and tea order (table cafe)
    Coco,   ///< soft-drink order (table coco)
    Linke,  ///< link test, carries a two-digit room number at characters 7 and 8
    Close,  ///< the room leaves
    Hello,  ///< the console names its room and the station messages it understands
    BillQ,  ///< the room asks for its bill so far
};

/** Station messages a console may announce in its hello (bit flags). */
enum Understands : int {
    understands_notes = 1,  ///< "NOTE": notices from the bar
    understands_bills = 2,  ///< "BILL": the answer to "BILLQ"
};

/** The most bytes between the hello's parentheses. */
inline constexpr qsizetype max_hello_words = 64;

/** Station-to-room texts. */
inline constexpr char reply_enter[] = "ENTER";
inline constexpr char reply_answer[] = "_WINE";
inline constexpr char reply_not_working[] = "NWORK";
/** What a room sends when it leaves. */
inline constexpr char close_command[] = "CLOSE";

/**
 * The largest item number and quantity a call may carry: what the journal's
 * number columns hold. A larger one makes the call malformed; it is never capped.
 */
inline constexpr qint64 max_call_number = 999999999;

/** The command of the five bytes at \a pos, compared without regard to case; Unknown when none. */
Command command_at(QByteArrayView bytes, qsizetype pos = 0);

/** True for the five commands that become call entries (waiter call and the four orders). */
bool is_call(Command command);

/** Kind text of a call entry: "服务员", "酒水项", "小碟项", "咖啡项", "饮料碟项"; empty for others. */
QString kind_text(Command command);

/** Key of the alert sound in section WAV of box_all.ini: "WAITE", "WINE", "DISC", "CAFE", "COCO". */
QByteArray sound_key(Command command);

/** One message as the station understands it. */
struct RoomMessage
{
    QByteArray raw;                    ///< the bytes of the message
    Command command = Command::Unknown;
    bool well_formed = false;          ///< follows the grammar of its command
    int room = -1;                     ///< room number it speaks for; -1 when it names none
    QByteArray payload;                ///< the message from its first "[" to its end
    int understands = 0;               ///< of a hello: the Understands flags of the words it lists
};

/**
 * Parses one message. The room number of a call is the whole number between
 * "[" and "]"; of "LINKE", characters 7 and 8 (whatever follows them). A call must follow
 * "[" digits "]" code "(" digits ")" and at least one digit, its item number and
 * quantity no larger than max_call_number; "CLOSE" may be followed by anything.
 * A hello follows "[" digits "]" "(" words ")", the words upper-case letters,
 * digits and "_" separated by commas, at most max_hello_words bytes (unknown
 * words are ignored); a bill request "[" digits "]".
 */
RoomMessage parse_message(QByteArrayView raw);

/**
 * Cuts one connection's byte stream into messages. Every message whose end
 * the grammar shows (the next command begins, or a character that cannot
 * continue it follows) is cut out as soon as its bytes arrive, however many
 * arrive together. A message whose end the grammar cannot tell (a quantity
 * may have more digits to come) is taken by take_rest() once the peer has
 * been quiet for a moment, a message that surely lacks its end after a longer
 * wait; so peers that send one message per send work unchanged, two messages
 * in one read give two messages and a message split over reads gives one.
 *
 * Only that unfinished remainder is bounded: when it grows past the cap its
 * oldest bytes are dropped, so a flood of junk costs memory of the cap alone
 * and a valid message right behind it is still heard.
 */
class MessageSplitter
{
public:
    static constexpr qsizetype default_cap = 1024;

    explicit MessageSplitter(qsizetype cap = default_cap) : m_cap(cap) {}

    /**
     * Appends received bytes and cuts out the messages they complete. Returns
     * false when the unfinished remainder outgrew the cap and its oldest bytes
     * were dropped (dropped() tells how many in all).
     */
    bool feed(QByteArrayView bytes);

    /** Takes every message whose end is known, in order. */
    QList<QByteArray> take_complete();

    /**
     * True when what is left would make a whole message by itself (a quantity
     * that may still grow); false when it surely lacks something.
     */
    bool rest_may_be_complete() const;

    /** Takes whatever is left as one message (the peer went quiet); empty when nothing is left. */
    QByteArray take_rest();

    /** True when no unfinished remainder is kept (complete messages may still wait in take_complete()). */
    bool empty() const { return m_buffer.isEmpty(); }
    /** Size of the unfinished remainder; never more than the cap. */
    qsizetype buffered() const { return m_buffer.size(); }
    /** Bytes dropped so far because the remainder outgrew the cap. */
    qsizetype dropped() const { return m_dropped; }
    /** Forgets everything: remainder and complete messages not yet taken. */
    void clear();

private:
    void split();

    QByteArray m_buffer;
    QList<QByteArray> m_complete;
    qsizetype m_cap;
    qsizetype m_dropped = 0;
};

/**
 * The length of the first message of \a bytes when its end is known, else -1.
 * Exposed for tests; MessageSplitter uses it.
 */
qsizetype first_message_length(QByteArrayView bytes);

/** "HELLO[" + room + "](NOTE,BILL)": what every new connection of the console sends first. */
QByteArray hello_message(const QString &room);
/** "BILLQ[" + room + "]". */
QByteArray bill_request(const QString &room);

/** A call entry as the pending list shows it: kind + "|" + slot + "|" + payload. */
QString call_entry(Command command, int slot, QByteArrayView payload);

/** The fields of a call entry, as the call detail panel shows them. */
struct CallEntry
{
    QString slot;      ///< between the first and the second "|"
    QString room;      ///< between the first "[" and the next "]" after it
    QString category;  ///< between that "]" and the first "(", blanks trimmed, upper case
    QString item;      ///< between the first "(" and the first ")"
    QString quantity;  ///< everything after the first ")"
};

/** Takes an entry apart; a missing mark leaves its field (and those after it) empty. */
CallEntry decode_entry(const QString &entry);

/** Leading decimal number of \a text, blanks skipped; 0 when it has none. */
qint64 numeric_value(const QString &text);

/** Catalogue table of a category code: BB wine, CC disc, DD coco, anything else cafe. */
QString catalogue_table(const QString &category);

}  // namespace ktv::wire
