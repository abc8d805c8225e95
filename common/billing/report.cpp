/*
 * Builds the takings report by walking the journal one calendar date at a time, each in its own
 * read transaction, folding every row inside [begin, end) into totals and per-room, per-item,
 * per-hour and per-day figures held in a Walk. Openings are remembered per room so that a close
 * can be charged for its stay's time. Afterwards rooms open in box_all.ini are marked and charged
 * up to the report's moment, and report_table, csv_bytes, text_lines and report_lines render the
 * result.
 */
#include "billing/report.h"

#include "billing/journal.h"
#include "billing/moment.h"
#include "billing/roomstate.h"
#include "billing/timecharge.h"
#include "profile/barsettings.h"
#include "profile/profile.h"
#include "store/database.h"
#include "store/passwords.h"
#include "store/statement.h"
#include "store/transaction.h"

#include <QDir>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ktv::billing {
namespace {

constexpr qint64 day_seconds = 24 * 3600;

// Treats the local date and time as UTC so that differences are plain wall-clock seconds with no
// daylight-saving jumps; the range offsets and the hour and day indices rest on this.
qint64 wall_seconds(const QDateTime &moment)
{
    return QDateTime(moment.date(), moment.time(), Qt::UTC).toSecsSinceEpoch();
}

qint64 wall_seconds(const QDate &date)
{
    return QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

/** "HH:MM:SS" (or "H:MM:SS") as seconds since midnight; nullopt for anything else. */
std::optional<int> time_seconds(std::string_view t)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    char buf[8];
    // A one-digit hour gets a leading zero, so "8:15:00" becomes "08:15:00" and yields 29700; any
    // other length is refused.
    if (t.size() == 7) {
        buf[0] = '0';
        std::copy(t.begin(), t.end(), buf + 1);
    } else if (t.size() == 8) {
        std::copy(t.begin(), t.end(), buf);
    } else {
        return std::nullopt;
    }
    if (!digit(buf[0]) || !digit(buf[1]) || buf[2] != ':' || !digit(buf[3]) || !digit(buf[4]) || buf[5] != ':'
        || !digit(buf[6]) || !digit(buf[7]))
        return std::nullopt;
    const int h = (buf[0] - '0') * 10 + buf[1] - '0', m = (buf[3] - '0') * 10 + buf[4] - '0',
              s = (buf[6] - '0') * 10 + buf[7] - '0';
    if (h > 23 || m > 59 || s > 59)
        return std::nullopt;
    return h * 3600 + m * 60 + s;
}

QString money_text(Money m)
{
    return m.to_short_text();
}

// The walk's accumulators: rooms is ordered by room number, items keeps first-seen order with
// item_index mapping a type/code/name key to its position, and catalogues is ordered by type text,
// which fixes the order of the report's lists.
struct Walk
{
    Report *report;
    qint64 begin = 0, end = 0;
    std::map<int, RoomFigures> rooms;
    std::vector<ItemFigures> items;
    std::unordered_map<std::string, size_t> item_index;
    std::map<QString, CatalogueFigures> catalogues;
    /** The last opening seen per room, for the time of a stay that closes. */
    std::map<int, QDateTime> opened;

    // Sets the number on every access because operator[] creates a default RoomFigures with room 0
    // for a number not seen before.
    RoomFigures &room(int number)
    {
        RoomFigures &r = rooms[number];
        r.room = number;
        return r;
    }
};

/** The last opening of \a room before \a closed, looked for in the journal. */
std::optional<QDateTime> opening_before(store::Database &journal, int room, const QDateTime &closed)
{
    // Looks back through the room's KK rows on or before the closing date, newest date and row
    // first, with no lower bound, so a stay opened before the report's first date is still found.
    store::Statement st(journal, "SELECT calldate, calltime FROM cus_waste INDEXED BY calldate "
                                 "WHERE calldate <= ?1 AND box_num = ?2 AND calltype = 'KK' "
                                 "ORDER BY calldate DESC, rowid DESC");
    if (!st.ok())
        return std::nullopt;
    st.bind_text(1, closed.date().toString(QStringLiteral("yyyy-MM-dd")));
    st.bind_int(2, room);
    while (st.step() == store::Statement::Step::Row) {
        const QDate date = QDate::fromString(st.column_text(0), QStringLiteral("yyyy-MM-dd"));
        const std::optional<int> secs = time_seconds(st.column_utf8(1));
        if (!date.isValid() || !secs)
            continue;
        const QDateTime moment(date, QTime(0, 0).addSecs(*secs));
        // A KK later on the closing date than the close itself belongs to a later stay and is
        // passed over.
        if (moment <= closed)
            return moment;
    }
    return std::nullopt;
}

}  // namespace

