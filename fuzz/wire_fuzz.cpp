// The station's reading of a connection: the splitter and the message parser.
// The first byte chooses how the input is cut into reads; the rest is the byte stream.

#include "common.h"

#include "wire/message.h"

#include <cstddef>
#include <cstdint>

using namespace ktv::wire;

namespace {

QList<QByteArray> split_all(QByteArrayView stream, int step, qsizetype cap, qsizetype *dropped)
{
    MessageSplitter splitter(cap);
    QList<QByteArray> out;
    for (qsizetype pos = 0; pos < stream.size(); pos += step) {
        splitter.feed(stream.sliced(pos, qMin<qsizetype>(step, stream.size() - pos)));
        FUZZ_CHECK(splitter.buffered() <= cap);
        out += splitter.take_complete();
    }
    const QByteArray rest = splitter.take_rest();
    if (!rest.isEmpty())
        out.append(rest);
    FUZZ_CHECK(splitter.empty());
    *dropped = splitter.dropped();
    return out;
}

/** The messages the station acts on, in order. */
QList<QByteArray> well_formed(const QList<QByteArray> &messages)
{
    QList<QByteArray> out;
    for (const QByteArray &raw : messages) {
        if (parse_message(raw).well_formed)
            out.append(raw);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int step = 1 + data[0] % 32;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    // However the stream is cut into reads, the messages are the same and no byte is
    // lost or made up, unless the cap dropped some (then only those are missing).
    // Only where junk is cut may differ: junk is dropped whichever way it is cut.
    qsizetype dropped_whole = 0, dropped_cut = 0;
    const QList<QByteArray> whole = split_all(stream, int(stream.size()) + 1, 1 << 20, &dropped_whole);
    const QList<QByteArray> cut = split_all(stream, step, 64, &dropped_cut);
    FUZZ_CHECK(dropped_whole == 0);
    FUZZ_CHECK(whole.join() == stream.toByteArray());
    if (dropped_cut == 0) {
        FUZZ_CHECK(cut.join() == whole.join());
        FUZZ_CHECK(well_formed(cut) == well_formed(whole));
    }
    else
        FUZZ_CHECK(cut.join().size() + dropped_cut == stream.size());

    for (const QByteArray &raw : whole) {
        FUZZ_CHECK(!raw.isEmpty());
        const RoomMessage m = parse_message(raw);
        if (!m.well_formed)
            continue;
        FUZZ_CHECK(m.command != Command::Unknown);
        if (!is_call(m.command))
            continue;
        // A listed call decodes back to the room it came from.
        FUZZ_CHECK(m.room >= 0);
        const CallEntry e = decode_entry(call_entry(m.command, 7, m.payload));
        FUZZ_CHECK(e.slot == QStringLiteral("7"));
        FUZZ_CHECK(numeric_value(e.room) == m.room);
        FUZZ_CHECK(numeric_value(e.quantity) <= max_call_number);
    }
    return 0;
}
