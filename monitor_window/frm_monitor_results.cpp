#include "frm_monitor_results.h"

#include "frm_beacon_monitor.h"
#include "log_worker.h"
#include "monitor_colours.h"
#include "monitor_controller.h"
#include "option_dialog.h"
#include "pc_time_text.h"
#include "snr_chart.h"

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace halvion {

namespace {

QString latin(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }
QString callsign(BeaconIndex i) { return latin(BeaconCatalogue::beacon(i).callsign); }
QString bandName(BandIndex b) { return latin(BeaconCatalogue::band(b).bandLabel) + QStringLiteral(" m"); }

QString ageText(qint64 ms)
{
    const qint64 minutes = std::max<qint64>(0, ms / 60000);
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 120)
        return QStringLiteral("%1 min ago").arg(minutes);
    if (minutes < 48 * 60)
        return QStringLiteral("%1 h ago").arg(minutes / 60);
    return QStringLiteral("%1 days ago").arg(minutes / (24 * 60));
}

QString dbText(double db) { return std::isfinite(db) ? QStringLiteral("%1 dB").arg(db, 0, 'f', 1) : QStringLiteral("-"); }

constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
// Room for "0.1 W * 12m": the lowest power heard and the measurement's age.
constexpr int ColumnWidth = 84;

// What the worker reads for the chart: the span shown and a series per band or station.
struct ChartAnswer {
    qint64 fromUtcMs = 0, toUtcMs = 0;
    std::vector<SnrChart::Series> series;
    QString error;
};

struct GridAnswer {
    std::vector<SlotMeasurement> rows;
    QString error;
};

} // namespace

