#include "room/seams.h"

#include "ui/prompts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace ktv::desk {

void message_box(QWidget *parent, const QString &text)
{
    ui::prompts().inform(parent, QCoreApplication::applicationName(), text, ui::Icon::none);
}

bool start_detached_program(const QString &program)
{
    if (!QFileInfo(program).isFile())
        return false;
    return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
}

void quit_event_loop()
{
    QCoreApplication::exit(0);
    // Before the event loop runs, exit() has no loop to end: the quit also
    // waits for it, so an exit asked for during loading still ends the console.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace ktv::desk
