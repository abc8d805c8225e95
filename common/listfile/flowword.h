#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

/**
 * The welcome words file flow_word.txt: one text field per line, written in
 * double quotes and ended by CR LF, GBK text. Readers take one field at a
 * time: a quoted field ends at its closing quote (whatever stands after it up
 * to the next comma or line end is dropped), a bare field ends at a comma or
 * at the line end with blanks around it dropped, and a blank line is an empty
 * entry. A missing file is an empty list.
 */
namespace ktv::listfile {

/** The fields of \a data in order, as GBK bytes. */
QList<QByteArray> parse_welcome_words(QByteArrayView data);

/** The words of the file at \a native_file; empty for a missing or unreadable file. */
QStringList read_welcome_words(const QString &native_file);

/**
 * True when \a word survives writing and reading back: no double quote, CR or
 * LF in it, and every character exists in GBK.
 */
bool welcome_word_fits(const QString &word);

/** The file's bytes for \a words: every word quoted, CR LF after each. */
QByteArray format_welcome_words(const QStringList &words);

/**
 * Rewrites the file with \a words through a temporary file in the same
 * folder and a rename, so the file is always either the old or the new list.
 * Refuses (false, nothing written) when a word does not fit; \a error says why.
 */
bool write_welcome_words(const QString &native_file, const QStringList &words, QString *error = nullptr);

}  // namespace ktv::listfile
