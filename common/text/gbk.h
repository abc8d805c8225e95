#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>

/**
 * GBK (code page 936) text. Every file of the system and every byte on the
 * room-to-bar wire is GBK; screens convert to QString only at their edge.
 */
namespace ktv::gbk {

/** Converts Unicode text to GBK bytes; a character GBK lacks becomes '?'. */
QByteArray from_unicode(QStringView text);
/**
 * Converts Unicode text to GBK bytes, or gives a null array when a character
 * has no GBK form (an emoji, U+FFFD standing for bytes that were not UTF-8, a
 * lone surrogate); \a unmappable then names the first such character
 * ("U+1F600"). Empty text gives an empty, non-null array.
 */
QByteArray from_unicode_exact(QStringView text, QString *unmappable = nullptr);
/**
 * Converts UTF-8 bytes (as SQLite hands text out) to GBK, giving the same bytes
 * as from_unicode(QString::fromUtf8(utf8)): a character GBK lacks becomes '?',
 * so does each byte of a broken sequence, and a byte order mark at the start
 * is dropped. Table-driven, for converting many fields fast.
 */
QByteArray from_utf8(QByteArrayView utf8);

/** How append_from_utf8() treats a sequence shaped like UTF-8 that names no character. */
enum class OddSequence {
    PerByte,  ///< overlong forms, surrogates and code points past U+10FFFF: one '?' per byte, as from_utf8()
    Whole,    ///< one '?' for the whole sequence; a leading byte order mark is converted like any other character
};

/** Appends the GBK form of \a utf8 to \a out (which never grows by more than utf8's size). */
void append_from_utf8(std::string &out, std::string_view utf8, OddSequence odd = OddSequence::PerByte);

/** Converts GBK bytes to Unicode; an invalid or half character becomes U+FFFD. */
QString to_unicode(QByteArrayView bytes);

/** True for the first byte of a double-byte character (0x81..0xFE). */
constexpr bool is_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

/** Byte length of the character starting at \a pos (1 or 2; 1 for a half character at the end). */
int char_length_at(QByteArrayView bytes, qsizetype pos);

/** Number of characters, not bytes. A half character at the end counts as one. */
int char_count(QByteArrayView bytes);

/**
 * GBK code of the first character as a signed 16-bit number: a double-byte
 * character's bytes read big-endian minus 65536, a single byte its value,
 * 0 for empty text.
 */
std::int16_t first_char_code(QByteArrayView bytes);

/** The first \a max_bytes bytes, dropping a double-byte character the cut would split. */
QByteArray cut(QByteArrayView bytes, qsizetype max_bytes);

/** The first \a max_chars characters. */
QByteArray left_chars(QByteArrayView bytes, int max_chars);

/** Order by GBK bytes (unsigned), shorter first on a common prefix: <0, 0, >0. */
int compare(QByteArrayView a, QByteArrayView b);

/** Blanks (space and tab) removed from both ends. */
QByteArray trimmed(QByteArrayView bytes);

/** The same, as a view into \a text. */
constexpr std::string_view trimmed_view(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

/** The same, as a view into \a text. */
inline QByteArrayView trimmed_view(QByteArrayView text)
{
    const std::string_view t = trimmed_view(std::string_view(text.data(), size_t(text.size())));
    return QByteArrayView(t.data(), qsizetype(t.size()));
}

}  // namespace ktv::gbk
