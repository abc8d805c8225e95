#pragma once

#include <QFont>
#include <QString>

/**
 * Fonts of the screens. The screens ask for the Windows fonts they were laid
 * out with ("宋体", "MS Sans Serif", ...) and give sizes in points at 96 dpi,
 * laid out in pixels: the same size on every display.
 */
namespace ktv::ui {

/** Maps the Windows font names the screens use to fonts a Debian desktop has. Call once at start. */
void install_font_substitutions();

/** Pixels of \a points at 96 dpi, rounded (9 pt is 12 px, 9.75 pt 13 px). */
int points_to_pixels(double points);

/** A font of \a family at \a points, sized in pixels at 96 dpi. */
QFont pixel_font(const QString &family, double points, bool bold = false);

/** A font of \a family \a pixels high. */
QFont font_of_pixels(const QString &family, int pixels, bool bold = false);

}  // namespace ktv::ui