ReportSource bar_report_source(const QString &dir)
{
    const QDir d(dir);
    ReportSource s;
    s.boxall_path = d.filePath(QStringLiteral("box_all.ini"));
    const Profile ini(s.boxall_path);
    s.journal_path = d.filePath(QStringLiteral("detail.mdb"));
    s.journal_password = store::journal_password(ini);
    s.rooms = {d.filePath(QStringLiteral("value1.mdb")), store::rooms_password(ini)};
    return s;
}

QTime business_day_start(const QString &boxall_path)
{
    const QString text = Profile(boxall_path).read_text(settings::bar::report_day_start).trimmed();
    // "7:30" gives 07:30, a bare hour "7" gives 07:00, and anything else, including "25" or empty
    // text, gives 06:00.
    QTime t = QTime::fromString(text, QStringLiteral("H:mm"));
    if (!t.isValid()) {
        bool ok = false;
        const int hour = text.toInt(&ok);
        t = ok && hour >= 0 && hour < 24 ? QTime(hour, 0) : QTime(6, 0);
    }
    return t;
}

QDate business_day(const QDateTime &moment, QTime day_start)
{
    // With a 06:00 start, a moment at 02:00 belongs to the previous date's business day.
    return moment.time() < day_start ? moment.date().addDays(-1) : moment.date();
}

QString catalogue_caption(const QString &type)
{
    // An empty type names the time line, which make_report adds with no type.
    if (type == QLatin1String("BB"))
        return QStringLiteral(u"酒类");
    if (type == QLatin1String("CC"))
        return QStringLiteral(u"小碟");
    if (type == QLatin1String("DD"))
        return QStringLiteral(u"饮料");
    if (type == QLatin1String("EE"))
        return QStringLiteral(u"咖啡 茶");
    if (type.isEmpty())
        return QStringLiteral(u"包房时长");
    return type;
}

