#include "room/routines.h"

#include "platform/commands.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace ktv::desk {

void delay_ms(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void show_taskbar()
{
    // The desktops the console runs on have no taskbar to restore.
}

void shutdown_windows()
{
    platform::run_shutdown();  // it returns at once; a failure is not reported
}

}  // namespace ktv::desk
