// Draws the room console's artwork: the menu background with its six entries,
// the six frames of the heart cursor, the language strip, the backgrounds of
// the list, singer and queue screens, the row strip of the drink page, the
// decorative pictures of the wav folder and the key-click sound.
// Usage: artwork_gen <output folder>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <cstdint>

namespace {

const QString cjk_font = QStringLiteral("WenQuanYi Zen Hei");

// Every text drawn here uses this CJK family so the Chinese labels render; only the pixel size and
// weight change.
QFont font_px(int px, bool bold = false)
{
    QFont f(cjk_font);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Traces a heart from the bottom tip at cy + 0.9·s through two mirrored cubic lobes that meet at a
// notch at cy − 0.45·s. For example, size 30 gives s = 15, the tip at cy + 13.5 and the notch at
// cy − 6.75.
QPainterPath heart_path(double cx, double cy, double size)
{
    QPainterPath path;
    const double s = size / 2.0;
    path.moveTo(cx, cy + s * 0.9);
    path.cubicTo(cx - s * 1.6, cy - s * 0.1, cx - s * 0.7, cy - s * 1.3, cx, cy - s * 0.45);
    path.cubicTo(cx + s * 0.7, cy - s * 1.3, cx + s * 1.6, cy - s * 0.1, cx, cy + s * 0.9);
    return path;
}

// A linear congruential step advances the seed twice for each star, once for x and once for y, so
// the same seed always gives the same sky. w and h must be positive, because they are used as
// moduli.
void draw_stars(QPainter &p, int w, int h, int count, std::uint32_t seed)
{
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = int((seed >> 8) % std::uint32_t(w));
        seed = seed * 1103515245u + 12345u;
        const int y = int((seed >> 8) % std::uint32_t(h));
        // The alpha is 60 + seed % 150, so the stars range from alpha 60 to 209.
        p.setPen(QColor(255, 255, 255, 60 + int(seed % 150)));
        p.drawPoint(x, y);
    }
}

bool menu_background(const QString &out)
{
    QImage img(640, 480, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(0x10, 0x00, 0x30));
    sky.setColorAt(1, QColor(0x00, 0x00, 0x00));
    p.fillRect(img.rect(), sky);
    // With a fixed seed the menu sky is the same on every run.
    draw_stars(p, 640, 480, 220, 7);
    // A stage of light behind the entries.
    QRadialGradient glow(190, 250, 260);
    glow.setColorAt(0, QColor(0x60, 0x20, 0x80, 120));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(img.rect(), glow);
    const char16_t *entries[] = {u"代號點歌", u"字數點歌", u"歌星點歌", u"語種點歌", u"影視欣賞", u"呼叫服務"};
    p.setFont(font_px(34, true));
    for (int i = 0; i < 6; ++i) {
        // The rows are 65 apart: row 0 starts at y 78 and row 5 at y 403, and every entry is
        // right-aligned in a 216-wide box.
        const QRect box(110, 78 + 65 * i, 216, 40);
        p.setPen(QColor(0x40, 0x00, 0x40));
        // The dark shadow is drawn first, offset by (2, 2), so the gold text painted next lies on
        // top of it.
        p.drawText(box.translated(2, 2), Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf16(entries[i]));
        // The gradient spans only this row's box, so each entry runs from pale to deep gold over
        // its own height.
        QLinearGradient gold(0, box.top(), 0, box.bottom());
        gold.setColorAt(0, QColor(0xFF, 0xF0, 0x90));
        gold.setColorAt(1, QColor(0xFF, 0xA0, 0x20));
        p.setPen(QPen(QBrush(gold), 1));
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf16(entries[i]));
    }
    // A thin frame round the entry panel on the right.
    p.setPen(QPen(QColor(0xC0, 0x80, 0xFF), 2));
    p.drawRoundedRect(QRect(392, 70, 220, 300), 12, 12);
    return img.save(out);
}

