#pragma once

#include <QPixmap>

/**
 * The set-up tool's pictures, drawn when first needed: the decorative
 * picture of the main window, its hint picture and the strip of remote
 * control pictures (one cell per remote type).
 */
namespace ktv::roomprep::pictures {

/** The main window's picture, 246 x 364. */
QPixmap main_picture();
/** The hint shown over the picture, 155 x 54. */
QPixmap hint_picture();
/** The strip of three remote pictures, each cell 57 x 89. */
QPixmap remote_strip();
/** Cell \a n (0 … 2) of the remote strip; a null pixmap for any other n. */
QPixmap remote_cell(int n);

}  // namespace ktv::roomprep::pictures
