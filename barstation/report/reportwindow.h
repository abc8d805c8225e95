#pragma once

#include "billing/report.h"

#include <QDialog>

class QChartView;
class QCheckBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace ktv::barstation {

class ReportJob;

/**
 * The takings report ("营业报表", menu "KTV"): a business day or a range of
 * them, with totals, sortable tables per room, item and catalogue, a chart of
 * the hours of the day and one of the days of the range. It only reads; the
 * figures are made off the window's thread (billing::make_report), and a
 * progress bar shows when that takes longer than 200 ms. Every table can be
 * exported as CSV and the whole report printed.
 */
class ReportWindow : public QDialog
{
    Q_OBJECT
public:
    /** The report of the bar folder \a bar_dir; \a now is the moment the report is made for (the business day's default). */
    explicit ReportWindow(const QString &bar_dir, QWidget *parent = nullptr);
    ~ReportWindow() override;

    /** Makes the report of the chosen days. */
    void make();
    /** Shows the business day of now, or of \a day, and makes its report. */
    void show_day(const QDate &day);
    void set_range(const QDate &from, const QDate &to);

    /** The report shown; empty before the first one is made. */
    const billing::Report &report() const { return m_report; }
    bool busy() const;
    /** Writes every table as a CSV file into \a dir (report-<from>[-<to>]-<table>.csv); the files written. */
    QStringList export_csv(const QString &dir, QString *error = nullptr);
    /** Prints the report's lines (as bills are printed); false with the reason in \a error. */
    bool print(QString *error = nullptr);

Q_SIGNALS:
    /** A report was made and shown, or could not be made (\a ok false). */
    void made(bool ok);

private:
    void render(const billing::Report &report);
    void fill(QTableWidget *table, const billing::TextTable &text, const QList<int> &numeric);
    void render_chart(QChartView *view, const QList<billing::SpanFigures> &spans, const QString &title);
    void choose_export_folder();
    void open_time_settings();

    QString m_dir;
    billing::Report m_report;
    ReportJob *m_job = nullptr;
    QTimer *m_progress_delay = nullptr;

    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QPushButton *m_make = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_totals = nullptr;
    QLabel *m_note = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_rooms = nullptr;
    QTableWidget *m_items = nullptr;
    QTableWidget *m_catalogues = nullptr;
    QChartView *m_hours = nullptr;
    QChartView *m_days = nullptr;
};

/**
 * The time charge settings of box_all.ini ([TIME] CHARGE and ROUND): on or
 * off, to the minute or by started quarter hours. Turning it on with a period
 * table that cannot be read says so (the bills then show no time line).
 */
class TimeChargeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TimeChargeDialog(const QString &bar_dir, QWidget *parent = nullptr);
    /** Saves the choice; the message about the period table when the charge is on and it cannot be read. */
    QString save();

private:
    QString m_dir;
    QCheckBox *m_on = nullptr;
    QRadioButton *m_minute = nullptr;
    QRadioButton *m_quarter = nullptr;
};

/**
 * Shows the report window of the station's program folder over \a owner
 * (the one already open, or a new one) with the report of today's business day.
 */
ReportWindow *open_report(QWidget *owner);

}  // namespace ktv::barstation
