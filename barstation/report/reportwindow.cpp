/*
 * A takings report dialog. The user picks a date range; make() runs a ReportJob off the window's
 * thread. When the job finishes, render() fills the totals line, three sortable tables and two bar
 * charts from the report. The report is kept in m_report, which CSV export and printing read.
 * While a job runs, the make button is disabled; a progress bar appears only if the job takes
 * longer than 200 ms. Either outcome re-enables the button and emits made(). open_report() keeps
 * at most one such window as a direct child of its owner. TimeChargeDialog writes the room
 * time-charge settings to box_all.ini.
 */
#include "report/reportwindow.h"

#include "billing/timecharge.h"
#include "printing/billprinter.h"
#include "profile/barsettings.h"
#include "profile/profile.h"
#include "platform/paths.h"
#include "report/reportjob.h"
#include "station_files/national.h"
#include "station_files/stationprompts.h"
#include "station_files/stationsettings.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

namespace ktv::barstation {
namespace {

/** A cell that sorts by its number, not its text. */
class NumberItem : public QTableWidgetItem
{
public:
    // The sort value is stored in Qt::UserRole, separate from the displayed text.
    NumberItem(const QString &text, double value) : QTableWidgetItem(text)
    {
        setData(Qt::UserRole, value);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem &other) const override
    {
        // Comparing numbers instead of text puts "20" before "100". Text that is not a number
        // converts to 0 and sorts first.
        return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
    }
};

// Builds a read-only table that selects whole rows and hides row numbers.
QTableWidget *new_table(const char *name)
{
    auto *t = new QTableWidget;
    t->setObjectName(QLatin1String(name));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->setAlternatingRowColors(true);
    return t;
}

// Builds an antialiased chart view tall enough for its axis labels.
QChartView *new_chart(const char *name)
{
    auto *view = new QChartView;
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(260);
    return view;
}

// Files are named by these six entries, in the same order as the tables[] array in export_csv(),
// matched by index.
const char *table_file_names[] = {"totals", "rooms", "items", "catalogues", "hours", "days"};

}  // namespace

ReportWindow::ReportWindow(const QString &bar_dir, QWidget *parent) : QDialog(parent), m_dir(bar_dir)
{
    setObjectName(QStringLiteral("report_window"));
    setWindowTitle(QStringLiteral(u"营业报表"));
    resize(1060, 640);
    // The job is a child of the dialog, so it is destroyed with it. Its destructor stops and waits
    // for any running thread.
    m_job = new ReportJob(this);

    auto *top = new QHBoxLayout;
    m_from = new QDateEdit;
    m_from->setObjectName(QStringLiteral("report_from"));
    m_to = new QDateEdit;
    m_to->setObjectName(QStringLiteral("report_to"));
    for (QDateEdit *edit : {m_from, m_to}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
    }
    auto *today = new QPushButton(QStringLiteral(u"今天"));
    today->setObjectName(QStringLiteral("report_today"));
    m_make = new QPushButton(QStringLiteral(u"统计"));
    m_make->setObjectName(QStringLiteral("report_make"));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("report_progress"));
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    top->addWidget(new QLabel(QStringLiteral(u"营业日 从")));
    top->addWidget(m_from);
    top->addWidget(new QLabel(QStringLiteral(u"至")));
    top->addWidget(m_to);
    top->addWidget(today);
    top->addWidget(m_make);
    top->addWidget(m_progress);
    top->addStretch();

