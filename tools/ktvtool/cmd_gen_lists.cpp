// gen-lists: the set-up tool's song list generator without a screen.
#include "command.h"

#include "library/generator.h"
#include "platform/paths.h"

#include <cstdio>

namespace {

using ktv::library::Step;

int gen_lists(const QStringList &args)
{
    // Without --steps, all four steps run in this order.
    QList<Step> steps{Step::Code, Step::Words, Step::Singers, Step::Langs};
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Only "--steps VALUE" is accepted. Any other argument, or --steps with no value, gives
        // the usage text. A later --steps replaces an earlier one, because steps is cleared each
        // time.
        if (args[i] == QLatin1String("--steps") && i + 1 < args.size()) {
            steps.clear();
            // SkipEmptyParts drops empty names, so "code,,words" works, and "," leaves the list
            // empty, which is caught below.
            const QStringList names = args[++i].split(u',', Qt::SkipEmptyParts);
            for (const QString &name : names) {
                const QString n = name.trimmed();
                Step step;
                if (n == u"code")
                    step = Step::Code;
                else if (n == u"words")
                    step = Step::Words;
                else if (n == u"singers")
                    step = Step::Singers;
                else if (n == u"langs")
                    step = Step::Langs;
                else
                    return ktv_fail(QStringLiteral("unknown step '%1' (code, words, singers, langs)").arg(n));
                // Duplicates are dropped and the first order is kept: "langs,code,langs" leaves
                // steps as langs then code.
                if (!steps.contains(step))
                    steps << step;
            }
            if (steps.isEmpty())
                return ktv_fail(QStringLiteral("--steps needs at least one of code, words, singers, langs"));
        } else {
            return ktv_fail(QStringLiteral("usage: gen-lists [--steps code,words,singers,langs]"));
        }
    }

    const QString dir = ktv::platform::program_dir();
    ktv::library::Generator generator(dir);
    QStringList end_texts;
    // The end texts of all four steps are collected, whichever steps actually run.
    for (Step s : {Step::Code, Step::Words, Step::Singers, Step::Langs})
        end_texts << ktv::library::Generator::end_text(s);
    // Only a step's end text is printed, and it is flushed at once so a watching script sees each
    // step finish. All other progress text is dropped.
    generator.set_progress([&](const QString &text) {
        if (end_texts.contains(text)) {
            ktv_out(text.toLocal8Bit() + '\n');
            std::fflush(stdout);
        }
    });
    const ktv::library::GenerationResult result = generator.run_steps(steps);
    // Warnings are printed before the result is judged, so they also appear when the run fails.
    for (const QString &w : result.warnings)
        std::fprintf(stderr, "ktvtool: warning: %s\n", w.toLocal8Bit().constData());
    if (!result.ok)
        return ktv_fail(QStringLiteral("gen-lists in %1 failed: %2").arg(dir, result.error), 1);
    // The lists are written, but without what the warnings name: a script must notice.
    if (!result.warnings.isEmpty())
        return ktv_fail(QStringLiteral("gen-lists in %1: lists written with %2 warning(s), %3 song(s) left out")
                            .arg(dir)
                            .arg(result.warnings.size())
                            .arg(result.skipped_songs),
                        3);
    return 0;
}

const KtvCommand command("gen-lists",
                         "[--steps code,words,singers,langs]   (program folder: KTV_PROGRAM_DIR; "
                         "exit 3: written with warnings)",
                         gen_lists);

}  // namespace