frmMonitorResults::frmMonitorResults(MonitorController &monitor, QWidget *parent)
    : QWidget(parent, Qt::Window), monitor_(monitor)
{
    setObjectName(QStringLiteral("frmMonitorResults"));
    setWindowTitle(QStringLiteral("Halvion - Beacon Monitor Results"));

    ResultsGrid = new QTableWidget(BeaconCount, BandCount, this);
    ResultsGrid->setObjectName(QStringLiteral("ResultsGrid"));
    ResultsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultsGrid->setSelectionMode(QAbstractItemView::NoSelection); // a selection would hide a cell's colour
    ResultsGrid->setFocusPolicy(Qt::NoFocus);
    QStringList rows, columns;
    for (BeaconIndex s = 0; s < BeaconCount; ++s)
        rows << callsign(s);
    for (BandIndex b = 0; b < BandCount; ++b)
        columns << bandName(b);
    ResultsGrid->setVerticalHeaderLabels(rows);
    ResultsGrid->setHorizontalHeaderLabels(columns);
    ResultsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ResultsGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ResultsGrid->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
    ResultsGrid->verticalHeader()->setDefaultSectionSize(22);
    for (BeaconIndex s = 0; s < BeaconCount; ++s)
        for (BandIndex b = 0; b < BandCount; ++b) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            ResultsGrid->setItem(s, b, item);
        }
    ResultsGrid->setFixedWidth(ResultsGrid->verticalHeader()->sizeHint().width() + BandCount * ColumnWidth + 4);
    ResultsGrid->setFixedHeight(ResultsGrid->horizontalHeader()->sizeHint().height() + 18 * 22 + 4);

    ColourKey = new QLabel(this);
    ColourKey->setObjectName(QStringLiteral("ColourKey"));
    QString key = QStringLiteral("Lowest power heard:<br>");
    const char *names[] = {"not heard", "100 W", "10 W", "1 W", "0.1 W"};
    for (int d = 0; d <= 4; ++d)
        key += QStringLiteral("<span style=\"background:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span>&nbsp;%2&nbsp;&nbsp; ")
                   .arg(MonitorColours::forResult(d).name(), QLatin1String(names[d]));
    ColourKey->setText(key + QStringLiteral("<br>Colours fade once a measurement is older than a quarter of an hour. "
                                            "Click a station or a band for its chart; ~: flutter over 2 Hz."));
    ColourKey->setWordWrap(true);

    ChartSubject = new QComboBox(this);
    ChartSubject->setObjectName(QStringLiteral("ChartSubject"));
    for (BeaconIndex s = 0; s < BeaconCount; ++s)
        ChartSubject->addItem(QStringLiteral("Station %1 on every band").arg(callsign(s)));
    for (BandIndex b = 0; b < BandCount; ++b)
        ChartSubject->addItem(QStringLiteral("Every station on %1").arg(bandName(b)));

    ChartSpan = new QComboBox(this);
    ChartSpan->setObjectName(QStringLiteral("ChartSpan"));
    ChartSpan->addItems({QStringLiteral("What the data spans"), QStringLiteral("Last hour"), QStringLiteral("Last 6 hours"),
                         QStringLiteral("Last 24 hours")});

    HistoryChart = new SnrChart(SnrChart::Scale::AroundZero, QStringLiteral("SNR in 2.5 kHz, dB"), this);
    HistoryChart->setObjectName(QStringLiteral("HistoryChart"));

    LogProblem = problemLine(QStringLiteral("LogProblem"), this);

    ClockOffsetLabel = new QLabel(this);
    ClockOffsetLabel->setObjectName(QStringLiteral("ClockOffsetLabel"));
    LastCycleOnly = new QCheckBox(QStringLiteral("Last 3 minutes only"), this);
    LastCycleOnly->setObjectName(QStringLiteral("LastCycleOnly"));
    LastCycleOnly->setToolTip(QStringLiteral("Only the latest cycle of 18 slots, in which every station sends once on "
                                             "every band: with a receiver on each band, all 90 cells are of the same "
                                             "three minutes."));
    ExportCsv = new QPushButton(QStringLiteral("Export CSV..."), this);
    ExportCsv->setObjectName(QStringLiteral("ExportCsv"));
    ExportProgress = new QProgressBar(this);
    ExportProgress->setObjectName(QStringLiteral("ExportProgress"));
    ExportProgress->setRange(0, 100);
    ExportProgress->hide();
    CancelExport = new QPushButton(QStringLiteral("Cancel"), this);
    CancelExport->setObjectName(QStringLiteral("CancelExport"));
    CancelExport->hide();
    ExportTimer = new QTimer(this);
    ExportTimer->setObjectName(QStringLiteral("ExportTimer"));
    ExportTimer->setInterval(200);
    connect(ExportTimer, &QTimer::timeout, this, [this] {
        if (export_)
            ExportProgress->setValue(export_->percent.load());
    });

    auto *left = new QVBoxLayout;
    left->addWidget(LogProblem);
    left->addWidget(LastCycleOnly);
    left->addWidget(ResultsGrid);
    left->addWidget(ColourKey);
    left->addStretch();
    auto *right = new QVBoxLayout;
    auto *chartChoice = new QHBoxLayout;
    chartChoice->addWidget(ChartSubject, 1);
    chartChoice->addWidget(ChartSpan);
    right->addLayout(chartChoice);
    right->addWidget(HistoryChart, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ClockOffsetLabel, 1);
    bottom->addWidget(ExportProgress);
    bottom->addWidget(CancelExport);
    bottom->addWidget(ExportCsv);
    right->addLayout(bottom);
    auto *layout = new QHBoxLayout(buildPages());
    layout->addLayout(left);
    layout->addLayout(right, 1);
    ColourKey->setMaximumWidth(ResultsGrid->width());
    LogProblem->setMaximumWidth(ResultsGrid->width());

    worker_ = new LogWorker(monitor_.log().path().isEmpty() ? MonitorLog::defaultPath() : monitor_.log().path(), this);

    AgeTimer = new QTimer(this);
    AgeTimer->setObjectName(QStringLiteral("AgeTimer"));
    AgeTimer->setInterval(60 * 1000);
    AgeTimer->start();
    connect(AgeTimer, &QTimer::timeout, this, &frmMonitorResults::showGrid);
    connect(ResultsGrid, &QTableWidget::cellClicked, this, &frmMonitorResults::ResultsGrid_Click);
    connect(ResultsGrid->verticalHeader(), &QHeaderView::sectionClicked, this, &frmMonitorResults::chooseStation);
    connect(ResultsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmMonitorResults::chooseBand);
    connect(ChartSubject, &QComboBox::activated, this, &frmMonitorResults::ChartSubject_Click);
    connect(ChartSpan, &QComboBox::activated, this, &frmMonitorResults::ChartSpan_Click);
    connect(ExportCsv, &QPushButton::clicked, this, &frmMonitorResults::ExportCsv_Click);
    connect(LastCycleOnly, &QCheckBox::clicked, this, &frmMonitorResults::LastCycleOnly_Click);
    connect(CancelExport, &QPushButton::clicked, this, &frmMonitorResults::CancelExport_Click);
    connect(&monitor_.engine(), &MonitorEngine::measured, this, &frmMonitorResults::measured);
    connect(&monitor_.engine(), &MonitorEngine::recordingFinished, this, &frmMonitorResults::refresh);
    // A measurement the log could not take (a full disk, a file locked by another
    // program) is told here too, until one is written again.
    connect(&monitor_.engine(), &MonitorEngine::logError, this, &frmMonitorResults::showLogProblem);
}

