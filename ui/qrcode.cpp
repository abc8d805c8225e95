/*
 * Renders text as a QR code image with libqrencode, filling one square per dark module.
 */
#include "ui/qrcode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace ktv::ui {

QImage qr_image(const QString &text, int module_px)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol; the unique_ptr frees the result with
    // QRcode_free on every return.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M),
                                                     QRcode_free);
    if (!code || module_px < 1)
        return {};
    constexpr int quiet = 4;
    const int width = code->width;
    // For example, a 21-module symbol at 3 px is (21 + 8) * 3 = 87 px a side.
    const int side = (width + 2 * quiet) * module_px;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            if (code->data[y * width + x] & 1)
                painter.fillRect((x + quiet) * module_px, (y + quiet) * module_px, module_px, module_px, Qt::black);
        }
    }
    return image;
}

}  // namespace ktv::ui