    m_totals = new QLabel;
    m_totals->setObjectName(QStringLiteral("report_totals"));
    QFont big = m_totals->font();
    big.setPointSize(big.pointSize() + 3);
    m_totals->setFont(big);
    // Plain text keeps room names and error reasons from being read as rich text.
    m_totals->setTextFormat(Qt::PlainText);
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("report_note"));
    m_note->setStyleSheet(QStringLiteral("color: #b00000"));
    m_note->hide();

    m_rooms = new_table("report_rooms");
    m_items = new_table("report_items");
    m_catalogues = new_table("report_catalogues");
    m_hours = new_chart("report_hours");
    m_days = new_chart("report_days");

    // The rooms and the hourly chart side by side: what the night looked like at a glance.
    auto *overview = new QWidget;
    auto *overview_layout = new QHBoxLayout(overview);
    overview_layout->setContentsMargins(0, 0, 0, 0);
    overview_layout->addWidget(m_rooms, 1);
    overview_layout->addWidget(m_hours, 1);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("report_tabs"));
    m_tabs->addTab(overview, QStringLiteral(u"包房与时段"));
    m_tabs->addTab(m_items, QStringLiteral(u"项目"));
    m_tabs->addTab(m_catalogues, QStringLiteral(u"类别"));
    m_tabs->addTab(m_days, QStringLiteral(u"每日"));

    auto *buttons = new QHBoxLayout;
    auto *csv = new QPushButton(QStringLiteral(u"导出CSV"));
    csv->setObjectName(QStringLiteral("report_csv"));
    auto *print_button = new QPushButton(QStringLiteral(u"打印"));
    print_button->setObjectName(QStringLiteral("report_print"));
    auto *time = new QPushButton(QStringLiteral(u"包房计时收费…"));
    time->setObjectName(QStringLiteral("report_time_charge"));
    auto *close_button = new QPushButton(QStringLiteral(u"关闭"));
    close_button->setObjectName(QStringLiteral("report_close"));
    buttons->addWidget(csv);
    buttons->addWidget(print_button);
    buttons->addWidget(time);
    buttons->addStretch();
    buttons->addWidget(close_button);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_totals);
    layout->addWidget(m_note);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    // Delays showing the progress bar: it appears only if the job is still busy after 200 ms, so
    // quick reports never flash it.
    m_progress_delay = new QTimer(this);
    m_progress_delay->setSingleShot(true);
    m_progress_delay->setInterval(200);
    connect(m_progress_delay, &QTimer::timeout, this, [this]() {
        if (busy())
            m_progress->show();
    });
    // Until the first progress call, make()'s 0..0 range shows a busy indicator. After that, the
    // bar counts the dates read out of the total.
    connect(m_job, &ReportJob::progress, this, [this](int done, int total) {
        m_progress->setRange(0, total);
        m_progress->setValue(done);
    });
    // The finish and fail handlers both stop the delay timer and hide the bar, so the bar cannot
    // appear after the job has ended.
    connect(m_job, &ReportJob::finished, this, [this](const billing::Report &report) {
        m_progress_delay->stop();
        m_progress->hide();
        m_make->setEnabled(true);
        render(report);
        Q_EMIT made(true);
    });
    connect(m_job, &ReportJob::failed, this, [this](const QString &reason) {
        m_progress_delay->stop();
        m_progress->hide();
        m_make->setEnabled(true);
        m_totals->setText(QStringLiteral(u"报表无法生成：") + reason);
        Q_EMIT made(false);
    });
    connect(m_make, &QPushButton::clicked, this, &ReportWindow::make);
    // An invalid date makes show_day() use the current business day.
    connect(today, &QPushButton::clicked, this, [this]() { show_day(QDate()); });
    connect(csv, &QPushButton::clicked, this, &ReportWindow::choose_export_folder);
    connect(print_button, &QPushButton::clicked, this, [this]() {
        QString error;
        if (!print(&error))
            show_critical(this, error);
    });
    connect(time, &QPushButton::clicked, this, &ReportWindow::open_time_settings);
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);

    // Both dates start at the business day in force now. The day start is read from boxall_path,
    // so the current time may still belong to the previous calendar date.
    const QDate day = billing::business_day(QDateTime::currentDateTime(),
                                            billing::business_day_start(billing::bar_report_source(m_dir).boxall_path));
    m_from->setDate(day);
    m_to->setDate(day);
}

ReportWindow::~ReportWindow() = default;

bool ReportWindow::busy() const
{
    return m_job->running();
}

