#include "platform/safecopy.h"

#include "platform/filestamp.h"
#include "platform/regularfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace ktv::platform {
namespace {

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

/**
 * A source changed this close to the start of its copy may change again within
 * the file system's time resolution without getting another stamp.
 */
constexpr qint64 settle_ns = qint64(2) * 1000000000;

/** True when \a in still holds the bytes whose hash is \a copied (read again from the start). */
bool same_content(QFile &in, const QByteArray &copied)
{
    if (!in.seek(0))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    return hash.result() == copied;
}

}  // namespace

bool safe_copy(const QString &source, const QString &target, const CopyCheck &check, QString *error,
               const CopyProgress &progress)
{
    QFile in(source);
    QString unreadable;
    if (!open_regular_file(in, &unreadable))
        return fail(error, unreadable);

    const QFileInfo target_info(target);
    QTemporaryFile tmp(target_info.absolutePath() + u'/' + u'.' + target_info.fileName()
                       + QStringLiteral(".part-XXXXXX"));
    if (!tmp.open())
        return fail(error, QStringLiteral("cannot write beside %1: %2").arg(target, tmp.errorString()));

    // The source is written while it is copied (the bar saving its catalogue): a copy
    // whose source changed meanwhile may mix old and new bytes and is not used.
    FileStamp opened;
    const bool stamped = stamp_open_file(in.handle(), &opened);
    // A source changed just before may change again unseen by its stamp: its bytes are compared.
    const bool recent = !stamped || !settled(opened, now_ns(), settle_ns);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qint64 total = in.size();
    qint64 done = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    if (progress && !progress(0, total))
        return fail(error, QStringLiteral("copy cancelled"));
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return fail(error, QStringLiteral("read error on %1: %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        if (recent)
            hash.addData(QByteArrayView(buffer.constData(), n));
        if (tmp.write(buffer.constData(), n) != n)
            return fail(error, QStringLiteral("write error on %1: %2").arg(target, tmp.errorString()));
        done += n;
        if (progress && !progress(done, total))
            return fail(error, QStringLiteral("copy cancelled"));
    }
    FileStamp after;
    if (done != total || !stamped || !stamp_open_file(in.handle(), &after) || after != opened
        || (recent && !same_content(in, hash.result())))
        return fail(error, QStringLiteral("%1 changed while it was copied").arg(source));
    if (!tmp.flush() || ::fsync(tmp.handle()) != 0)
        return fail(error, QStringLiteral("cannot flush %1").arg(target));

    if (check.verify) {
        QString why;
        if (!check.verify(tmp.fileName(), &why))
            return fail(error, QStringLiteral("the copy of %1 is damaged (%2)").arg(source, why));
    }

    std::shared_ptr<void> held;  // let go after the rename
    if (check.hold_target) {
        QString why;
        held = check.hold_target(target, &why);
        if (!held)
            return fail(error, QStringLiteral("cannot replace %1: %2").arg(target, why));
    }

    tmp.setPermissions(QFileInfo(source).permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    const QByteArray from = QFile::encodeName(tmp.fileName());
    const QByteArray to = QFile::encodeName(target);
    tmp.close();
    if (std::rename(from.constData(), to.constData()) != 0)
        return fail(error, QStringLiteral("cannot replace %1").arg(target));
    tmp.setAutoRemove(false);
    return true;
}

}  // namespace ktv::platform
