#pragma once

#include "billing/money.h"
#include "wire/message.h"

#include <QDateTime>
#include <QString>

namespace ktv::wire {

/**
 * A waiter call or an order as the station keeps it while it waits and after
 * it was answered. The fields are read once from the message; the item's name
 * and unit price are added from the catalogue when the call is shown.
 */
struct Call
{
    quint64 id = 0;          ///< given by the station when the call is listed; 0 before
    Command command = Command::Unknown;
    int slot = 0;            ///< the connection it arrived on
    int room = 0;
    QString category;        ///< "AA", "BB", "CC", "DD", "EE" as sent
    qint64 item = 0;         ///< item code; 0 for a waiter call
    qint64 quantity = 0;
    QString entry;           ///< the text the call lists show: kind|slot|payload
    CallEntry fields;        ///< the fields as they were sent ("05", "3"), for the detail panel

    bool looked_up = false;  ///< name and price below were read from the catalogue
    bool room_found = false; ///< the room is in the rooms table
    QString room_alias;
    bool item_found = false; ///< the item is in its catalogue
    QString name;            ///< the item's name; " " when it is not in the catalogue
    Money price;             ///< the item's unit price; 0 when it is not in the catalogue
    QString lookup_error;    ///< why the catalogue could not be read at the last look-up; empty when it was

    QDateTime arrived;       ///< when the station listed it (its clock); invalid before
    bool late = false;       ///< it waited longer than the station allows and was announced again

    /** The amount an answer records: quantity times unit price (also for a discount item below zero). */
    Money amount() const { return price * quantity; }
};

/** The call a well-formed call message of \a command on \a slot makes. */
Call make_call(Command command, int slot, QByteArrayView payload);

}  // namespace ktv::wire
