#pragma once

#include <QRect>

/**
 * The part of the display a program lays its windows out in. On a venue's
 * computer that is the whole primary display (the room's television, the bar's
 * monitor); the demo puts the bar station and two rooms side by side on one
 * desktop by giving each program its own area in KTV_SCREEN_AREA.
 */
namespace ktv::ui {

/**
 * KTV_SCREEN_AREA ("x,y,width,height" in the program's pixels) when it is
 * set and well formed, else the primary display's geometry; an empty
 * rectangle when there is neither.
 */
QRect display_area();

/** Parses "x,y,width,height" (width and height above 0); an empty rectangle for anything else. */
QRect parse_area(const QString &text);

}  // namespace ktv::ui
