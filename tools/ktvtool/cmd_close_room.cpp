/*
 * Closes one room the way the station's own close does. It parses the arguments, takes the folder
 * lock, opens the journal for writing, and lets close_room record the change at the current time.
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
    if (!parse_bar_room("close-room", args, &bar, &code))
        return code;
    ktv::platform::FolderLock lock;  // held until the change is done
    if (!lock_bar_folder("close-room", bar.dir, &lock))
        return 1;
    auto journal = open_bar_journal("close-room", bar, false);
    if (!journal)
        return 1;
    QString error;
    const auto result = ktv::billing::close_room(*journal, bar.boxall_path(), bar.room, QDateTime::currentDateTime(), &error);
    return report_room_change("close-room", bar, result, error);
}

const KtvCommand command("close-room", "BARDIR ROOM                close an open room as the bar's \"完毕\" does", run);

}  // namespace
