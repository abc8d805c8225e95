// The body of the station's "BILL_" frame as the console reads it: any bytes are
// read or refused without harm, and what is read is written back the same way.

#include "common.h"

#include "wire/barlink.h"
#include "wire/roombill.h"

#include <cstddef>
#include <cstdint>

using namespace ktv::wire;

namespace {

bool same(const RoomBill &a, const RoomBill &b)
{
    if (a.state != b.state || a.room != b.room || a.omitted != b.omitted || a.bill.total != b.bill.total
        || a.bill.items.size() != b.bill.items.size())
        return false;
    for (qsizetype i = 0; i < a.bill.items.size(); ++i) {
        const auto &x = a.bill.items[i];
        const auto &y = b.bill.items[i];
        if (x.name != y.name || x.quantity != y.quantity || x.amount != y.amount)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView body(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<RoomBill> read = parse_bill_body(body);
    if (!read)
        return 0;
    room_bill_lines(*read);
    // Written again it fits a frame, and reads back (after one round, names keep
    // their GBK form) as the same bill.
    const QByteArray again = bill_body(*read);
    FUZZ_CHECK(again.size() <= max_bill_bytes);
    FUZZ_CHECK(!bill_frame(again).isEmpty());
    const std::optional<RoomBill> back = parse_bill_body(again);
    FUZZ_CHECK(back.has_value());
    const std::optional<RoomBill> twice = parse_bill_body(bill_body(*back));
    FUZZ_CHECK(twice.has_value() && same(*back, *twice));
    FUZZ_CHECK(back->bill.total == read->bill.total);
    FUZZ_CHECK(back->bill.items.size() + back->omitted >= read->bill.items.size());
    return 0;
}
