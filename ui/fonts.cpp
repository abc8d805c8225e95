/*
 * Sets up font family substitutions and builds fonts sized in pixels. Point sizes are converted at
 * a fixed 96 dpi and rounded, so text keeps the same pixel height whatever dpi the display
 * reports.
 */
#include "ui/fonts.h"

#include <QStringList>

#include <cmath>

namespace ktv::ui {

void install_font_substitutions()
{
    const QString chinese = QStringLiteral("WenQuanYi Zen Hei");
    const QString sans = QStringLiteral("DejaVu Sans");
    const QString serif = QStringLiteral("DejaVu Serif");
    // Each family is replaced by its listed fonts in order: the Chinese names try the CJK font
    // first, the Latin names try DejaVu first and fall back to the CJK font for Chinese glyphs.
    const struct
    {
        QString family;
        QStringList substitutes;
    } table[] = {
        {QStringLiteral(u"宋体"), {chinese, sans}},
        {QStringLiteral(u"黑体"), {chinese, sans}},
        {QStringLiteral(u"楷体_GB2312"), {chinese, sans}},
        {QStringLiteral(u"仿宋_GB2312"), {chinese, sans}},
        {QStringLiteral("MS Sans Serif"), {sans, chinese}},
        {QStringLiteral("Times New Roman"), {serif, chinese}},
    };
    for (const auto &row : table) {
        // Called again (several programs' screens in one test), the lists stay as they are.
        if (QFont::substitutes(row.family).isEmpty())
            QFont::insertSubstitutions(row.family, row.substitutes);
    }
}

int points_to_pixels(double points)
{
    // 96/72 is 4/3 pixels per point, so 11 pt is 14.67 px and rounds to 15.
    return int(std::lround(points * 96.0 / 72.0));
}

QFont pixel_font(const QString &family, double points, bool bold)
{
    return font_of_pixels(family, points_to_pixels(points), bold);
}

QFont font_of_pixels(const QString &family, int pixels, bool bold)
{
    QFont font(family);
    // A pixel size replaces any point size, so the height stays fixed regardless of the screen's
    // dpi.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace ktv::ui
