/*
 * Draws the set-up tool's pictures with QPainter at fixed pixel sizes: a decorative main picture,
 * a speech-bubble hint and a strip of three remote controls. All three remotes come from one
 * helper that fits a body and a grid of buttons inside one cell. remote_cell cuts a single cell
 * out of a strip that is drawn on the first call and kept in a function-local static, so later
 * calls only copy pixels.
 */
#include "tool/pictures.h"

#include "ui/fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ktv::roomprep::pictures {

namespace {

// Size of one remote cell; the strip is three cells wide, and remote_cell slices it at multiples
// of cell_w.
constexpr int cell_w = 57;
constexpr int cell_h = 89;

/** One remote control: body, a screen strip and \a rows x \a cols buttons in \a accent. */
void draw_remote(QPainter &p, const QRect &cell, const QColor &body, const QColor &accent, int rows, int cols)
{
    // The body is inset 8 pixels at each side and 3 at top and bottom, so a 57 x 89 cell gives a
    // 41 x 83 shell.
    const QRectF shell = QRectF(cell).adjusted(8, 3, -8, -3);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(body);
    p.drawRoundedRect(shell, 9, 9);
    p.setBrush(QColor(0xC8, 0x20, 0x20));
    p.drawEllipse(QPointF(shell.center().x(), shell.top() + 8), 4, 4);
    const qreal top = shell.top() + 18;
    // Buttons share the shell width less a 4-pixel margin at each side, and the height from 18
    // below the shell top to 6 above its bottom. For the first remote (5 rows, 3 columns) gap_x =
    // (41 - 8) / 3 = 11 and gap_y = (86 - 6 - 21) / 5 = 11.8.
    const qreal gap_x = (shell.width() - 8) / cols;
    const qreal gap_y = (shell.bottom() - 6 - top) / rows;
    p.setBrush(accent);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const QPointF centre(shell.left() + 4 + gap_x * (c + 0.5), top + gap_y * (r + 0.5));
            // The radius is 30 % of the smaller gap, so neighbouring buttons keep apart; with gaps
            // of 11 and 11.8 it is 3.3.
            p.drawEllipse(centre, qMin(gap_x, gap_y) * 0.3, qMin(gap_x, gap_y) * 0.3);
        }
    }
}

}  // namespace

QPixmap main_picture()
{
    QPixmap pix(246, 364);
    pix.fill(Qt::black);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 364);
    sky.setColorAt(0, QColor(0x1A, 0x10, 0x4A));
    sky.setColorAt(1, QColor(0x7A, 0x1E, 0x6A));
    p.fillRect(pix.rect(), sky);

    // A microphone with a few notes around it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD8, 0xD8, 0xE0));
    p.drawEllipse(QPointF(123, 150), 34, 34);
    p.setBrush(QColor(0x50, 0x50, 0x58));
    p.drawRoundedRect(QRectF(113, 180, 20, 90), 6, 6);
    p.setPen(QPen(QColor(0x90, 0x90, 0x98), 1.5));
    // Seven vertical lines, 8 pixels apart from -24 to 24 around the centre, make the grille of
    // the microphone head.
    for (int i = -24; i <= 24; i += 8)
        p.drawLine(QPointF(123 + i, 126), QPointF(123 + i, 174));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xD0, 0x40));
    const QPointF notes[] = {{50, 90}, {196, 110}, {60, 230}, {190, 240}};
    for (const QPointF &n : notes) {
        p.drawEllipse(n, 8, 6);
        p.fillRect(QRectF(n.x() + 6, n.y() - 28, 2.5, 28), QColor(0xFF, 0xD0, 0x40));
    }

    p.setPen(QColor(0xFF, 0xF0, 0xC0));
    p.setFont(ui::font_of_pixels(QStringLiteral("黑体"), 26, true));
    p.drawText(QRect(0, 290, 246, 36), Qt::AlignCenter, QStringLiteral("澜屿KTV"));
    p.setFont(ui::font_of_pixels(QStringLiteral("宋体"), 15));
    p.drawText(QRect(0, 326, 246, 24), Qt::AlignCenter, QStringLiteral("包厢端设置"));
    return pix;
}

QPixmap hint_picture()
{
    QPixmap pix(155, 54);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1, 1, 153, 40), 8, 8);
    QPolygonF tail;
    tail << QPointF(30, 40) << QPointF(22, 53) << QPointF(46, 40);
    bubble.addPolygon(tail);
    // simplified() merges the tail into the rounded rectangle, so the outline is stroked as one
    // shape with no seam where the two overlap.
    bubble = bubble.simplified();
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
    p.setBrush(QColor(0xFF, 0xFF, 0x80));
    p.drawPath(bubble);
    p.setPen(Qt::black);
    p.setFont(ui::font_of_pixels(QStringLiteral("宋体"), 14));
    p.drawText(QRect(1, 1, 153, 40), Qt::AlignCenter, QStringLiteral("单击这里设置本机"));
    return pix;
}

QPixmap remote_strip()
{
    QPixmap pix(cell_w * 3, cell_h);
    pix.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    draw_remote(p, QRect(0, 0, cell_w, cell_h), QColor(0x30, 0x30, 0x40), QColor(0xC0, 0xC0, 0xD0), 5, 3);
    draw_remote(p, QRect(cell_w, 0, cell_w, cell_h), QColor(0xE8, 0xE8, 0xE8), QColor(0x20, 0x60, 0xC0), 4, 3);
    draw_remote(p, QRect(cell_w * 2, 0, cell_w, cell_h), QColor(0x80, 0x10, 0x10), QColor(0xFF, 0xD0, 0x40), 6, 2);
    return pix;
}

QPixmap remote_cell(int n)
{
    // Out-of-range indexes return before the strip is ever drawn.
    if (n < 0 || n > 2)
        return {};
    // Drawn on the first valid call and then kept. For example, n = 2 copies columns 114 to 170 of
    // the strip.
    static const QPixmap strip = remote_strip();
    return strip.copy(n * cell_w, 0, cell_w, cell_h);
}

}  // namespace ktv::roomprep::pictures
