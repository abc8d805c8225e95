// The profile reader and writer (roomdesk.ini, box_all.ini and the others) on any file content.

#include "common.h"

#include "profile/profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using ktv::Profile;

namespace {

QString fuzz_file()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ktv-fuzz-profile-XXXXXX"));
    return dir.filePath(QStringLiteral("fuzz.ini"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = fuzz_file();
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(bytes) == bytes.size());
    }
    Profile profile(path);

    // Reads of names taken from the input itself, and of the usual ones.
    QList<QByteArray> names = {"BOXSVR", "MY_NUM", "BOX", "ALLBOX", "START", ""};
    for (const QByteArray &line : bytes.split('\n').mid(0, 4)) {
        const QByteArray t = line.trimmed();
        names.append(t.startsWith('[') ? t.mid(1, t.indexOf(']') - 1) : t.left(t.indexOf('=')));
    }
    // Every file read is a fresh parse (the file changed just now): a few pairs only.
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (const QByteArray &key : {names[i], names[(i * 7 + 3) % names.size()]}) {
            const QByteArray &section = names[(i + 1) % names.size()];
            const QByteArray value = profile.read_str(section, key, "fallback");
            FUZZ_CHECK(value.size() <= Profile::max_value_bytes);
            FUZZ_CHECK(!value.contains('\0'));
            if (profile.contains(section, key))
                FUZZ_CHECK(profile.read_raw(section, key).startsWith(value));
            profile.read_int(section, key, 7);
        }
    }

    // A written key reads back, and the write keeps every other key readable as before.
    const QByteArray before = profile.read_raw("BOXSVR", "MY_NUM");
    const QByteArray other = profile.read_raw("START", "1");
    if (profile.write_str("FUZZ", "KEY", "value 1")) {
        FUZZ_CHECK(profile.read_str("FUZZ", "KEY", "") == "value 1");
        FUZZ_CHECK(profile.read_raw("BOXSVR", "MY_NUM") == before);
        FUZZ_CHECK(profile.read_raw("START", "1") == other);
    }
    return 0;
}
