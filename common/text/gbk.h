#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>

/**
 * GBK (code page 936) text. Every file of the system and every byte on the
 * room-to-bar wire is GBK; screens convert to QString only at their edge.
 */
namespace ktv::gbk {

/** Converts Unicode text to GBK bytes; a character GBK lacks becomes '?'. */
QByteArray from_unicode(QStringView text);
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

}  // namespace ktv::gbk
