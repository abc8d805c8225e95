/*
 * Converts the BOX/ALLBOX text to a room count within 0 .. max_rooms.
 */
#include "store/roomcount.h"

#include "store/barfiles.h"
#include "text/numbers.h"

#include <QString>

#include <algorithm>

namespace ktv::store {

int room_count_from_text(QByteArrayView text)
{
    const qint64 n = text::round_half_even(text::leading_number(QString::fromLatin1(text)));
    // Values above max_rooms become max_rooms.
    return int(std::clamp<qint64>(n, 0, max_rooms));
}

}  // namespace ktv::store
