// The welcome words reader, on any file bytes: every field it gives survives
// being written by the bar's editor and read back.

#include "common.h"

#include "listfile/flowword.h"
#include "text/gbk.h"

#include <cstddef>
#include <cstdint>

using namespace ktv::listfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> fields = parse_welcome_words(bytes);
    QStringList words;
    bool all_fit = true;
    for (const QByteArray &field : fields) {
        FUZZ_CHECK(!field.isNull());
        FUZZ_CHECK(field.size() <= bytes.size());
        words.append(ktv::gbk::to_unicode(field));
        all_fit = all_fit && welcome_word_fits(words.back());
    }
    if (!all_fit)
        return 0;
    // Words that fit come back as they went out, one field each.
    const QList<QByteArray> again = parse_welcome_words(format_welcome_words(words));
    FUZZ_CHECK(again.size() == words.size());
    for (qsizetype i = 0; i < again.size(); ++i)
        FUZZ_CHECK(ktv::gbk::to_unicode(again[i]) == words[i]);
    return 0;
}
