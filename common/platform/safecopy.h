#pragma once

#include <QString>

#include <functional>

namespace ktv::platform {

enum class CopyCheck {
    None,      ///< any file
    Database,  ///< the copy must pass SQLite's quick check
};

/** Called with bytes done and total; return false to cancel. */
using CopyProgress = std::function<bool(qint64 done, qint64 total)>;

/**
 * Copies \a source over \a target through a temporary file beside the target:
 * copy, flush, check, then rename. A failed, cancelled or torn copy leaves the
 * old target as it was; so does a source that changed while it was copied
 * (its stamp moved, or, when it had changed just before, its bytes read again
 * differ from those copied). The execute bits of the source are kept. A database
 * copy also clears the rollback journal and write-ahead log of the database it
 * replaces (see OldDatabase in the source), and refuses while another program
 * holds that database; only regular files are copied.
 * Returns false with a reason in \a error on failure.
 */
bool safe_copy(const QString &source, const QString &target, CopyCheck check,
               QString *error = nullptr, const CopyProgress &progress = {});

}  // namespace ktv::platform