bool make_report(const ReportSource &source, const ReportRequest &request, Report *report, QString *error,
                 const ReportProgress &progress)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    *report = Report();
    Report &r = *report;
    r.from = request.from;
    // A to date before from is clamped, giving a one-day report.
    r.to = request.to < request.from ? request.from : request.to;
    r.made_at = request.now;
    r.day_start = business_day_start(source.boxall_path);
    r.begin = QDateTime(r.from, r.day_start);
    // end is the day start after the last date, so with 06:00 a one-day range runs half-open from
    // 06:00 to 06:00 the next morning.
    r.end = QDateTime(r.to.addDays(1), r.day_start);

    // The time charge, when the venue charges for time and the periods can be read.
    const TimeChargeSettings time_settings = time_charge_settings(source.boxall_path);
    std::optional<TimePricing> pricing;
    // When the periods cannot be read, read_time_pricing leaves its reason in note, time_charged
    // stays false and the report goes on without time.
    if (time_settings.on) {
        pricing = read_time_pricing(source.rooms, &r.note);
        r.time_charged = pricing.has_value();
    }

    store::OpenOptions options;
    options.password = source.journal_password;
    options.read_only = true;
    options.quick_check = false;
    QString reason;
    auto journal = store::Database::open(source.journal_path, options, &reason);
    if (!journal)
        return fail(reason);

    Walk w;
    w.report = &r;
    w.begin = wall_seconds(r.begin);
    w.end = wall_seconds(r.end);
    const qint64 day_count = r.from.daysTo(r.to) + 1;
    // All 24 hour rows and one row per day exist before the walk, so every in-range offset indexes
    // an existing row; hour h is labelled day start plus h hours.
    for (int h = 0; h < 24; ++h)
        r.hours.append({r.day_start.addSecs(h * 3600).toString(QStringLiteral("HH:mm")), 0, 0, Money()});
    for (qint64 d = 0; d < day_count; ++d)
        r.days.append({r.from.addDays(d).toString(QStringLiteral("yyyy-MM-dd")), 0, 0, Money()});

    // Credits the stay's charge to the hour and day in which it closed, not where it opened;
    // closed must lie in [begin, end) for those indices to exist.
    auto add_time = [&](int room, const QDateTime &opened, const QDateTime &closed) {
        const TimeCharge charge = charge_time(pricing->periods, pricing->prices(room), opened, closed,
                                              time_settings.round_minutes);
        const qint64 at = wall_seconds(closed) - w.begin;
        RoomFigures &rf = w.room(room);
        rf.minutes += charge.minutes;
        rf.time += charge.amount;
        rf.takings += charge.amount;
        r.minutes += charge.minutes;
        r.time_takings += charge.amount;
        r.takings += charge.amount;
        r.hours[int(at % day_seconds / 3600)].takings += charge.amount;
        r.days[int(at / day_seconds)].takings += charge.amount;
    };

    // Prepared once and reset for each date; a date's rows come in rowid order.
    store::Statement st(*journal, "SELECT box_num, calltime, calltype, callvalue, callvaluename, callnum, thisvalue "
                                  "FROM cus_waste INDEXED BY calldate WHERE calldate = ?1 ORDER BY rowid",
                        store::Statement::Reuse::Kept);
    if (!st.ok())
        return fail(st.error());
    // The dates read cover the range in calendar terms: with a 06:00 start a one-day range reads
    // its own date and the next, with a 00:00 start only its own.
    const QDate first = r.begin.date(), last = r.end.addSecs(-1).date();
    const int total_dates = int(first.daysTo(last)) + 1;
    std::string key;
    for (QDate date = first; date <= last; date = date.addDays(1)) {
        // Returning false stops the report with an error and leaves the Report only partly filled.
        if (progress && !progress(int(first.daysTo(date)), total_dates))
            return fail(QStringLiteral(u"报表已取消"));
        const qint64 date_base = wall_seconds(date);
        // Each date gets its own read transaction, ended when tx leaves scope, so no single read
        // spans the whole range.
        store::Transaction tx(*journal, store::Transaction::Read);
        if (!tx.ok())
            return fail(journal->error());
        st.reset();
        st.bind_text(1, date.toString(QStringLiteral("yyyy-MM-dd")));
        store::Statement::Step step;
        while ((step = st.step()) == store::Statement::Step::Row) {
            const std::optional<int> secs = time_seconds(st.column_utf8(1));
            // Rows whose calltime is not a valid time are skipped and count nowhere.
            if (!secs)
                continue;
            const qint64 moment = date_base + *secs;
            const int room = int(st.column_int(0));
            const std::string_view type = st.column_utf8(2);
            if (type == "KK") {
                // Openings are remembered before the range check, so a stay opened on a date read
                // before begin and closed inside the range still finds its opening.
                w.opened[room] = QDateTime(date, QTime(0, 0).addSecs(*secs));
            }
            if (moment < w.begin || moment >= w.end) {
                // A close outside the range ends the stay without a charge, so a later close of
                // the room cannot reuse this opening.
                if (type == "XX")
                    w.opened.erase(room);
                continue;
            }
            const qint64 offset = moment - w.begin;
            // With a 06:00 start, a row at 07:30 on the first date has offset 5400, giving hour 1
            // and day 0; one at 05:30 the next date has offset 84600, giving hour 23, still day 0.
            SpanFigures &hour = r.hours[int(offset % day_seconds / 3600)];
            SpanFigures &day = r.days[int(offset / day_seconds)];
            RoomFigures &rf = w.room(room);
            // Integer amounts are converted inline, other storage types go through journal_amount;
            // every in-range row's amount is added, whatever its type.
            const Money amount = st.column_type(6) == store::Statement::Type::Integer
                ? Money::from_units(st.column_int(6))
                : journal_amount(st, 6);
            r.takings += amount;
            rf.takings += amount;
            hour.takings += amount;
            day.takings += amount;
            // An opening counts a stay for the room, the day and the hour, and is not an order.
            if (type == "KK") {
                ++r.stays;
                ++rf.stays;
                ++day.stays;
                ++hour.stays;
                continue;
            }
            if (type == "XX") {
                // Time is charged only with pricing; the opening comes from the walk, or from the
                // journal when the walk never saw it, and a close with no opening found adds
                // nothing.
                if (pricing) {
                    const QDateTime closed(date, QTime(0, 0).addSecs(*secs));
                    auto it = w.opened.find(room);
                    std::optional<QDateTime> opened = it != w.opened.end() ? std::optional<QDateTime>(it->second)
                                                                           : opening_before(*journal, room, closed);
                    if (opened)
                        add_time(room, *opened, closed);
                }
                w.opened.erase(room);
                continue;
            }
            // AA rows count as calls, not as orders or items.
            if (type == "AA") {
                ++r.calls;
                ++rf.calls;
                continue;
            }
            ++r.orders;
            ++rf.orders;
            ++hour.orders;
            ++day.orders;
            const qint64 code = st.column_int(3), quantity = st.column_int(5);
            const std::string_view name = st.column_utf8(4);
            // The key joins type, code and name with a separator byte, so one code under two
            // names, or one name under two types, makes separate items.
            key.assign(type);
            key += '\x1f';
            key += std::to_string(code);
            key += '\x1f';
            key += name;
            auto found = w.item_index.find(key);
            if (found == w.item_index.end()) {
                ItemFigures item;
                item.type = QString::fromUtf8(type.data(), qsizetype(type.size()));
                item.catalogue = catalogue_caption(item.type);
                item.code = code;
                item.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
                found = w.item_index.emplace(key, w.items.size()).first;
                w.items.push_back(item);
            }
            ItemFigures &item = w.items[found->second];
            item.quantity += quantity;
            ++item.orders;
            item.takings += amount;
        }
        // Anything but Done after the rows means the step failed, and the report stops with the
        // statement's error.
        if (step != store::Statement::Step::Done)
            return fail(st.error());
    }
    if (progress)
        progress(total_dates, total_dates);

    // Open rooms: marked, and their time so far when the report's moment lies in its range.
    const int count = room_count(source.boxall_path);
    for (int room = 1; room <= count; ++room) {
        // A room counts as open when its stored opening parses; an empty or unreadable value
        // leaves it out.
        const std::optional<QDateTime> opened = parse_moment(opening_value(source.boxall_path, room));
        if (!opened)
            continue;
        r.open_rooms.append(room);
        w.room(room).open = true;
        // Running time is charged only when the report's moment lies inside the range, so a past
        // range gets none and add_time's indices stay valid.
        if (pricing && r.made_at >= r.begin && r.made_at < r.end)
            add_time(room, *opened, r.made_at);
    }

    for (auto &[number, figures] : w.rooms)
        r.rooms.append(figures);
    // Catalogue totals are summed from the item rows alone; the time catalogue is appended after
    // them, with minutes as its quantity and no orders.
    for (ItemFigures &item : w.items) {
        CatalogueFigures &c = w.catalogues[item.type];
        c.type = item.type;
        c.catalogue = item.catalogue;
        c.orders += item.orders;
        c.quantity += item.quantity;
        c.takings += item.takings;
    }
    for (auto &[type, figures] : w.catalogues)
        r.catalogues.append(figures);
    r.items = QList<ItemFigures>(w.items.begin(), w.items.end());
    if (r.time_charged && r.minutes > 0) {
        r.items.append({QString(), catalogue_caption(QString()), 0, QString::fromUtf16(time_line_name), r.minutes, 0,
                        r.time_takings});
        r.catalogues.append({QString(), catalogue_caption(QString()), 0, r.minutes, r.time_takings});
    }
    // Stable, so items with equal takings keep their first-seen order.
    std::stable_sort(r.items.begin(), r.items.end(),
                     [](const ItemFigures &a, const ItemFigures &b) { return a.takings > b.takings; });
    return true;
}

