#include "main_window/box_main.h"
#include "prompts.h"
#include "startup.h"

#include <QApplication>
#include <QFont>

namespace {

/** The Windows font names the screens ask for, mapped to fonts a Debian desktop has. */
void map_fonts()
{
    const QString chinese = QStringLiteral("WenQuanYi Zen Hei");
    for (const char *name : {"宋体", "黑体", "楷体_GB2312", "仿宋_GB2312"})
        QFont::insertSubstitution(QString::fromUtf8(name), chinese);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("DejaVu Serif"));
    QFont ui(QStringLiteral("宋体"));
    ui.setPixelSize(12);  // 9 pt at 96 dpi
    QApplication::setFont(ui);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("roomprep"));
    map_fonts();

    if (!ktv::roomprep::startup_guard(ktv::roomprep::Prompts::current()))
        return 0;
    ktv::roomprep::box_main window;
    window.show();
    return app.exec();
}