bool heart_frame(const QString &out, int frame)
{
    QImage img(36, 36, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // frame indexes this six-entry table, so it must be 0..5. The heart shrinks to 0.80 of full
    // size at frame 3 and grows back.
    const double beat[6] = {1.0, 0.92, 0.84, 0.80, 0.86, 0.95};
    // The hue steps by 4 for each frame and wraps past 360. For example, frame 3 gives 357 and
    // frame 5 gives 365 % 360 = 5.
    const QColor colour = QColor::fromHsv((345 + frame * 4) % 360, 220, 255);
    // At frame 3 the size is 30 × 0.80 = 24, so s = 12 and the tip sits at y 19 + 10.8.
    const QPainterPath heart = heart_path(18, 19, 30 * beat[frame]);
    // The highlight centre lies up and to the left of the heart's centre (18, 19), so the lit side
    // is the upper left.
    QRadialGradient shine(14, 12, 18);
    shine.setColorAt(0, colour.lighter(160));
    shine.setColorAt(1, colour.darker(120));
    p.fillPath(heart, shine);
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 180), 1.2));
    p.drawPath(heart);
    return img.save(out);
}

bool language_strip(const QString &out)
{
    QImage img(182, 62, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font_px(24, true));
    p.setPen(QColor(0xFF, 0x00, 0x00));
    const char16_t *tops[] = {u"粤", u"台", u"英", u"日"};
    for (int i = 0; i < 4; ++i) {
        // The columns are at x 0, 50, 100 and 150, each 32 wide, so the last one ends at 182, the
        // width of the image.
        const QRect column(50 * i, 0, 32, 62);
        // Each column is split at y 31: the top half holds its own character and the bottom half
        // the shared one.
        p.drawText(column.adjusted(0, 0, 0, -31), Qt::AlignCenter, QString::fromUtf16(tops[i]));
        p.drawText(column.adjusted(0, 31, 0, 0), Qt::AlignCenter, QStringLiteral("语"));
    }
    return img.save(out);
}

bool plain_background(const QString &out, int w, int h, QColor top, QColor bottom, std::uint32_t seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    // The star count grows with the area. For example, 800×600 gives 192 stars and 225×325 gives
    // 29, with integer division.
    draw_stars(p, w, h, w * h / 2500, seed);
    // Soft notes along the lower edge.
    p.setPen(Qt::NoPen);
    // There is one note for each 60 px of width: 13 at 800 wide and 3 at 225. Their height cycles
    // through three steps of 12 px using i % 3.
    for (int i = 0; i < w / 60; ++i) {
        p.setBrush(QColor(255, 255, 255, 40));
        const int x = 20 + i * 60;
        const int y = h - 30 - (i % 3) * 12;
        p.drawEllipse(QPoint(x, y), 7, 5);
        // The stem rises 22 px from just right of the note's centre and uses the same faint white
        // as the note head.
        p.fillRect(QRect(x + 5, y - 22, 2, 22), QColor(255, 255, 255, 40));
    }
    return img.save(out);
}

bool picture(const QString &out, int index)
{
    QImage img(137, 153, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Stepping the hue by 67 gives each picture its own tint: 0, 67, 134 and 201 for indexes 0..3.
    const QColor base = QColor::fromHsv((index * 67) % 360, 160, 200);
    QLinearGradient g(0, 0, 137, 153);
    g.setColorAt(0, base.lighter(130));
    g.setColorAt(1, base.darker(170));
    p.fillRect(img.rect(), g);
    // A microphone.
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 2));
    p.drawRoundedRect(QRect(58, 70, 20, 60), 6, 6);
    QRadialGradient head(64, 50, 24);
    head.setColorAt(0, QColor(0xF0, 0xF0, 0xF0));
    head.setColorAt(1, QColor(0x70, 0x70, 0x70));
    p.setBrush(head);
    p.drawEllipse(QPoint(68, 52), 22, 22);
    p.setPen(QColor(255, 255, 255, 200));
    p.setFont(font_px(16, true));
    p.drawText(QRect(0, 130, 137, 22), Qt::AlignCenter, QStringLiteral("KTV %1").arg(index + 1));
    // The picture is written as JPEG at quality 90 whatever the extension of out.
    return img.save(out, "JPG", 90);
}