void ReportWindow::set_range(const QDate &from, const QDate &to)
{
    m_from->setDate(from);
    // An end before the start is raised to the start. For example, 5th to 3rd becomes 5th to 5th.
    m_to->setDate(to < from ? from : to);
}

void ReportWindow::show_day(const QDate &day)
{
    const QDate d = day.isValid() ? day
                                  : billing::business_day(QDateTime::currentDateTime(),
                                                          billing::business_day_start(
                                                              billing::bar_report_source(m_dir).boxall_path));
    set_range(d, d);
    make();
}

void ReportWindow::make()
{
    // The range is corrected again here, because either date edit can be changed by hand.
    if (m_to->date() < m_from->date())
        m_to->setDate(m_from->date());
    m_make->setEnabled(false);
    m_progress->setRange(0, 0);
    m_progress_delay->start();
    // ReportJob::start() stops any running job first. So a make() during a run replaces that run,
    // and only the new one signals its result.
    m_job->start(billing::bar_report_source(m_dir), {m_from->date(), m_to->date(), QDateTime::currentDateTime()});
}

void ReportWindow::render(const billing::Report &report)
{
    // The report is kept so export_csv() and print() work on exactly what is shown.
    m_report = report;
    QStringList open;
    for (int room : report.open_rooms)
        open.append(QString::number(room));
    QString totals = QStringLiteral(u"营业额 ") + report.takings.to_short_text() + QStringLiteral(u" 元    开房 ")
        + QString::number(report.stays) + QStringLiteral(u" 次    点单 ") + QString::number(report.orders)
        + QStringLiteral(u"    呼叫服务 ") + QString::number(report.calls);
    if (report.time_charged)
        totals += QStringLiteral(u"    包房时长 ") + report.time_takings.to_short_text() + QStringLiteral(u" 元");
    // Open rooms are listed by number, separated by spaces, or "无" when there are none.
    totals += QStringLiteral(u"    营业中包房：") + (open.isEmpty() ? QStringLiteral(u"无") : open.join(u' '));
    m_totals->setText(totals);
    m_note->setText(report.note.isEmpty() ? QString() : QStringLiteral(u"包房时长未计费：") + report.note);
    // The note line is shown only when the report explains why room time went uncharged.
    m_note->setVisible(!report.note.isEmpty());

    // Each list names the columns that sort as numbers; other columns sort as text.
    fill(m_rooms, billing::report_table(report, billing::ReportTable::Rooms), {0, 1, 2, 3, 4, 5, 6});
    fill(m_items, billing::report_table(report, billing::ReportTable::Items), {1, 3, 4, 5});
    fill(m_catalogues, billing::report_table(report, billing::ReportTable::Catalogues), {1, 2, 3});
    // Open rooms stand out in their table.
    for (int row = 0; row < m_rooms->rowCount(); ++row) {
        // The last column of the rooms table holds the room's state, and any text there marks an
        // open room, whose whole row turns red.
        QTableWidgetItem *state = m_rooms->item(row, m_rooms->columnCount() - 1);
        if (state && !state->text().isEmpty()) {
            for (int c = 0; c < m_rooms->columnCount(); ++c)
                m_rooms->item(row, c)->setForeground(QColor(0xc0, 0, 0));
        }
    }
    // A single day shows one date; a range shows "from 至 to".
    const QString day_title = report.from == report.to
        ? report.from.toString(QStringLiteral("yyyy-MM-dd"))
        : report.from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(u" 至 ")
            + report.to.toString(QStringLiteral("yyyy-MM-dd"));
    render_chart(m_hours, report.hours, QStringLiteral(u"每小时营业额  ") + day_title);
    render_chart(m_days, report.days, QStringLiteral(u"每日营业额  ") + day_title);
}

