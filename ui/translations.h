#pragma once

#include <QString>

class QCoreApplication;

/**
 * Qt's own texts (the standard buttons "OK"/"Cancel", the file dialog, the
 * context menus of entries) in Chinese, as the rest of every screen is.
 */
namespace ktv::ui {

/**
 * Loads Qt's Chinese translations (qtbase_zh_CN.qm from Qt's translations
 * folder) into \a app, whatever the machine's locale. Call once at start, after
 * the application object is made. Returns false with the file it looked for
 * in \a error (without \a error: on standard error) when the translations are
 * not installed; the screens then show Qt's texts in English and work on.
 */
bool install_qt_translations(QCoreApplication *app, QString *error = nullptr);

}  // namespace ktv::ui