frmMonitorResults::~frmMonitorResults()
{
    if (export_)
        export_->cancel = true;
}

bool frmMonitorResults::isFilling() const { return worker_->pending() > 0; }

void frmMonitorResults::refresh()
{
    askGrid();
    showChart();
    showClockOffset();
}

void frmMonitorResults::askGrid()
{
    const int ask = ++gridAsk_;
    const bool cycle = LastCycleOnly->isChecked();
    worker_->ask<GridAnswer>(
        this,
        [cycle](MonitorLog &log) {
            GridAnswer a;
            if (!log.isOpen())
                a.error = log.errorText();
            else
                a.rows = cycle ? log.latestCycle() : log.latestPerPair();
            return a;
        },
        [this, ask](GridAnswer a) {
            if (ask != gridAsk_)
                return; // a newer question is on its way
            showLogProblem(a.error);
            latest_ = std::move(a.rows);
            showGrid();
        });
}

void frmMonitorResults::measured(const SlotMeasurement &m)
{
    if (!isVisible() || m.band < 0 || m.band >= BandCount || m.station() < 0 || m.station() >= BeaconCount)
        return;
    if (!LogProblem->isHidden() && monitor_.log().isOpen() && monitor_.engine().waitingRows() == 0)
        showLogProblem({}); // written again: whatever was wrong has passed
    if (LastCycleOnly->isChecked()) {
        askGrid(); // the cycle moves on: cells may empty as well as fill
    } else {
        const auto same = std::find_if(latest_.begin(), latest_.end(), [&m](const SlotMeasurement &o) {
            return o.station() == m.station() && o.band == m.band;
        });
        if (same != latest_.end() && same->slotNumber > m.slotNumber)
            return; // an old recording: the cell keeps its newer reading
        if (same != latest_.end())
            *same = m;
        else
            latest_.push_back(m);
        showCell(m.station(), m.band, &m, monitor_.nowUtcMs(), palette().color(QPalette::Base));
    }
    showClockOffset(); // a live slot may have settled the PC clock's offset
    const int subject = ChartSubject->currentIndex();
    const bool byStation = subject < BeaconCount;
    // While another subject's answer is on its way the chart still shows the last one.
    if (chartDrawn_ == chartAsk_ && m.heard() && std::isfinite(m.dashSnrDb[0])
        && (byStation ? m.station() == subject : m.band == subject - BeaconCount)) {
        // "What the data spans" with nothing heard yet stands on a day's placeholder: the
        // first reading asks for the chart again, so the span becomes the data's own.
        if (ChartSpan->currentIndex() == 0 && HistoryChart->isEmpty())
            showChart();
        else
            HistoryChart->addPoint(byStation ? m.band : m.station(), m.slotStartUtcMs(), m.dashSnrDb[0]);
    }
}

void frmMonitorResults::showLogProblem(const QString &error)
{
    showOptionMessage(LogProblem, error, true);
}

