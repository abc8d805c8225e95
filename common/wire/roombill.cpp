/*
 * Writes and reads the body of the station's bill frame, and turns a received bill into the lines
 * a console shows. bill_body writes the state head, the item lines, an optional MORE line and the
 * TOTAL line, dropping item lines from the end to fit max_bill_bytes. parse_bill_body checks a
 * body line by line against that same order and rejects anything else. room_bill_lines builds on
 * billing::bill_lines.
 */
#include "wire/roombill.h"

#include "wire/barlink.h"

#include "text/gbk.h"

namespace ktv::wire {
namespace {

// These three head words are the ones parse_bill_body compares against, so the two must change
// together.
QByteArray state_word(RoomBill::State state)
{
    switch (state) {
    case RoomBill::State::Open: return QByteArrayLiteral("OPEN");
    case RoomBill::State::Closed: return QByteArrayLiteral("CLOSED");
    case RoomBill::State::Unreadable: return QByteArrayLiteral("NOBILL");
    }
    return QByteArray();
}

QByteArray item_line(const billing::BillItem &item)
{
    QString name = item.name;
    // A tab or line end in a name would split its fields or its line, and the body could not be
    // read back. With no tab in any name, no item line can begin with "MORE\t" either.
    name.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
    return gbk::from_unicode(name) + '\t' + QByteArray::number(item.quantity) + '\t' + item.amount.to_text().toLatin1()
           + '\n';
}

std::optional<qint64> whole_number(QByteArrayView text)
{
    // At most 18 characters keeps any value, with or without a sign, inside qint64.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toByteArray().toLongLong(&ok);
    // toLongLong accepts leading blanks and a plus sign, so the first character must be a minus or
    // a digit: "+5" and " 5" are refused.
    const bool plain = text[0] == '-' || (text[0] >= '0' && text[0] <= '9');
    return ok && plain ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

QByteArray bill_body(const RoomBill &bill)
{
    QByteArray head = state_word(bill.state) + ' ' + QByteArray::number(bill.room) + '\n';
    if (bill.state != RoomBill::State::Open)
        return head;
    const QByteArray total = QByteArrayLiteral("TOTAL\t") + bill.bill.total.to_text().toLatin1() + '\n';
    QList<QByteArray> lines;
    for (const billing::BillItem &item : bill.bill.items)
        lines.append(item_line(item));
    qsizetype size = head.size() + total.size();
    for (const QByteArray &line : lines)
        size += line.size();
    int omitted = bill.omitted;
    auto more = [&omitted]() { return QByteArrayLiteral("MORE\t") + QByteArray::number(omitted) + '\n'; };
    // The MORE line counts only once something is omitted, and its length grows with the count, so
    // it is rebuilt on each pass. With a limit of 100, head plus total of 20 and three item lines
    // of 30, the first check gives 110 > 100 and one line is dropped (omitted 1). The second gives
    // 80 + 7 for "MORE\t1\n" = 87, which fits.
    while (!lines.isEmpty() && size + (omitted ? more().size() : 0) > max_bill_bytes) {
        size -= lines.takeLast().size();
        ++omitted;
    }
    QByteArray body = head;
    for (const QByteArray &line : lines)
        body += line;
    if (omitted)
        body += more();
    return body + total;
}

std::optional<RoomBill> parse_bill_body(QByteArrayView body)
{
    if (!body.endsWith('\n'))
        return std::nullopt;
    // The final line end is cut first so that split yields no empty last line. split always
    // returns at least one element, so takeFirst has a line to take.
    QList<QByteArray> lines = body.chopped(1).toByteArray().split('\n');
    RoomBill bill;
    const QList<QByteArray> head = lines.takeFirst().split(' ');
    if (head.size() != 2)
        return std::nullopt;
    const std::optional<qint64> room = whole_number(head[1]);
    if (!room || *room < 0 || *room > 999999)
        return std::nullopt;
    bill.room = int(*room);
    if (head[0] == "CLOSED" || head[0] == "NOBILL") {
        bill.state = head[0] == "CLOSED" ? RoomBill::State::Closed : RoomBill::State::Unreadable;
        return lines.isEmpty() ? std::optional<RoomBill>(bill) : std::nullopt;
    }
    if (head[0] != "OPEN" || lines.isEmpty())
        return std::nullopt;
    bill.state = RoomBill::State::Open;
    // An open body must end with TOTAL. MORE, when present, sits directly before it, and every
    // line above that is an item.
    const QList<QByteArray> total = lines.takeLast().split('\t');
    if (total.size() != 2 || total[0] != "TOTAL")
        return std::nullopt;
    const std::optional<Money> sum = Money::from_text(QString::fromLatin1(total[1]));
    if (!sum)
        return std::nullopt;
    bill.bill.total = *sum;
    if (!lines.isEmpty() && lines.last().startsWith("MORE\t")) {
        const std::optional<qint64> n = whole_number(QByteArrayView(lines.takeLast()).sliced(5));
        if (!n || *n < 1 || *n > 1000000)
            return std::nullopt;
        bill.omitted = int(*n);
    }
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3)
            return std::nullopt;
        const std::optional<qint64> quantity = whole_number(fields[1]);
        const std::optional<Money> amount = Money::from_text(QString::fromLatin1(fields[2]));
        if (!quantity || !amount)
            return std::nullopt;
        bill.bill.items.append({gbk::to_unicode(fields[0]), *quantity, *amount});
    }
    return bill;
}

QStringList room_bill_lines(const RoomBill &bill)
{
    QStringList lines = billing::bill_lines(billing::bill_caption(bill.room), bill.bill);
    // The insert goes before the last two lines of bill_lines.
    if (bill.omitted > 0)
        lines.insert(lines.size() - 2, QStringLiteral(u"……另有%1项").arg(bill.omitted));
    return lines;
}

}  // namespace ktv::wire
