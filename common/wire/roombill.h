#pragma once

#include "billing/bill.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <optional>

/**
 * The body of the station's "BILL_" frame: a room's bill as the bar's close-room
 * panel shows it, or the word that the room is closed or its bill cannot be read.
 * GBK text, lines ending in "\n":
 *
 *   OPEN 5                 (CLOSED 5, NOBILL 5: nothing follows)
 *   name TAB quantity TAB amount      one line per item, in bill order
 *   MORE TAB n             only when n item lines did not fit the frame
 *   TOTAL TAB amount
 *
 * Amounts have four decimals ("12.5000"); a tab or line end in a name becomes a blank.
 */
namespace ktv::wire {

struct RoomBill
{
    enum class State { Open, Closed, Unreadable };
    State state = State::Closed;
    int room = 0;
    billing::Bill bill;   ///< the items shown and the total of the whole bill
    int omitted = 0;      ///< item lines that did not fit the frame
};

/** The body for \a bill, at most max_bill_bytes: the last item lines give way when the bill is too long. */
QByteArray bill_body(const RoomBill &bill);
/** Reads a body back; nullopt when it does not follow the form above. */
std::optional<RoomBill> parse_bill_body(QByteArrayView body);

/**
 * The lines a console shows for an open room's bill: those of the bar's bill
 * panel (billing::bill_lines with the caption "包房N  消费明细"), with a line
 * "……另有n项" before the total when lines were omitted.
 */
QStringList room_bill_lines(const RoomBill &bill);

}  // namespace ktv::wire