void frmMonitorResults::showGrid()
{
    const qint64 now = monitor_.nowUtcMs();
    const QColor background = palette().color(QPalette::Base);
    std::array<const SlotMeasurement *, std::size_t(BeaconCount * BandCount)> cells{};
    for (const SlotMeasurement &m : latest_)
        if (m.station() >= 0 && m.station() < BeaconCount && m.band >= 0 && m.band < BandCount)
            cells[std::size_t(m.station() * BandCount + m.band)] = &m;
    for (BeaconIndex s = 0; s < BeaconCount; ++s)
        for (BandIndex b = 0; b < BandCount; ++b)
            showCell(s, b, cells[std::size_t(s * BandCount + b)], now, background);
}

void frmMonitorResults::showCell(BeaconIndex s, BandIndex b, const SlotMeasurement *measurement, qint64 now,
                                 const QColor &background)
{
    QTableWidgetItem *item = ResultsGrid->item(s, b);
    if (!measurement) {
        item->setText(QString());
        item->setToolTip(QStringLiteral("%1 on %2: not measured yet").arg(callsign(s), bandName(b)));
        item->setBackground(background);
        QFont font = item->font();
        font.setItalic(false);
        item->setFont(font);
        return;
    }
    {
        const SlotMeasurement &m = *measurement;
        const qint64 age = now - m.slotStartUtcMs();
        item->setBackground(MonitorColours::cell(m.dashesHeard, age, background));
        item->setForeground(m.dashesHeard == 4 && MonitorColours::strength(age) > 0.6 ? QColor(Qt::white)
                                                                                       : QColor(Qt::black));
        // Heard in another station's slot: the reading is this station's, but the clock
        // or the schedule was off, so it is marked and its cell's text is in italics.
        QFont font = item->font();
        font.setItalic(m.otherStation());
        item->setFont(font);
        const bool auroral = m.heard() && std::isfinite(m.flutterHz) && m.flutterHz > AuroralFlutterHz;
        const QString heardAt = QString::fromLatin1(m.heardAtText()) + (auroral ? QStringLiteral("~") : QString())
                                + (m.otherStation() ? QStringLiteral(" *") : QString());
        item->setText((m.heard() ? heardAt : QStringLiteral("-")) + QLatin1Char(' ') + cellAgeText(age));
        // The cell's "100 W" is the weakest dash heard, not a power setting: the tip says so first.
        QString tip = QStringLiteral("%1 on %2: %3\n%4 (%5)")
                          .arg(callsign(m.station()), bandName(m.band),
                               m.heard() ? QStringLiteral("heard at ") + heardAt : QStringLiteral("not heard"),
                               instantDateTimeText(m.slotStartUtcMs()),
                               ageText(age));
        if (m.heard()) {
            tip += QStringLiteral("\nDashes: 100 W %1, 10 W %2, 1 W %3, 0.1 W %4 (SNR in 2.5 kHz)\n"
                                  "Tone %5 Hz, started %6 s from the slot by the PC clock")
                       .arg(dbText(m.dashSnrDb[0]), dbText(m.dashSnrDb[1]), dbText(m.dashSnrDb[2]), dbText(m.dashSnrDb[3]))
                       .arg(m.toneHz, 0, 'f', 1)
                       .arg(m.offsetSeconds, 0, 'f', 2);
            if (std::isfinite(m.flutterHz))
                tip += QStringLiteral(", flutter %1 Hz%2")
                           .arg(m.flutterHz, 0, 'f', 1)
                           .arg(auroral ? QStringLiteral(" (an auroral path?)") : QString());
            if (!m.callsign.empty() && QString::fromStdString(m.callsign) != callsign(m.station()))
                tip += QStringLiteral("\nSigning %1").arg(QString::fromStdString(m.callsign));
            if (m.otherStation())
                tip += QStringLiteral("\n* Other station: heard in %1's slot - the clock or the schedule was off")
                           .arg(callsign(m.expected));
        }
        item->setToolTip(tip);
    }
}