// Only formats the report's lists in the order make_report left them; nothing is recomputed.
TextTable report_table(const Report &r, ReportTable which)
{
    TextTable t;
    switch (which) {
    case ReportTable::Totals:
        t.title = QStringLiteral(u"总计");
        t.header = {QStringLiteral(u"项目"), QStringLiteral(u"数值")};
        t.rows.append({QStringLiteral(u"营业额"), money_text(r.takings)});
        t.rows.append({QStringLiteral(u"开房次数"), QString::number(r.stays)});
        t.rows.append({QStringLiteral(u"点单"), QString::number(r.orders)});
        t.rows.append({QStringLiteral(u"呼叫服务"), QString::number(r.calls)});
        if (r.time_charged) {
            t.rows.append({QStringLiteral(u"包房时长(分钟)"), QString::number(r.minutes)});
            t.rows.append({QStringLiteral(u"包房时长金额"), money_text(r.time_takings)});
        }
        {
            QStringList open;
            for (int room : r.open_rooms)
                open.append(QString::number(room));
            t.rows.append({QStringLiteral(u"营业中包房"), open.join(u' ')});
        }
        break;
    case ReportTable::Rooms:
        t.title = QStringLiteral(u"各包房");
        t.header = {QStringLiteral(u"包房"), QStringLiteral(u"开房次数"), QStringLiteral(u"点单"),
                    QStringLiteral(u"呼叫服务"), QStringLiteral(u"时长(分钟)"), QStringLiteral(u"时长金额"),
                    QStringLiteral(u"营业额"), QStringLiteral(u"状态")};
        for (const RoomFigures &f : r.rooms)
            t.rows.append({QString::number(f.room), QString::number(f.stays), QString::number(f.orders),
                           QString::number(f.calls), QString::number(f.minutes), money_text(f.time),
                           money_text(f.takings), f.open ? QStringLiteral(u"营业中") : QString()});
        break;
    case ReportTable::Items:
        t.title = QStringLiteral(u"各项目");
        t.header = {QStringLiteral(u"类别"), QStringLiteral(u"编号"), QStringLiteral(u"名称"),
                    QStringLiteral(u"数量"), QStringLiteral(u"点单"), QStringLiteral(u"金额")};
        for (const ItemFigures &f : r.items)
            t.rows.append({f.catalogue, f.type.isEmpty() ? QString() : QString::number(f.code), f.name,
                           QString::number(f.quantity), QString::number(f.orders), money_text(f.takings)});
        break;
    case ReportTable::Catalogues:
        t.title = QStringLiteral(u"各类别");
        t.header = {QStringLiteral(u"类别"), QStringLiteral(u"点单"), QStringLiteral(u"数量"),
                    QStringLiteral(u"金额")};
        for (const CatalogueFigures &f : r.catalogues)
            t.rows.append({f.catalogue, QString::number(f.orders), QString::number(f.quantity),
                           money_text(f.takings)});
        break;
    case ReportTable::Hours:
    case ReportTable::Days: {
        const bool hours = which == ReportTable::Hours;
        t.title = hours ? QStringLiteral(u"每小时") : QStringLiteral(u"每日");
        t.header = {hours ? QStringLiteral(u"时间") : QStringLiteral(u"日期"), QStringLiteral(u"开房次数"),
                    QStringLiteral(u"点单"), QStringLiteral(u"营业额")};
        for (const SpanFigures &f : hours ? r.hours : r.days)
            t.rows.append({f.label, QString::number(f.stays), QString::number(f.orders), money_text(f.takings)});
        break;
    }
    }
    return t;
}

