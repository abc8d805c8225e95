/*
 * Opens one room the way the station's own open does. It parses the arguments, takes the folder
 * lock, opens the journal for writing, and lets open_room record the change at the current time.
 * The lock lives until run returns, so it covers the whole change. Every outcome other than Done
 * becomes a message through report_room_change.
 */
#include "cmd_bar.h"
#include "command.h"

#include "store/database.h"

#include <QDateTime>

namespace {

int run(const QStringList &args)
{
    BarRoom bar;
    int code = 0;
    if (!parse_bar_room("open-room", args, &bar, &code))
        return code;
    ktv::platform::FolderLock lock;  // held until the change is done
    if (!lock_bar_folder("open-room", bar.dir, &lock))
        return 1;
    auto journal = open_bar_journal("open-room", bar, false);
    if (!journal)
        return 1;
    QString error;
    const auto result = ktv::billing::open_room(*journal, bar.boxall_path(), bar.room, QDateTime::currentDateTime(), &error);
    return report_room_change("open-room", bar, result, error);
}

const KtvCommand command("open-room", "BARDIR ROOM                 open a room as the bar's \"开房\" does", run);

}  // namespace
