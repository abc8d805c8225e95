/*
 * Loads Qt's Chinese qtbase translation from Qt's own translations folder and installs it. When
 * the file is missing, the reason goes to the caller or to standard error.
 */
#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace ktv::ui {

bool install_qt_translations(QCoreApplication *app, QString *error)
{
    // The translator lives as long as the application: a child of it.
    auto *translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The locale is fixed to Chinese (China), so the machine's locale plays no part.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        // Freed at once on failure, so no uninstalled translator stays a child of app.
        delete translator;
        const QString why = QStringLiteral("Qt's Chinese translations (%1/qtbase_zh_CN.qm) are missing;"
                                           " Qt's own buttons and dialogs stay in English")
                                .arg(folder);
        if (error)
            *error = why;
        else
            std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(why));
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace ktv::ui
