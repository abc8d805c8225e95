/*
 * Builds a Call by composing its list entry first and then reading every field back out of that
 * entry text through decode_entry and numeric_value.
 */
#include "wire/call.h"

namespace ktv::wire {

Call make_call(Command command, int slot, QByteArrayView payload)
{
    Call call;
    call.command = command;
    call.slot = slot;
    call.entry = call_entry(command, slot, payload);
    call.fields = decode_entry(call.entry);
    call.room = int(numeric_value(call.fields.room));
    call.category = call.fields.category;
    call.item = numeric_value(call.fields.item);
    call.quantity = numeric_value(call.fields.quantity);
    return call;
}

}  // namespace ktv::wire
