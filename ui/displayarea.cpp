/*
 * Finds the rectangle a program lays its windows out in, preferring a well-formed KTV_SCREEN_AREA
 * value and falling back to the primary screen's geometry.
 */
#include "ui/displayarea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace ktv::ui {

QRect parse_area(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return {};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return {};
    }
    // Rejects zero or negative sizes, e.g. "10,20,0,600", so an empty result means no area was
    // given.
    if (v[2] <= 0 || v[3] <= 0)
        return {};
    return QRect(v[0], v[1], v[2], v[3]);
}

QRect display_area()
{
    const QRect given = parse_area(qEnvironmentVariable("KTV_SCREEN_AREA"));
    if (!given.isEmpty())
        return given;
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

}  // namespace ktv::ui
