#pragma once

#include <QByteArrayView>

namespace ktv::store {

/**
 * The number of rooms from the text of BOX/ALLBOX in box_all.ini. Every reader
 * of the count converts it this way: the leading number of the text, to the
 * nearest whole number with a half going to the even neighbour ("12.5" is 12,
 * "13.5" is 14), then kept within 0 .. max_rooms. Text that is not a number is 0.
 */
int room_count_from_text(QByteArrayView text);

}  // namespace ktv::store
