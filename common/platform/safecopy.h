#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace ktv::platform {

/**
 * What a safe copy checks before the copy takes the target's place. The
 * platform copies any file (CopyCheck::None); a layer above hands in its own
 * check, as the store does for database files (store::database_copy_check()).
 */
struct CopyCheck
{
    /** Checks the finished copy at \a copy; false with \a why when it must not take the target's place. */
    std::function<bool(const QString &copy, QString *why)> verify;
    /**
     * Readies \a target for its replacement; what it returns is held until
     * after the rename. Null (with \a why) refuses the copy.
     */
    std::function<std::shared_ptr<void>(const QString &target, QString *why)> hold_target;

    /** Any file, nothing checked or held. */
    static const CopyCheck None;
};

inline const CopyCheck CopyCheck::None{};

/** Called with bytes done and total; return false to cancel. */
using CopyProgress = std::function<bool(qint64 done, qint64 total)>;

/**
 * Copies \a source over \a target through a temporary file beside the target:
 * copy, flush, check, then rename. A failed, cancelled or torn copy leaves the
 * old target as it was; so does a source that changed while it was copied
 * (its stamp moved, or, when it had changed just before, its bytes read again
 * differ from those copied). The execute bits of the source are kept. A database
 * copy also clears the rollback journal and write-ahead log of the database it
 * replaces and refuses while another program holds that database (the check
 * \a check the store hands in); only regular files are copied.
 * Returns false with a reason in \a error on failure.
 */
bool safe_copy(const QString &source, const QString &target, const CopyCheck &check,
               QString *error = nullptr, const CopyProgress &progress = {});

}  // namespace ktv::platform
