#pragma once

#include "listfile/corelistaccess.h"
#include "listfile/listaccess.h"

/**
 * The console's list access: the interface and its core implementation live
 * in the core library (listfile/listaccess.h); the console keeps the one it
 * runs with here, set at start-up or by a test.
 */
namespace ktv::desk {

using listfile::CoreListAccess;
using listfile::ListAccess;
using listfile::ListField;
using listfile::ListRecordFields;
using listfile::SingerRow;
using listfile::SongListIndex;
using listfile::SongRow;

/** The list access the program runs with (set at start-up or by a test). */
ListAccess &list_access();
void set_list_access(ListAccess *access);

}  // namespace ktv::desk
