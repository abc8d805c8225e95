/*
 * Writes one table of a database as CSV to stdout: a header row of field names, then one row per
 * record in the order of the chosen index, each line ending in CRLF. The database is opened
 * read-only with an optional password. cell turns each value into text and csv_field quotes it.
 * Output is written out each time it passes a megabyte, so a large table is not held whole in
 * memory.
 */
#include "command.h"

#include "store/database.h"

#include <QByteArray>

namespace {

/** One CSV field: quoted when it holds a comma, a quote or a line break, quotes doubled. */
QByteArray csv_field(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') || utf8.contains('\r')) {
        // Quotes are doubled before the field is wrapped, so a"b becomes "a""b".
        utf8.replace("\"", "\"\"");
        return '"' + utf8 + '"';
    }
    return utf8;
}

QString cell(const QVariant &v)
{
    // Null and invalid values both become an empty field, so the CSV cannot tell them apart from
    // an empty string.
    if (!v.isValid() || v.isNull())
        return {};
    // Seventeen significant digits let a double be read back exactly, so 0.1 prints as
    // 0.10000000000000001.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

int run(const QStringList &args)
{
    QStringList positional;
    QString index;
    QString password;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--index") || a == QLatin1String("--password")) {
            // The next argument is taken as the value even when it starts with "--".
            if (++i >= args.size())
                return ktv_fail(QStringLiteral("dump: %1 needs a value").arg(a));
            (a == QLatin1String("--index") ? index : password) = args[i];
        } else if (a.startsWith(QLatin1String("--"))) {
            return ktv_fail(QStringLiteral("dump: unknown option %1").arg(a));
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2)
        return ktv_fail(QStringLiteral("usage: ktvtool dump DB TABLE [--index NAME] [--password P]"));

    ktv::store::OpenOptions options;
    options.password = password;
    options.read_only = true;
    QString error;
    std::unique_ptr<ktv::store::Database> db = ktv::store::Database::open(positional[0], options, &error);
    if (!db)
        return ktv_fail(QStringLiteral("dump: %1").arg(error), 1);
    std::unique_ptr<ktv::store::Table> table = db->open_table(positional[1]);
    if (!table)
        return ktv_fail(QStringLiteral("dump: %1").arg(db->error()), 1);
    // Without --index, rows come in whatever order the table has after open_table.
    if (!index.isEmpty() && !table->set_index(index))
        return ktv_fail(QStringLiteral("dump: %1").arg(table->error()), 1);

    const QStringList names = table->field_names();
    QByteArray out;
    for (qsizetype c = 0; c < names.size(); ++c)
        out += (c ? "," : "") + csv_field(names[c]);
    out += "\r\n";
    table->move_first();
    // A failed move to the first row shows only through error(), so it is checked before the loop.
    if (!table->error().isEmpty())
        return ktv_fail(QStringLiteral("dump: %1").arg(table->error()), 1);
    for (; !table->eof(); table->move_next()) {
        for (qsizetype c = 0; c < names.size(); ++c)
            out += (c ? "," : "") + csv_field(cell(table->field(names[c])));
        out += "\r\n";
        // 1 << 20 is 1 MiB, so output leaves in chunks of a little over that size.
        if (out.size() > (1 << 20)) {
            ktv_out(out);
            out.clear();
        }
    }
    // An error left by move_next is checked once, after the loop. Chunks already written stay on
    // stdout.
    if (!table->error().isEmpty())
        return ktv_fail(QStringLiteral("dump: %1").arg(table->error()), 1);
    ktv_out(out);
    return 0;
}

const KtvCommand command("dump", "DB TABLE [--index NAME] [--password P]   rows as CSV in index order", run);

}  // namespace
