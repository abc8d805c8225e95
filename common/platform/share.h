#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/**
 * Publishing a folder as a network share: a Samba user share, read-only for
 * guests, made with "net usershare add <name> <path> <remark> Everyone:R
 * guest_ok=y" (the program of KTV_SHARE_CMD, default "net usershare add",
 * started without a shell). Tests replace the runner.
 */
namespace ktv::platform {

/** Runs \a program with \a arguments; returns its exit code, or -1 when it could not run. */
using ShareRunner = std::function<int(const QString &program, const QStringList &arguments)>;

/** Replaces the runner (tests); an empty function restores the real one. */
void set_share_runner(ShareRunner runner);

/** The command line publish_share() runs, program first. */
QStringList share_command(const QString &name, const QString &path, const QString &remark);

/** Publishes \a path as share \a name with \a remark; true when the command succeeded. */
bool publish_share(const QString &name, const QString &path, const QString &remark);

}  // namespace ktv::platform
