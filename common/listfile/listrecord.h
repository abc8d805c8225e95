#pragma once

#include "platform/filestamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

/**
 * The list-record form shared by the song list files, the singer register,
 * dat_file.txt and the queue file: fields in double quotes, separated by
 * commas, CR LF after each record, GBK bytes throughout.
 *
 * Everything here works on bytes. None of the delimiters (quote, comma, CR,
 * LF, blank, tab) can be the second byte of a GBK character, so a byte-level
 * scan never splits a character.
 */
namespace ktv::listfile {

/** Fields per record of a song list file: code, full path, title, play channel. */
inline constexpr int list_fields = 4;
/** Fields per record of the singer register: number, base name, name. */
inline constexpr int register_fields = 3;
/** Fields per request record (dat_file.txt, queue file): file, player value, title. */
inline constexpr int request_fields = 3;

/**
 * Reads fields in sequence from bytes in memory, the tolerant way every
 * reader of the system does:
 * - a field may stand in double quotes (a comma inside belongs to it) or bare
 *   (it ends at the next comma or line end);
 * - blanks and tabs around a field are dropped; bytes after a closing quote
 *   up to the next comma or line end are ignored;
 * - a line end (CR LF, CR or LF) ends a field like a comma does; it never
 *   ends a record, records take the next fields wherever they stand;
 * - a quote left open ends at the line end or at the end of the data;
 * - a line holding only blanks is skipped.
 * The reader never copies: fields are views into the data it was given.
 */
class FieldReader
{
public:
    explicit FieldReader(QByteArrayView data) : FieldReader(data, 0, true) {}
    /** Continues at byte \a pos; \a at_line_start says whether a line end (or the start) came before. */
    FieldReader(QByteArrayView data, qsizetype pos, bool at_line_start);

    /** The next field; false when the data holds no more. */
    bool next(QByteArrayView &field);
    /** The next \a n fields as one record; false (and the rest consumed) when fewer than \a n are left. */
    bool next_record(QByteArrayView *fields, int n);
    /** Skips blanks and blank lines; afterwards position() is where the next field starts. */
    void skip_to_field();

    qsizetype position() const { return m_p - m_begin; }
    bool at_line_start() const { return m_line_start; }
    bool at_end();

private:
    const char *m_begin;
    const char *m_p;
    const char *m_end;
    bool m_line_start;
};

/**
 * The whole content of a file. An absent, unreadable or empty file gives
 * empty data, so readers treat all three as holding no record. A file that
 * grows or shrinks while it is read gives what was read.
 */
class ListData
{
public:
    ListData() = default;
    /** Reads \a native_file whole. */
    explicit ListData(const QString &native_file);

    bool ok() const { return m_ok; }
    QByteArrayView bytes() const { return m_bytes; }
    FieldReader reader() const { return FieldReader(m_bytes); }

private:
    QByteArray m_bytes;
    bool m_ok = false;
};


/**
 * Reads a file whole into memory; nullopt when it cannot be opened or read.
 * \a stamp, when given, receives the file's stamp as it was when opened.
 */
std::optional<QByteArray> read_whole_file(const QString &native_file, platform::FileStamp *stamp = nullptr);

/**
 * Every complete record of a file, \a fields_per_record fields each, as
 * copies (for screens that keep a list's codes and titles). Empty for an
 * absent, empty or unreadable file.
 */
std::vector<QList<QByteArray>> read_records(const QString &native_file, int fields_per_record = list_fields);

/** Number of complete records of \a fields_per_record fields in \a data. */
qint64 count_records(QByteArrayView data, int fields_per_record = list_fields);
/**
 * The number of fields in \a data when it is wholly in the generator's own
 * form: every line double-quoted fields separated by single commas, each line
 * ending with CR LF, no quote, CR or LF inside a field. nullopt for anything
 * else (the caller then reads field by field). Checks and counts in one pass
 * of 64 bytes a step, far quicker than reading the fields.
 */
std::optional<qint64> strict_form_fields(QByteArrayView data);
/** Number of complete records in a file; 0 for an absent, empty or unreadable file. */
qint64 count_file_records(const QString &native_file, int fields_per_record = list_fields);

/** What a writer does with the bytes a field cannot carry: a double quote, CR and LF. */
enum class UnfitBytes {
    Drop,  ///< left out (records the console writes: dat_file.txt, the queue file)
    Mend,  ///< a quote becomes a single quote, CR or LF a blank (the generator's list files)
};

/** One field of a record as read or to be written: its bytes and whether it stands in double quotes. */
struct ListField
{
    QByteArray text;
    bool quoted = false;
};
using ListRecordFields = QList<ListField>;

/**
 * Appends the bytes of one field (without its quotes) to \a out, the bytes
 * the form cannot carry treated by \a rule. The one field writer of every
 * list record; a template so the generator writes into its own buffer.
 */
template <class String>
void append_field_bytes(String &out, std::string_view field, UnfitBytes rule)
{
    const size_t start = out.size();
    if (rule == UnfitBytes::Mend) {
        out.append(field.data(), field.size());
        for (char *c = out.data() + start, *end = out.data() + out.size(); c != end; ++c) {
            if (*c == '"')
                *c = '\'';
            else if (*c == '\r' || *c == '\n')
                *c = ' ';
        }
        return;
    }
    for (const char c : field) {
        if (c != '"' && c != '\r' && c != '\n')
            out.push_back(c);
    }
}

/**
 * Appends one record in list-record form: every field in double quotes,
 * commas between, CR LF at the end. A double quote, CR or LF cannot stand in
 * a field; such bytes are treated by \a rule, so the record always reads back.
 */
void append_record(QByteArray &out, std::initializer_list<QByteArrayView> fields, UnfitBytes rule = UnfitBytes::Drop);
void append_record(QByteArray &out, const QList<QByteArray> &fields, UnfitBytes rule = UnfitBytes::Drop);
/** The same with a quoted or bare form per field (a bare field stands without quotes). */
void append_record(QByteArray &out, const ListRecordFields &fields, UnfitBytes rule = UnfitBytes::Drop);
QByteArray format_record(std::initializer_list<QByteArrayView> fields, UnfitBytes rule = UnfitBytes::Drop);
QByteArray format_record(const ListRecordFields &fields, UnfitBytes rule = UnfitBytes::Drop);

/** True when \a field holds none of the bytes the form cannot carry (quote, CR, LF). */
bool is_representable(QByteArrayView field);

/**
 * A field read as a number the way a decimal-prefix parse does: leading
 * blanks skipped, an optional sign, then the digits up to the first other
 * byte ("12abc" is 12, "abc" is 0). Saturates instead of overflowing.
 */
std::int64_t decimal_prefix(QByteArrayView field);

/**
 * A field that is wholly a number: optional blanks, optional sign, digits,
 * optional blanks ("00012" is 12). nullopt for anything else, including a
 * value too large for 64 bits.
 */
std::optional<std::int64_t> parse_number(QByteArrayView field);

}  // namespace ktv::listfile