void ReportWindow::fill(QTableWidget *table, const billing::TextTable &text, const QList<int> &numeric)
{
    // Sorting is switched off while filling, because with sorting on, each setItem could move rows
    // and scatter later cells. It is switched back on after the fill.
    table->setSortingEnabled(false);
    // clear() drops both the items and the header labels, so a smaller report leaves no stale
    // cells behind.
    table->clear();
    table->setColumnCount(int(text.header.size()));
    table->setHorizontalHeaderLabels(text.header);
    table->setRowCount(int(text.rows.size()));
    for (int r = 0; r < text.rows.size(); ++r) {
        for (int c = 0; c < text.rows[r].size(); ++c) {
            const QString &cell = text.rows[r][c];
            table->setItem(r, c, numeric.contains(c) ? new NumberItem(cell, cell.toDouble()) : new QTableWidgetItem(cell));
        }
    }
    table->resizeColumnsToContents();
    table->setSortingEnabled(true);
}

void ReportWindow::render_chart(QChartView *view, const QList<billing::SpanFigures> &spans, const QString &title)
{
    auto *set = new QBarSet(QStringLiteral(u"营业额"));
    set->setColor(QColor(0xd0, 0x30, 0x30));
    QStringList labels;
    double top = 0;
    // Day labels are "yyyy-MM-dd" and lose their first five characters, leaving "MM-dd". Hour
    // labels keep only their first two characters.
    for (const billing::SpanFigures &span : spans) {
        const double value = span.takings.to_double();
        *set << value;
        top = std::max(top, value);
        // Hours as "06", days as "12-13".
        labels.append(span.label.contains(u'-') ? span.label.mid(5) : span.label.left(2));
    }
    auto *series = new QBarSeries;
    series->append(set);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(title);
    chart->legend()->hide();
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    // 24 hours or 31 days side by side: small whole labels, the days' upright.
    x->setTruncateLabels(false);
    QFont small = x->labelsFont();
    small.setPointSize(7);
    x->setLabelsFont(small);
    // Only long runs of labels longer than two characters, meaning day labels, are turned upright.
    // Hour labels always stay flat.
    if (labels.size() > 12 && labels.value(0).size() > 2)
        x->setLabelsAngle(-90);
    auto *y = new QValueAxis;
    // The axis gets 10% headroom above the tallest bar; for example, a top of 500 gives 550 before
    // nice rounding. With no takings, the range is 0..1 so the axis is not empty.
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // The view releases but does not delete its previous chart. The old chart is therefore deleted
    // here, after the new one is in place.
    QChart *old = view->chart();
    view->setChart(chart);
    delete old;
}

// Writes the six tables of the last rendered report as CSV files into dir. Files are named
// "report-<from>" plus "-<to>" when the range spans more than one day, then the table name. It
// stops at the first file that cannot be written, sets error, and returns only the paths written
// so far; files written earlier stay on disk.
QStringList ReportWindow::export_csv(const QString &dir, QString *error)
{
    QStringList written;
    QString stem = QStringLiteral("report-") + m_report.from.toString(QStringLiteral("yyyyMMdd"));
    if (m_report.to != m_report.from)
        stem += u'-' + m_report.to.toString(QStringLiteral("yyyyMMdd"));
    const billing::ReportTable tables[] = {billing::ReportTable::Totals, billing::ReportTable::Rooms,
                                           billing::ReportTable::Items,  billing::ReportTable::Catalogues,
                                           billing::ReportTable::Hours,  billing::ReportTable::Days};
    for (int i = 0; i < 6; ++i) {
        const QString path = QDir(dir).filePath(stem + u'-' + QLatin1String(table_file_names[i]) + QStringLiteral(".csv"));
        QFile file(path);
        // A failed write or flush counts as a failure, just like a failed open.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(billing::csv_bytes(billing::report_table(m_report, tables[i]))) < 0 || !file.flush()) {
            if (error)
                *error = path + QStringLiteral(u"无法写入：") + file.errorString();
            return written;
        }
        written.append(path);
    }
    return written;
}

bool ReportWindow::print(QString *error)
{
    // Prints the kept report, the same one the window shows.
    return print_lines(billing::report_lines(m_report), error);
}