QString frmMonitorResults::cellAgeText(qint64 ms)
{
    const qint64 minutes = std::max<qint64>(0, ms / 60000);
    if (minutes < 1)
        return QStringLiteral("now");
    if (minutes < 120)
        return QStringLiteral("%1m").arg(minutes);
    if (minutes < 48 * 60)
        return QStringLiteral("%1h").arg(minutes / 60);
    return QStringLiteral("%1d").arg(minutes / (24 * 60));
}

std::vector<SlotMeasurement> frmMonitorResults::latestCycle() const { return monitor_.log().latestCycle(); }

void frmMonitorResults::LastCycleOnly_Click(bool) { askGrid(); }

void frmMonitorResults::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    // The first time it opens it goes over the program's main window (the map or the compact
    // view, whichever shows), kept on that screen with its title bar reachable; without one,
    // in the middle of the screen. After that it stays where the user leaves it.
    QWidget *over = QApplication::activeWindow();
    if (!qobject_cast<QMainWindow *>(over)) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto main = std::find_if(windows.begin(), windows.end(), [this](const QWidget *w) {
            return w != this && w->isVisible() && qobject_cast<const QMainWindow *>(w);
        });
        over = main != windows.end() ? *main : nullptr;
    }
    const QScreen *screen = over ? over->screen() : this->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    QRect placed(QPoint(), frameGeometry().size());
    placed.moveCenter(over ? over->frameGeometry().center() : room.center());
    placed.moveRight(std::min(placed.right(), room.right()));
    placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    move(placed.topLeft());
}

void frmMonitorResults::showChart()
{
    const int subject = std::clamp(ChartSubject->currentIndex(), 0, BeaconCount + BandCount - 1);
    const bool byStation = subject < BeaconCount;
    const qint64 now = monitor_.nowUtcMs();
    // A fixed span ends now; "what the data spans" runs from the first reading heard to
    // the last, so a recording made days ago fills the chart rather than a sliver of it,
    // and a year of listening shows the year, a best and a worst point per bucket.
    static constexpr qint64 SpanMs[] = {0, 3600 * 1000, 6 * 3600 * 1000, DayMs};
    const qint64 span = SpanMs[std::clamp(ChartSpan->currentIndex(), 0, 3)];
    const QString spanText = span == 0 ? QStringLiteral("the time the data spans")
                             : span == DayMs ? QStringLiteral("the last 24 hours")
                             : span == 3600 * 1000 ? QStringLiteral("the last hour")
                                                   : QStringLiteral("the last 6 hours");
    const QString title = QStringLiteral("%1: the 100-W dash over %2")
                              .arg(byStation ? callsign(subject) : bandName(subject - BeaconCount), spanText);
    const int ask = ++chartAsk_;
    worker_->ask<ChartAnswer>(
        this,
        [subject, byStation, now, span](MonitorLog &log) {
            ChartAnswer a;
            a.fromUtcMs = now - (span > 0 ? span : DayMs);
            a.toUtcMs = now;
            if (!log.isOpen()) {
                a.error = log.errorText();
                return a;
            }
            const int keys = byStation ? BandCount : BeaconCount;
            auto station = [&](int k) { return byStation ? subject : k; };
            auto band = [&](int k) { return byStation ? k : subject - BeaconCount; };
            if (span == 0) {
                qint64 first = -1, last = -1;
                for (int k = 0; k < keys; ++k)
                    if (const auto heard = log.heardSpan(station(k), band(k))) {
                        first = first < 0 ? heard->first : std::min(first, heard->first);
                        last = std::max(last, heard->second);
                    }
                if (first >= 0) {
                    const qint64 margin = std::max<qint64>(60 * 1000, (last - first) / 20);
                    a.fromUtcMs = first - margin;
                    a.toUtcMs = last + margin;
                }
            }
            for (int k = 0; k < keys; ++k)
                a.series.push_back({k, log.chart(station(k), band(k), a.fromUtcMs, a.toUtcMs, ChartBuckets)});
            return a;
        },
        [this, ask, byStation, title](ChartAnswer a) {
            if (ask != chartAsk_)
                return;
            chartDrawn_ = ask;
            if (!a.error.isEmpty())
                showLogProblem(a.error);
            HistoryChart->draw(title, byStation, a.fromUtcMs, a.toUtcMs, a.series, QStringLiteral(" - nothing heard yet"));
        });
}

