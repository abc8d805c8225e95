#pragma once

#include "store/roomtables.h"
#include "text/money.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

/**
 * The takings report: what the journal says about a business day or a range
 * of them. A business day runs from the day start of box_all.ini ([REPORT]
 * DAYSTART, 06:00) to the same time the next day, so a night past midnight is
 * one day. The journal is read one date at a time, each in a short read of
 * its own, so the station keeps answering while a long range is read.
 *
 * Every amount is the journal's, added as Money: a report's takings equal the
 * sum of the bills of its stays to the cent, time lines included when the
 * venue charges for time (a stay's time counts when it closes, an open room's
 * time up to the moment of the report).
 */
namespace ktv::billing {

/** Where a bar's files lie and their passwords (from its box_all.ini). */
struct ReportSource
{
    QString boxall_path;
    QString journal_path;
    QString journal_password;
    store::RoomsFile rooms;
};

/** The files of the bar folder \a dir. */
ReportSource bar_report_source(const QString &dir);

/** The time of day a business day starts ([REPORT] DAYSTART; 06:00 when missing or not a time). */
QTime business_day_start(const QString &boxall_path);

/** The business day \a moment belongs to. */
QDate business_day(const QDateTime &moment, QTime day_start);

struct ReportRequest
{
    QDate from;
    QDate to;
    /** The moment of the report: open rooms' time is charged up to it. */
    QDateTime now;
};

/** One room's figures. */
struct RoomFigures
{
    int room = 0;
    qint64 stays = 0;     ///< openings in the range
    qint64 orders = 0;
    qint64 calls = 0;     ///< answered waiter calls
    qint64 minutes = 0;   ///< time billed
    Money time;           ///< the time lines' amount
    Money takings;        ///< orders and time
    bool open = false;    ///< open at the moment of the report
};

/** One item (catalogue type, code and name as recorded). */
struct ItemFigures
{
    QString type;         ///< "BB", "CC", "DD", "EE"; empty for the time line
    QString catalogue;    ///< "酒类", ...
    qint64 code = 0;
    QString name;
    qint64 quantity = 0;
    qint64 orders = 0;
    Money takings;
};

/** One catalogue: the four kinds of item, then the time lines. */
struct CatalogueFigures
{
    QString type;
    QString catalogue;
    qint64 orders = 0;
    qint64 quantity = 0;
    Money takings;
};

/** One hour of the business day, or one day of the range. */
struct SpanFigures
{
    QString label;        ///< "06:00" (the hour's start) or "2026-12-13"
    qint64 orders = 0;
    qint64 stays = 0;
    Money takings;
};

struct Report
{
    QDate from, to;
    QTime day_start;
    QDateTime begin, end;   ///< [begin, end): the range in moments
    QDateTime made_at;

    Money takings;
    qint64 stays = 0;
    qint64 orders = 0;
    qint64 calls = 0;
    bool time_charged = false;
    qint64 minutes = 0;
    Money time_takings;

    QList<RoomFigures> rooms;           ///< by room number
    QList<ItemFigures> items;           ///< by takings, highest first
    QList<CatalogueFigures> catalogues;
    QList<SpanFigures> hours;           ///< the 24 hours of the business day
    QList<SpanFigures> days;            ///< every day of the range
    QList<int> open_rooms;
    /** Why the time charge is left out ("时段表无法识别：..."); empty when it is not. */
    QString note;
};

/** Told the dates read so far of all; returning false stops the report. */
using ReportProgress = std::function<bool(int done, int total)>;

/**
 * Makes the report of \a request from the bar's files. False with the reason
 * in \a error when the journal cannot be read (or the progress stopped it).
 */
bool make_report(const ReportSource &source, const ReportRequest &request, Report *report, QString *error,
                 const ReportProgress &progress = {});

/** The tables of a report, for the window, printing, CSV and the admin command. */
enum class ReportTable { Totals, Rooms, Items, Catalogues, Hours, Days };

struct TextTable
{
    QString title;
    QStringList header;
    QList<QStringList> rows;
};

TextTable report_table(const Report &report, ReportTable which);

/** A table as CSV: UTF-8 with a byte-order mark, CRLF line ends, fields quoted where needed. */
QByteArray csv_bytes(const TextTable &table);

/** A table as lines of text, columns separated by two blanks. */
QStringList text_lines(const TextTable &table);

/** The whole report as lines of text (heading, then every table): printing and the admin command. */
QStringList report_lines(const Report &report);

/** The catalogue caption of an order type ("BB" → "酒类"); the type itself when unknown. */
QString catalogue_caption(const QString &type);

}  // namespace ktv::billing
