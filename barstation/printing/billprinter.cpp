/*
 * Renders text lines with one QPainter, either to the default printer or to the PDF file named by
 * KTV_PRINT_TO_PDF. Lines are drawn one line-spacing apart, and a new page starts whenever the
 * next line would run past the page's bottom.
 */
#include "printing/billprinter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace ktv::barstation {

bool print_lines(const QStringList &lines, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString pdf = qEnvironmentVariable("KTV_PRINT_TO_PDF");
    // PrinterResolution uses device pixels. The font metrics are taken against painter.device(),
    // so the line spacing matches the coordinates drawText uses.
    QPrinter printer(QPrinter::PrinterResolution);
    if (!pdf.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    } else {
        const QPrinterInfo target = QPrinterInfo::defaultPrinter();
        if (target.isNull())
            return fail(QStringLiteral(u"没有安装默认打印机。"));
        printer.setPrinterName(target.printerName());
    }
    printer.setDocName(QStringLiteral("barstation"));

    QPainter painter;
    if (!painter.begin(&printer)) {
        return fail(pdf.isEmpty() ? QStringLiteral(u"打印机“%1”未就绪。").arg(printer.printerName())
                                  : QStringLiteral(u"无法写入文件“%1”。").arg(pdf));
    }
    QFont font(QStringLiteral(u"宋体"));
    font.setPointSizeF(10);
    painter.setFont(font);
    // The metrics are taken only after the font is set on the painter, so they describe the font
    // as the printer will render it.
    const QFontMetrics metrics(painter.font(), painter.device());
    const QRect page = painter.viewport();
    const int step = metrics.lineSpacing();
    int y = metrics.ascent();
    // A single-space line goes first, so the job always starts with a blank line, even for an
    // empty list.
    const QStringList printed = QStringList{QStringLiteral(" ")} + lines;
    for (const QString &line : printed) {
        // y is the baseline. A page break happens only if the line's descent would cross the
        // viewport bottom, and the new page starts again one ascent down.
        if (y + metrics.descent() > page.height()) {
            if (!printer.newPage()) {
                painter.end();
                return fail(QStringLiteral(u"打印机“%1”无法换页。").arg(printer.printerName()));
            }
            y = metrics.ascent();
        }
        painter.drawText(0, y, line);
        y += step;
    }
    if (!painter.end())
        return fail(QStringLiteral(u"打印任务未能完成。"));
    return true;
}

}  // namespace ktv::barstation