/**
 * The strip under each item of the drink page (234x40, stretched): a glass at
 * the left, a price tag behind the price and arrows either side of the
 * quantity, which the left and right keys change.
 */
bool drink_row(const QString &out)
{
    QImage img(234, 40, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 40);
    g.setColorAt(0, QColor(0x30, 0x30, 0xFF));
    g.setColorAt(0.5, QColor(0x10, 0x10, 0xC0));
    g.setColorAt(1, QColor(0x00, 0x00, 0x80));
    p.fillRect(img.rect(), g);
    p.setPen(QPen(QColor(0x80, 0xA0, 0xFF), 1));
    // A light line along the top row separates stacked strips from each other.
    p.drawLine(0, 0, 234, 0);
    // A wine glass.
    QPainterPath glass;
    // The rim runs from x 8 to 24 at y 8, the bowl curves down to the foot point (16, 22), and the
    // stem and base are drawn separately below.
    glass.moveTo(8, 8);
    glass.lineTo(24, 8);
    glass.cubicTo(24, 20, 18, 22, 16, 22);
    glass.cubicTo(14, 22, 8, 20, 8, 8);
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 200), 1.2));
    p.setBrush(QColor(0xC0, 0x20, 0x40, 200));
    p.drawPath(glass);
    p.drawLine(16, 22, 16, 31);
    p.drawLine(11, 32, 21, 32);
    // Arrows round the quantity.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE0, 0x60));
    // The left arrow points left, with its tip at x 160; the right one mirrors it with its tip at
    // x 229, leaving 222 − 167 = 55 px for the quantity.
    p.drawPolygon(QPolygonF({QPointF(160, 20), QPointF(167, 14), QPointF(167, 26)}));
    p.drawPolygon(QPolygonF({QPointF(229, 20), QPointF(222, 14), QPointF(222, 26)}));
    return img.save(out);
}

/**
 * A decaying tone, 16-bit mono PCM at 22 050 Hz; \a second_hz, when given,
 * sounds in the second half (a two-note chime).
 */
