#pragma once

// Runs the build's ktvtool from a GoogleTest test.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include "file_limit.h"

/** What one ktvtool run gave: the exit code (-1 when it crashed or hung) and its output. */
struct ToolRun
{
    int code = -1;
    QByteArray out, err;
};

/**
 * Runs ktvtool with \a args, with KTV_PROGRAM_DIR set to \a program_dir when one is given,
 * its files limited to \a file_size_limit bytes when that is not negative.
 * Events keep flowing while it runs (the test programs have an application object), so a
 * server in the test process keeps answering it.
 * A crash or a run longer than \a timeout_ms fails the test.
 */
inline ToolRun ktvtool(const QStringList &args, const QString &program_dir = QString(), int timeout_ms = 120000,
                       qint64 file_size_limit = -1)
{
    QProcess p;
    // A full disk on demand: no file of the run may grow beyond the limit (a write beyond fails).
    if (file_size_limit >= 0)
        p.setChildProcessModifier([file_size_limit] { ktv::test::limit_file_size(file_size_limit); });
    if (!program_dir.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KTV_PROGRAM_DIR"), program_dir);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(KTV_BIN_DIR "/ktvtool"), args);
    const bool finished = QTest::qWaitFor([&]() { return p.state() == QProcess::NotRunning; }, timeout_ms);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    ToolRun run;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    const QString what = QStringLiteral("ktvtool ") + args.join(u' ');
    EXPECT_TRUE(finished) << what.toStdString() << ": no end within " << timeout_ms << " ms";
    EXPECT_NE(p.error(), QProcess::FailedToStart) << what.toStdString() << ": cannot start";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what.toStdString() << ": crashed";
    if (finished && p.exitStatus() == QProcess::NormalExit)
        run.code = p.exitCode();
    return run;
}