void frmMonitorResults::showClockOffset()
{
    QString text;
    const auto offset = monitor_.engine().clockOffset().offsetSeconds();
    if (!offset) {
        text = QStringLiteral("PC clock from the air: not known yet (measured while listening live).");
    } else {
        text = QStringLiteral("PC clock from the air: %1 s %2%3")
                   .arg(std::abs(*offset), 0, 'f', 2)
                   .arg(*offset >= 0 ? QStringLiteral("ahead") : QStringLiteral("behind"))
                   .arg(monitor_.engine().clockOffset().clockIsOff() ? QStringLiteral(" - set the clock")
                                                                    : QStringLiteral(", within tolerance"));
    }
    // The last recording's own clock, from its slots.
    if (const auto recording = monitor_.engine().recordingClockError())
        text += QStringLiteral("\nLast recording's start time: %1 s %2%3")
                    .arg(std::abs(*recording), 0, 'f', 2)
                    .arg(*recording >= 0 ? QStringLiteral("late") : QStringLiteral("early"))
                    .arg(std::abs(*recording) > ClockOffsetTracker::ToleranceSeconds
                             ? QStringLiteral(" - analyse it again with the start corrected")
                             : QStringLiteral(", within tolerance"));
    ClockOffsetLabel->setText(text);
}

// A cell or a station's name charts the station, a band's heading the band.
void frmMonitorResults::ResultsGrid_Click(int row, int) { chooseStation(row); }

void frmMonitorResults::ChartSubject_Click(int) { showChart(); }

void frmMonitorResults::ChartSpan_Click(int) { showChart(); }

void frmMonitorResults::chooseStation(BeaconIndex station)
{
    ChartSubject->setCurrentIndex(station);
    showChart();
}

void frmMonitorResults::chooseBand(BandIndex band)
{
    ChartSubject->setCurrentIndex(BeaconCount + band);
    showChart();
}

void frmMonitorResults::ExportCsv_Click()
{
    const QString suggested = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                              QStringLiteral("/halvion-monitor.csv");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Halvion - Export Monitor Log"), suggested,
                                                      QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty())
        exportTo(path);
}

void frmMonitorResults::exportTo(const QString &path)
{
    if (export_)
        return; // one export at a time
    export_ = std::make_shared<ExportState>();
    ExportCsv->setEnabled(false);
    ExportProgress->setValue(0);
    ExportProgress->show();
    CancelExport->show();
    ExportTimer->start();
    struct Done {
        bool ok = false;
        QString error;
    };
    // A thread and a connection of the export's own: a year's export takes minutes, and
    // the grid and the chart go on being answered meanwhile.
    exporter_ = new LogWorker(worker_->path(), this);
    exporter_->ask<Done>(
        this,
        [path, state = export_](MonitorLog &log) {
            Done d;
            d.ok = log.exportCsv(path, [&state](int percent) { state->percent = percent; }, &state->cancel);
            d.error = d.ok ? QString() : log.errorText();
            return d;
        },
        [this](Done d) { exportDone(d.ok, d.error); });
}

void frmMonitorResults::CancelExport_Click()
{
    if (export_)
        export_->cancel = true;
}

void frmMonitorResults::exportDone(bool ok, const QString &error)
{
    const bool cancelled = export_ && export_->cancel.load();
    export_.reset();
    if (exporter_)
        exporter_->deleteLater(); // its work is done: it closes at once
    exporter_ = nullptr;
    ExportTimer->stop();
    ExportCsv->setEnabled(true);
    ExportProgress->hide();
    CancelExport->hide();
    if (!ok && !cancelled)
        monitor_.message(QStringLiteral("Halvion - Export Monitor Log Error"), error, true);
}

} // namespace halvion
