#pragma once

#include "platform/safecopy.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

/**
 * The song library download of the set-up tool: four files copied from the
 * song server's share "mainpath" into the program folder, each through the
 * safe copy (a failed, cancelled or declined copy keeps the old local file).
 */
namespace ktv::library {

/** One file of the download: where it comes from, where it goes, what to say when it fails. */
struct DownloadItem
{
    QString source_rel;   ///< below "\\server\mainpath", e.g. "\sys\allstar.txt"
    QString target_rel;   ///< below the program folder, e.g. "\sys\allstar.txt"
    QString failure_text; ///< message box text when the copy fails
    platform::CopyCheck check = platform::CopyCheck::None;
};

/** The four files in the order they are copied. */
const std::vector<DownloadItem> &download_items();

/** The network path of \a item on \a server ("\\" + server + "\mainpath" + source). */
QString download_source(const QString &server, const DownloadItem &item);

/**
 * True when \a server can stand as the host part of a network path: not
 * empty, no path separators, not "." or "..". Anything else would let the
 * settings file point the copy outside the network map.
 */
bool valid_server_name(const QString &server);

/** What the download asks of the screen while it runs. Every member may be empty. */
struct DownloadHooks
{
    /** Before copy \a index starts (0-based) of \a count, with the native target. */
    std::function<void(int index, int count, const QString &target)> on_begin;
    /** Bytes copied so far; return false to cancel this copy. */
    platform::CopyProgress on_progress;
    /** The target exists: return true to replace it, false to keep it (counts as a cancelled copy). */
    std::function<bool(const QString &target)> confirm_replace;
    /** A copy failed: show \a text (the file's own message); \a reason is the technical cause. */
    std::function<void(const QString &text, const QString &reason)> on_failure;
};

/** Outcome of one download. */
struct DownloadResult
{
    int copied = 0;
    int failed = 0;
};

/**
 * Copies the four files from the server named by BOXSVR/SERVER_NAME of
 * "\sys\roomdesk.ini" (read again before each file, as the settings may
 * change between copies) into \a program_dir. A failure is reported through
 * the hooks and the next file is copied all the same.
 */
DownloadResult run_download(const QString &program_dir, const DownloadHooks &hooks);

}  // namespace ktv::library
