// The console's end of the bar link: its splitter of the station's replies and
// frames, and the messages it builds, read back by the station's parser.

#include "common.h"

#include "wire/barlink.h"
#include "wire/message.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace ktv::wire;

namespace {

/** The replies a read cut into pieces of \a step gives; false when the cap dropped bytes. */
bool split_replies(QByteArrayView stream, qsizetype step, QList<QByteArray> *out)
{
    ReplySplitter splitter;
    bool kept = true;
    for (qsizetype pos = 0; pos < stream.size(); pos += step) {
        kept = splitter.feed(stream.sliced(pos, qMin(step, stream.size() - pos))) && kept;
        FUZZ_CHECK(splitter.buffered() <= ReplySplitter::default_cap);
        *out += splitter.take_complete();
    }
    return kept;
}

/** True when \a held is a frame still arriving: its word, a header so far of digits, less than it states. */
bool awaits_frame(QByteArrayView held)
{
    if (!held.startsWith("NOTE_") && !held.startsWith("BILL_"))
        return false;
    qsizetype length = 0;
    for (qsizetype k = 5; k < frame_header_length; ++k) {
        if (k >= held.size())
            return true;
        if (held[k] < '0' || held[k] > '9')
            return false;
        length = length * 10 + (held[k] - '0');
    }
    return held.size() < frame_header_length + length;
}

QList<Reply> known(const QList<QByteArray> &messages)
{
    QList<Reply> out;
    for (const QByteArray &m : messages) {
        if (reply_of(m) != Reply::Other)
            out.append(reply_of(m));
    }
    return out;
}

/** The frames among \a messages, whole. */
QList<QByteArray> frames(const QList<QByteArray> &messages)
{
    QList<QByteArray> out;
    for (const QByteArray &m : messages) {
        if (reply_of(m) == Reply::Note || reply_of(m) == Reply::Bill)
            out.append(m);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 12)
        return 0;
    // The first bytes build one message of the console; the rest is what the station sends.
    const int step = 1 + data[0] % 16;
    const int kind = data[1] % 7;
    qint64 id = 0, quantity = 0;
    std::memcpy(&id, data + 2, 4);
    std::memcpy(&quantity, data + 6, 2);
    const int room_length = data[8] % 8;
    const QByteArrayView rest(reinterpret_cast<const char *>(data + 9), qsizetype(size - 9));
    const QString room = QString::fromLatin1(rest.first(qMin<qsizetype>(room_length, rest.size())));

    QList<QByteArray> whole, cut;
    const bool whole_kept = split_replies(rest, rest.size() + 1, &whole);
    const bool cut_kept = split_replies(rest, step, &cut);
    if (whole_kept && cut_kept) {
        // Nothing made up or lost (only the start of a word or a frame still arriving
        // is held), and the same replies however the reads are cut.
        for (const QByteArray &joined : {whole.join(), cut.join()}) {
            FUZZ_CHECK(rest.startsWith(joined));
            const QByteArrayView held = rest.sliced(joined.size());
            FUZZ_CHECK(held.size() < 5 || awaits_frame(held));
        }
        FUZZ_CHECK(known(whole) == known(cut));
        FUZZ_CHECK(frames(whole) == frames(cut));
    }
    for (const QByteArray &m : cut) {
        reply_message(reply_of(m));
        // A frame holds exactly the length it states, within its bound.
        if (reply_of(m) == Reply::Note || reply_of(m) == Reply::Bill) {
            FUZZ_CHECK(m.size() <= max_frame_length);
            FUZZ_CHECK(frame_body(m).size() + frame_header_length == m.size());
        }
    }

    // A message the console builds for a room number is one the station understands.
    static const Category categories[] = {Category::Wine, Category::Disc, Category::Cafe, Category::Coco};
    const QByteArray message = kind == 4   ? waiter_call(room)
                               : kind == 5 ? hello_message(room)
                               : kind == 6 ? bill_request(room)
                                           : order_message(categories[kind], room, id, quantity);
    bool digits = !room.isEmpty() && room.size() <= 6;
    for (const QChar c : room)
        digits = digits && c >= u'0' && c <= u'9';
    const RoomMessage parsed = parse_message(message);
    if (digits && id >= 0 && id <= max_call_number && quantity >= 0) {
        FUZZ_CHECK(parsed.well_formed);
        FUZZ_CHECK(parsed.room == room.toInt());
        FUZZ_CHECK(kind >= 5 || is_call(parsed.command));
    }
    MessageSplitter splitter;
    splitter.feed(message);
    QList<QByteArray> messages = splitter.take_complete();
    const QByteArray rest_of_message = splitter.take_rest();  // a call's open quantity; a hello ends by itself
    if (!rest_of_message.isEmpty())
        messages.append(rest_of_message);
    if (parsed.well_formed)
        FUZZ_CHECK(messages == QList<QByteArray>{message});
    return 0;
}
