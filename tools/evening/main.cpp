/*
 * Reads where the sample venue, the built programs, the screenshots and the printed bill are from
 * the command line. It refuses to start when a needed location is blank, then hands them to an
 * Evening that either walks through a guest's evening or, with --other-screens, takes pictures of
 * the screens the evening leaves out. Fonts and Qt translations are set up before any window is
 * built, so the bar station hosted here shows its Chinese text as its own program does. The exit
 * status is the run's result, or 2 for a missing option.
 */
#include "evening.h"

#include "ui/translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ktv_evening"));
    // Requests for these font families are served by the listed substitutes, tried in the order
    // given.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitutions(QStringLiteral(u"宋体"), {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("DejaVu Sans")});
    ktv::ui::install_qt_translations(&app);  // the screens it hosts, as their programs show them

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A guest's evening at a sample venue, step by step."));
    parser.addHelpOption();
    const QCommandLineOption venue(QStringLiteral("venue"), QStringLiteral("The sample venue."), QStringLiteral("DIR"));
    const QCommandLineOption bin(QStringLiteral("bin"), QStringLiteral("The built programs."), QStringLiteral("DIR"));
    const QCommandLineOption shots(QStringLiteral("screenshots"), QStringLiteral("Where the screenshots go."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption pdf(QStringLiteral("bill-pdf"), QStringLiteral("Where the bill is printed."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption others(QStringLiteral("other-screens"),
                                    QStringLiteral("Instead of the evening, the screens it does not pass: a song list, "
                                                   "the set-up tool and its settings, the bar's editors."));
    parser.addOptions({venue, bin, shots, pdf, others});
    // process() answers --help itself and stops the program on an unknown option, before the
    // checks below run.
    parser.process(app);
    const bool other_screens = parser.isSet(others);
    // Every option that takes a value is needed, except --bill-pdf together with --other-screens,
    // which prints no bill; options are compared by their names.
    for (const auto &option : {venue, bin, shots, pdf}) {
        if (parser.value(option).isEmpty() && !(other_screens && option.names() == pdf.names())) {
            std::fprintf(stderr, "ktv_evening: --%s is needed\n", qPrintable(option.names().first()));
            return 2;
        }
    }
    ktv::evening::Evening evening(
        {parser.value(venue), parser.value(bin), parser.value(shots), parser.value(pdf), other_screens});
    return other_screens ? evening.run_other_screens() : evening.run();
}
