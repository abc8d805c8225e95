#include "platform/safecopy.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

namespace ktv::platform {
namespace {

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

bool passes_quick_check(const QString &path, QString *why)
{
    sqlite3 *db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *why = QStringLiteral("not a database");
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        ok = text && qstrcmp(text, "ok") == 0;
    }
    if (!ok)
        *why = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}

}  // namespace

bool safe_copy(const QString &source, const QString &target, CopyCheck check, QString *error,
               const CopyProgress &progress)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));

    const QFileInfo target_info(target);
    QTemporaryFile tmp(target_info.absolutePath() + u'/' + u'.' + target_info.fileName()
                       + QStringLiteral(".part-XXXXXX"));
    if (!tmp.open())
        return fail(error, QStringLiteral("cannot write beside %1: %2").arg(target, tmp.errorString()));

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
        if (tmp.write(buffer.constData(), n) != n)
            return fail(error, QStringLiteral("write error on %1: %2").arg(target, tmp.errorString()));
        done += n;
        if (progress && !progress(done, total))
            return fail(error, QStringLiteral("copy cancelled"));
    }
    if (done != total)
        return fail(error, QStringLiteral("%1 changed while it was copied").arg(source));
    if (!tmp.flush() || ::fsync(tmp.handle()) != 0)
        return fail(error, QStringLiteral("cannot flush %1").arg(target));

    if (check == CopyCheck::Database) {
        QString why;
        if (!passes_quick_check(tmp.fileName(), &why))
            return fail(error, QStringLiteral("the copy of %1 is damaged (%2)").arg(source, why));
    }

    tmp.setPermissions(in.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    const QByteArray from = QFile::encodeName(tmp.fileName());
    const QByteArray to = QFile::encodeName(target);
    tmp.close();
    if (std::rename(from.constData(), to.constData()) != 0)
        return fail(error, QStringLiteral("cannot replace %1").arg(target));
    tmp.setAutoRemove(false);
    return true;
}

}  // namespace ktv::platform