bool tone_sound(const QString &out, double hz, int ms, double decay, double second_hz = 0)
{
    const int rate = 22050;
    // Integer arithmetic gives the sample count. For example, 40 ms gives 882 samples and 600 ms
    // gives 13 230.
    const int samples = rate * ms / 1000;
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        // In a chime the second half restarts t at 0, so the second note begins at full strength
        // with its own decay instead of carrying on the first one's.
        const bool second = second_hz > 0 && i >= samples / 2;
        const double t = double(second ? i - samples / 2 : i) / rate;
        // The 0.6 scale keeps the peak near 19 660, well inside int16. With decay 120 a 40 ms
        // click falls to exp(−4.8), under 1% of its start.
        const double v = std::sin(2 * M_PI * (second ? second_hz : hz) * t) * std::exp(-t * decay) * 0.6;
        const auto s = std::int16_t(std::lround(v * 32767));
        // Each sample is written low byte first, matching the little-endian layout that WAV
        // expects.
        pcm.append(char(s & 0xFF));
        pcm.append(char((s >> 8) & 0xFF));
    }
    auto le32 = [](QByteArray &b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [](QByteArray &b, std::uint16_t v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    QByteArray wav("RIFF");
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of fmt chunk and 8 of
    // data header make 36, plus the samples.
    le32(wav, std::uint32_t(36 + pcm.size()));
    wav += "WAVEfmt ";
    le32(wav, 16);
    // The fmt fields in order are PCM format 1, one channel, the sample rate, a byte rate of rate
    // × 2 = 44 100, a block align of 2 and 16 bits.
    le16(wav, 1);
    le16(wav, 1);
    le32(wav, rate);
    le32(wav, rate * 2);
    le16(wav, 2);
    le16(wav, 16);
    wav += "data";
    le32(wav, std::uint32_t(pcm.size()));
    wav += pcm;
    QFile f(out);
    // Success needs both the open and a full-length write; a short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

}  // namespace

int main(int argc, char *argv[])
{
    // A QGuiApplication must exist before QFont and text drawing work, so it is built before any
    // picture.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: artwork_gen <output folder>\n";
        // Exit status 2 marks a usage error, and 1 marks a folder or write failure.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates the output folder itself, since wav sits inside it.
    if (!QDir().mkpath(out.filePath(QStringLiteral("wav")))) {
        QTextStream(stderr) << "artwork_gen: cannot create " << out.path() << "\n";
        return 1;
    }
    // ok collects every result. Writing "step && ok" keeps each step running even after an earlier
    // failure, which "ok && step" would skip.
    bool ok = menu_background(out.filePath(QStringLiteral("menu_bg.png")));
    for (int i = 0; i < 6; ++i)
        ok = heart_frame(out.filePath(QStringLiteral("heart%1.png").arg(i)), i) && ok;
    ok = language_strip(out.filePath(QStringLiteral("langall.png"))) && ok;
    ok = plain_background(out.filePath(QStringLiteral("list_bg.png")), 800, 600, QColor(0x00, 0x00, 0xC0),
                          QColor(0x00, 0x00, 0x50), 11) && ok;
    ok = plain_background(out.filePath(QStringLiteral("star_bg.png")), 800, 600, QColor(0xFF, 0x80, 0xFF),
                          QColor(0x80, 0x20, 0x90), 23) && ok;
    ok = plain_background(out.filePath(QStringLiteral("queue_bg.png")), 225, 325, QColor(0x00, 0x00, 0xFF),
                          QColor(0x00, 0x00, 0x60), 31) && ok;
    ok = drink_row(out.filePath(QStringLiteral("drink_row.png"))) && ok;
    // Pictures and the click sound for a venue's wav folder.
    for (int i = 0; i < 4; ++i)
        ok = picture(out.filePath(QStringLiteral("wav/star%1.jpg").arg(i + 1)), i) && ok;
    // A short click: 40 ms of a decaying 2 kHz tone.
    ok = tone_sound(out.filePath(QStringLiteral("wav/keyin.wav")), 2000, 40, 120) && ok;
    // The bar station's alert for each kind of call, each its own chime.
    if (!QDir().mkpath(out.filePath(QStringLiteral("bar_wav"))))
        ok = false;
    // Each alert is a 600 ms chime with decay 4, so each 300 ms half falls to about exp(−1.2) ≈
    // 0.30 by its end. The two frequencies set the note order.
    const struct { const char *name; double first, second; } alerts[] = {
        {"WAITE", 880, 660}, {"WINE", 988, 784}, {"DISC", 784, 988}, {"CAFE", 659, 880}, {"COCO", 1047, 784},
    };
    // If bar_wav could not be made, these writes fail too, and ok is already false.
    for (const auto &a : alerts)
        ok = tone_sound(out.filePath(QStringLiteral("bar_wav/%1.wav").arg(QLatin1String(a.name))), a.first, 600, 4,
                        a.second) && ok;
    // The menu background also as a BMP, the form older installations keep.
    ok = QImage(out.filePath(QStringLiteral("menu_bg.png"))).save(out.filePath(QStringLiteral("menu_bg.bmp"))) && ok;
    // A single message covers any failed write; the exit status is 1 either way.
    if (!ok) {
        QTextStream(stderr) << "artwork_gen: a picture could not be written\n";
        return 1;
    }
    return 0;
}