QByteArray csv_bytes(const TextTable &table)
{
    auto field = [](const QString &text) {
        QString f = text;
        // Quoted only when holding a comma, quote or line break, with inner quotes doubled: a"b
        // becomes "a""b".
        if (f.contains(u',') || f.contains(u'"') || f.contains(u'\n') || f.contains(u'\r')) {
            f.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            f = u'"' + f + u'"';
        }
        return f;
    };
    auto line = [&](const QStringList &fields) {
        QStringList out;
        for (const QString &f : fields)
            out.append(field(f));
        return out.join(u',').toUtf8() + "\r\n";
    };
    // The byte-order mark comes once, before the header line; the title is not written.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += line(table.header);
    for (const QStringList &row : table.rows)
        bytes += line(row);
    return bytes;
}

QStringList text_lines(const TextTable &table)
{
    // Cells are joined with no padding, so columns do not line up.
    QStringList lines{table.title, table.header.join(QStringLiteral("  "))};
    for (const QStringList &row : table.rows)
        lines.append(row.join(QStringLiteral("  ")));
    return lines;
}

QStringList report_lines(const Report &r)
{
    QStringList lines;
    const QString range = r.from == r.to
        ? r.from.toString(QStringLiteral("yyyy-MM-dd"))
        : r.from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(u" 至 ") + r.to.toString(QStringLiteral("yyyy-MM-dd"));
    lines.append(QStringLiteral(u"营业报表  ") + range + QStringLiteral(u"  (每日自 ")
                 + r.day_start.toString(QStringLiteral("HH:mm")) + QStringLiteral(u" 起)"));
    lines.append(QStringLiteral(u"制表时间  ") + moment_text(r.made_at));
    if (!r.note.isEmpty())
        lines.append(r.note);
    for (ReportTable which : {ReportTable::Totals, ReportTable::Rooms, ReportTable::Catalogues, ReportTable::Items,
                              ReportTable::Hours, ReportTable::Days}) {
        // The per-day table is left out when the range is a single day.
        if (which == ReportTable::Days && r.days.size() < 2)
            continue;
        lines.append(QString());
        lines += text_lines(report_table(r, which));
    }
    return lines;
}

}  // namespace ktv::billing
