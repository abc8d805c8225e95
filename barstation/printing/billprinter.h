#pragma once

#include <QString>
#include <QStringList>

namespace ktv::barstation {

/**
 * Prints lines of text as one job on the default printer, in "宋体" at 10
 * points with the printer's default page settings: one blank first line, then
 * the lines in order, a new page when a page is full. With KTV_PRINT_TO_PDF
 * set to a file name the job goes into that PDF file instead (venues without
 * a printer, tests). False with the printing service's reason in \a error.
 */
bool print_lines(const QStringList &lines, QString *error);

}  // namespace ktv::barstation
