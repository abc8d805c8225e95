#pragma once

#include <QByteArray>
#include <QByteArrayView>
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
 */
namespace ktv {

class Profile
{
public:
    static constexpr qsizetype max_value_bytes = 55;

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
     * temporary file and a rename. Refuses (returns false) a value holding CR
     * or LF, and a section or key holding CR, LF, '=' (key) or ']' (section).
     */
    bool write_str(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    bool write_text(QByteArrayView section, QByteArrayView key, const QString &value);

    /** The whole value without the 55-byte cut (for tools that must show everything); null when missing. */
    QByteArray read_raw(QByteArrayView section, QByteArrayView key) const;

private:
    QString m_path;
};

/** Leading decimal digits of \a text (after optional blanks) as a number; 0 when none. */
int leading_int(QByteArrayView text);

}  // namespace ktv