void ReportWindow::choose_export_folder()
{
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral(u"导出CSV到文件夹"), m_dir);
    // A cancelled folder dialog returns an empty path, and nothing is exported.
    if (dir.isEmpty())
        return;
    QString error;
    const QStringList files = export_csv(dir, &error);
    // Success is judged by the error text, not by the list, because a failure still returns the
    // files written before it.
    if (!error.isEmpty())
        show_critical(this, error);
    else
        inform(this, QStringLiteral(u"已导出 %1 个文件到 ").arg(files.size()) + QDir::toNativeSeparators(dir));
}

void ReportWindow::open_time_settings()
{
    TimeChargeDialog dialog(m_dir, this);
    // Nothing is saved unless the dialog is accepted.
    if (run_dialog(&dialog) != QDialog::Accepted)
        return;
    const QString message = dialog.save();
    // The settings are already saved when this warning shows. The message only says the time
    // pricing could not be read.
    if (!message.isEmpty())
        show_critical(this, QStringLiteral(u"包房计时收费已打开，但") + message
                                + QStringLiteral(u"。账单将不含包房时长，请在“各包房参数”的“KTV总时段设置”中改正时段表。"));
    // The report is made again so the totals reflect the new setting.
    make();
}

ReportWindow *open_report(QWidget *owner)
{
    // Looks only among the owner's direct children, by object name, so each owner reuses its one
    // report window.
    auto *window = owner->findChild<ReportWindow *>(QStringLiteral("report_window"), Qt::FindDirectChildrenOnly);
    if (!window) {
        window = new ReportWindow(platform::program_dir(), owner);
        // Although it is a QDialog, the window gets its own top-level frame. It is deleted when
        // closed, so the next call builds a fresh one.
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
    // A report is started only if none is running; a window that is already busy keeps its current
    // job.
    if (!window->busy())
        window->make();
    return window;
}

TimeChargeDialog::TimeChargeDialog(const QString &bar_dir, QWidget *parent) : QDialog(parent), m_dir(bar_dir)
{
    setObjectName(QStringLiteral("time_charge_dialog"));
    setWindowTitle(QStringLiteral(u"包房计时收费"));
    // The controls open with the settings currently stored in box_all.ini.
    const billing::TimeChargeSettings now = billing::time_charge_settings(billing::bar_report_source(m_dir).boxall_path);
    m_on = new QCheckBox(QStringLiteral(u"按时段表和包房时段价格收取包房费（每小时）"));
    m_on->setObjectName(QStringLiteral("time_charge_on"));
    m_on->setChecked(now.on);
    // The quarter-hour option is checked only when the stored rounding is exactly 15; any other
    // value checks per-minute.
    m_minute = new QRadioButton(QStringLiteral(u"按分钟计"));
    m_minute->setObjectName(QStringLiteral("time_round_minute"));
    m_quarter = new QRadioButton(QStringLiteral(u"不足一刻钟按一刻钟计"));
    m_quarter->setObjectName(QStringLiteral("time_round_quarter"));
    (now.round_minutes == 15 ? m_quarter : m_minute)->setChecked(true);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral(u"确定"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral(u"取消"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_on);
    layout->addWidget(m_minute);
    layout->addWidget(m_quarter);
    layout->addWidget(box);
}

// Writes both settings to box_all.ini: on as "1" or "0", rounding as "15" or "1". Only when
// charging is on does it then try to read the time pricing. On failure it returns the reason;
// otherwise it returns an empty string.
QString TimeChargeDialog::save()
{
    const billing::ReportSource source = billing::bar_report_source(m_dir);
    Profile ini(source.boxall_path);
    ini.write_text(settings::bar::time_charge, m_on->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    ini.write_text(settings::bar::time_rounding, m_quarter->isChecked() ? QStringLiteral("15") : QStringLiteral("1"));
    // With charging off, the time pricing is not checked.
    if (!m_on->isChecked())
        return QString();
    QString message;
    if (!billing::read_time_pricing(source.rooms, &message))
        return message;
    return QString();
}

}  // namespace ktv::barstation
