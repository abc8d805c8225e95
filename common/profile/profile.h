#pragma once

#include "profile/settings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

/**
 * Windows-style profile (INI) files: roomdesk.ini, remox.ini, s_roomdesk.ini,
 * box_all.ini and the system profile all go through this one class.
 *
 * Reads behave like the 56-byte profile buffer of the original programs:
 * at most 55 bytes of a value come back (a double-byte character that would be
 * split is dropped), the text ends at the first NUL, a present empty value is ""
 * and not the default, and the default is cut the same way. Sections and keys
 * match without regard to case. Writes are atomic and keep every other line.
 *
 * The parsed content of the last files read is kept in the process and used
 * again while the file's size, times, inode and device stay the same; a file
 * changed within the last two seconds is always read afresh, so a change by
 * another program within one tick of the file system's clock is not missed.
 * Only regular files are read: a folder or a pipe under the name reads as a
 * missing file, at once, and so does a file longer than max_file_bytes (no
 * settings file is that long; reading it would only take the memory).
 *
 * The room settings file roomdesk.ini holds the shutdown password: every
 * write leaves it readable by its owner alone (0600). Other files keep the
 * permissions they had.
 */
namespace ktv {

class Profile
{
public:
    static constexpr qsizetype max_value_bytes = 55;
    /** Longest settings file read or rewritten: 16 MB. */
    static constexpr qint64 max_file_bytes = qint64(16) << 20;

    explicit Profile(QString path);

    const QString &path() const { return m_path; }

    /** The value as GBK bytes, cut to 55 bytes; \a fallback when the file, section or key is missing. */
    QByteArray read_str(QByteArrayView section, QByteArrayView key, QByteArrayView fallback) const;
    /** The same, converted to Unicode. */
    QString read_text(QByteArrayView section, QByteArrayView key, const QString &fallback) const;
    /** Leading decimal digits of the value; 0 when it does not start with a digit; \a fallback when missing. */
    int read_int(QByteArrayView section, QByteArrayView key, int fallback) const;
    /** True when the key is present (with any value). */
    bool contains(QByteArrayView section, QByteArrayView key) const;

    /**
     * Writes the key, creating file, section or key as needed, through a
     * temporary file and a rename. Refuses (returns false, error() says why)
     * a value holding CR or LF, a section or key holding CR, LF, '=' (key) or
     * ']' (section), and a file that exists but cannot be read whole (a
     * folder, a pipe, a file without read permission, a file longer than
     * max_file_bytes): every other line of it would be lost. A write that
     * fails on the way (a full disk) leaves the file as it was.
     */
    bool write_str(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    /** The same for Unicode text; refuses a character that has no GBK form. */
    bool write_text(QByteArrayView section, QByteArrayView key, const QString &value);

    /** One key to write: section, key and value as GBK bytes. */
    struct Entry
    {
        QByteArray section;
        QByteArray key;
        QByteArray value;
    };
    /**
     * Writes the keys in order in one rewrite of the file, giving the same
     * bytes as writing them one after the other. Writes nothing (returns
     * false) when any entry would be refused by write_str(), so a dialog's
     * settings are saved whole or not at all.
     */
    bool write_all(const QList<Entry> &entries);

    /** The same for a declared setting, with its default. */
    QByteArray read_str(const settings::Setting &setting) const
    {
        return read_str(setting.section, setting.key, setting.fallback);
    }
    QString read_text(const settings::Setting &setting) const;
    int read_int(const settings::Setting &setting) const;
    bool write_text(const settings::Setting &setting, const QString &value)
    {
        return write_text(setting.section, setting.key, value);
    }

    /** The whole value without the 55-byte cut (for tools that must show everything); null when missing. */
    QByteArray read_raw(QByteArrayView section, QByteArrayView key) const;

    /** Why the last write failed, naming the file; empty after a write that succeeded. */
    const QString &error() const { return m_error; }

    /**
     * Empty when \a native_file can be read as a settings file (or is
     * missing); else why not, naming the file (a folder, a pipe, unreadable,
     * longer than max_file_bytes).
     */
    static QString unreadable_reason(const QString &native_file);
    /** True for the settings files written owner-only (roomdesk.ini, which holds the shutdown password). */
    static bool owner_only(const QString &native_file);

private:
    bool fail(const QString &why);

    QString m_path;
    QString m_error;
};

/** Leading decimal digits of \a text (after optional blanks) as a number; 0 when none. */
int leading_int(QByteArrayView text);

}  // namespace ktv
