#pragma once

#include <QImage>
#include <QString>

namespace ktv::ui {

/**
 * The QR code of \a text (UTF-8, error correction level M) as a black and
 * white picture, \a module_px pixels a module, with the quiet zone of four
 * modules around it; a null image when the text does not fit a QR code.
 */
QImage qr_image(const QString &text, int module_px);

}  // namespace ktv::ui
