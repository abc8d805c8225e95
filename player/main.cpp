// qv_mainplay: the room's video player. The console copies it from wncs.dll
// and starts it; it plays the queue file and speaks the player link.
#include "playercore.h"
#include "window/playerwindow.h"

#include "platform/paths.h"
#include "ui/displayarea.h"
#include "ui/fonts.h"
#include "ui/translations.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

/** The console's program folder: KTV_PROGRAM_DIR, else the folder above sys/ where the console puts us. */
QString console_folder()
{
    if (!qEnvironmentVariableIsEmpty("KTV_PROGRAM_DIR"))
        return ktv::platform::program_dir();
    QDir here(QCoreApplication::applicationDirPath());
    if (here.dirName().compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0)
        here.cdUp();
    return here.absolutePath();
}

bool env_flag(const char *name)
{
    const QByteArray v = qgetenv(name).trimmed();
    return !v.isEmpty() && v != "0";
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qv_mainplay"));
    ktv::ui::install_font_substitutions();
    ktv::ui::install_qt_translations(&app);
    // Queue, settings and link directory are the console's: the same folder for both programs.
    qputenv("KTV_PROGRAM_DIR", QFile::encodeName(console_folder()));

    ktv::player::PlayerCore core;
    ktv::player::PlayerWindow window(&core);
    ktv::player::PlayerCore::Options options;
    options.engine.null_output = env_flag("KTV_PLAYER_NULL_OUTPUT");
    options.state_file = qEnvironmentVariable("KTV_PLAYER_STATE_FILE");
    options.engine.log_file = qEnvironmentVariable("KTV_PLAYER_LOG");
    bool ok = false;
    const int ask_again = qEnvironmentVariableIntValue("KTV_PLAYER_ASK_AGAIN_MS", &ok);
    if (ok && ask_again > 0)
        options.ask_again_ms = ask_again;
    // KTV_PLAYER_WINDOWED: "1" a window beside the console, or "x,y,width,height" where the window goes.
    window.show_on_screen(env_flag("KTV_PLAYER_WINDOWED"), ktv::ui::parse_area(qEnvironmentVariable("KTV_PLAYER_WINDOWED")));
    if (!options.engine.null_output)
        options.engine.window_id = window.video_window_id();

    QObject::connect(&core, &ktv::player::PlayerCore::quit_requested, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&window, &ktv::player::PlayerWindow::close_requested, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    QString error;
    if (!core.start(options, &error)) {
        std::fprintf(stderr, "qv_mainplay: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return app.exec();
}
