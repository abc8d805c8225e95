/*
 * Reads, checks and writes the welcome words file. parse_welcome_words splits raw bytes into
 * fields, and read_welcome_words decodes them from GBK. write_welcome_words first checks each word
 * with welcome_word_fits, then format_welcome_words quotes each word on its own CR LF line, and
 * the whole file is replaced at once. A word that passes the check is read back unchanged.
 */
#include "listfile/flowword.h"

#include "platform/safewrite.h"
#include "text/gbk.h"

#include <QFile>

namespace ktv::listfile {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

/** Consumes one line end (CR LF, CR or LF) at \a i. */
qsizetype skip_line_end(QByteArrayView data, qsizetype i)
{
    // CR then LF are taken separately, so CR LF is one line end and a lone CR or LF also ends a
    // line.
    if (i < data.size() && data[i] == '\r')
        ++i;
    if (i < data.size() && data[i] == '\n')
        ++i;
    return i;
}

}  // namespace

QList<QByteArray> parse_welcome_words(QByteArrayView data)
{
    QList<QByteArray> words;
    qsizetype i = 0;
    const qsizetype n = data.size();
    while (i < n) {
        while (i < n && is_blank(data[i]))
            ++i;
        // Trailing blanks add an empty entry: "a\r\n  " gives "a" and "", while "a\r\n" gives only
        // "a".
        if (i >= n) {
            words.append(QByteArray(""));  // a last line of blanks only
            break;
        }
        if (is_line_end(data[i])) {
            words.append(QByteArray(""));  // a blank line
            i = skip_line_end(data, i);
            continue;
        }
        QByteArray field;
        if (data[i] == '"') {
            const qsizetype start = ++i;
            while (i < n && data[i] != '"')
                ++i;
            field = data.sliced(start, i - start).toByteArray();
            // Steps past the closing quote; an unclosed quote makes the rest of the data the
            // field.
            if (i < n)
                ++i;
            // Bytes after the closing quote are dropped: "ab"xy,c gives "ab" and "c".
            while (i < n && data[i] != ',' && !is_line_end(data[i]))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && data[i] != ',' && !is_line_end(data[i]))
                ++i;
            field = gbk::trimmed(data.sliced(start, i - start));
        }
        // Replaces a null array so that every entry is a non-null array, as an empty quoted field
        // may give one.
        words.append(field.isNull() ? QByteArray("") : field);
        if (i < n && data[i] == ',') {
            ++i;
            // A comma at the line end leaves one more, empty, field on that line.
            qsizetype j = i;
            while (j < n && is_blank(data[j]))
                ++j;
            // "a,\r\n" gives "a" and ""; "a, b" does not add an entry and goes on to read "b".
            if (j >= n || is_line_end(data[j])) {
                words.append(QByteArray(""));
                i = skip_line_end(data, j);
            }
        } else {
            i = skip_line_end(data, i);
        }
    }
    return words;
}

QStringList read_welcome_words(const QString &native_file)
{
    QStringList words;
    QFile f(native_file);
    if (!f.open(QIODevice::ReadOnly))
        return words;
    for (const QByteArray &w : parse_welcome_words(f.readAll()))
        words.append(gbk::to_unicode(w));
    return words;
}

bool welcome_word_fits(const QString &word)
{
    if (word.contains(u'"') || word.contains(u'\r') || word.contains(u'\n'))
        return false;
    // A character with no GBK form does not come back equal, so it fails here.
    return gbk::to_unicode(gbk::from_unicode(word)) == word;
}

QByteArray format_welcome_words(const QStringList &words)
{
    QByteArray out;
    for (const QString &w : words) {
        out += '"';
        out += gbk::from_unicode(w);
        out += "\"\r\n";
    }
    return out;
}

bool write_welcome_words(const QString &native_file, const QStringList &words, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    for (const QString &w : words) {
        // Every word is checked before anything is written, so one bad word leaves the file
        // untouched.
        if (!welcome_word_fits(w))
            return fail(QStringLiteral("the word \"%1\" cannot be kept in %2").arg(w, native_file));
    }
    // A failed write (a full disk) keeps the old words whole.
    QString why;
    if (!platform::write_whole_file(native_file, format_welcome_words(words), &why))
        return fail(why);
    return true;
}

}  // namespace ktv::listfile
