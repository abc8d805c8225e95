#pragma once

#include <QString>

/**
 * The singer table "star_py" in "\star_pynew.mdb": one row per non-empty
 * singer list file "\out\star<number>.txt", rebuilt from scratch (never
 * updated) by the console's singer screen and by the list generator.
 */
namespace ktv::library {

struct SingerTableResult
{
    bool ok = false;     ///< the table was rebuilt and saved
    int rows = 0;        ///< rows written
    int skipped = 0;     ///< non-empty files left out (duplicate name, unreadable file, number beyond 16 bits)
    QString error;       ///< why the rebuild failed (ok false)
};

/**
 * Rebuilds table "star_py" of \a database_path: drops and re-creates it with
 * the system's own statements, then adds one row per non-empty file of
 * \a folder matching \a pattern, in listing order: star_file the file name,
 * star_num the decimal number from the file name's fifth character on,
 * star_name that singer's name from the register \a register_path (read
 * once; "" for a number it lacks). A row whose name is already taken, or
 * whose file cannot be read, is skipped and the rebuild goes on. Everything
 * happens in one transaction: a failure leaves the old table as it was.
 */
SingerTableResult rebuild_singer_table(const QString &database_path, const QString &folder,
                                       const QString &pattern, const QString &register_path);

}  // namespace ktv::library
