#include "skimmer_results.h"

#include "frm_monitor_results.h"
#include "monitor_controller.h"
#include "option_dialog.h"
#include "pc_time_text.h"
#include "snr_chart.h"
#include "spot_reader.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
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

constexpr qint64 MinuteMs = 60 * 1000;
constexpr qint64 DayMs = 24 * 60 * MinuteMs;
constexpr int SpanMinutes[] = {15, 60, 6 * 60, 24 * 60};

QString spanText(int minutes)
{
    if (minutes < 60)
        return QStringLiteral("the last %1 min").arg(minutes);
    if (minutes == 60)
        return QStringLiteral("the last hour");
    return QStringLiteral("the last %1 hours").arg(minutes / 60);
}

// More skimmers, a deeper green: one is a hint, ten or more a wide-open band.
QColor cellColour(int skimmers, const QColor &background)
{
    if (skimmers <= 0)
        return background;
    const double share = std::min(1.0, 0.25 + 0.75 * std::log10(double(skimmers)) / std::log10(10.0));
    const QColor full(0x1e, 0x8c, 0x3c);
    const auto mix = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(mix(background.red(), full.red()), mix(background.green(), full.green()),
                  mix(background.blue(), full.blue()));
}

} // namespace

QString skimmerCellText(const SpotSummary &cell)
{
    return cell.spotted() ? QStringLiteral("%1 / %2 dB").arg(cell.skimmers).arg(cell.bestSnrDb) : QString();
}

SkimmerResults::SkimmerResults(MonitorController &monitor, QWidget *parent) : QWidget(parent), monitor_(monitor)
{
    setObjectName(QStringLiteral("SkimmerResults"));

    SkimmerStatus = new QLabel(this);
    SkimmerStatus->setObjectName(QStringLiteral("SkimmerStatus"));
    SkimmerStatus->setWordWrap(true);
    SkimmerStatus->setTextFormat(Qt::PlainText);

    SkimmerGrid = new QTableWidget(BeaconCount, BandCount, this);
    SkimmerGrid->setObjectName(QStringLiteral("SkimmerGrid"));
    SkimmerGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SkimmerGrid->setSelectionMode(QAbstractItemView::NoSelection);
    SkimmerGrid->setFocusPolicy(Qt::NoFocus);
    QStringList rows, columns;
    for (BeaconIndex s = 0; s < BeaconCount; ++s)
        rows << callsign(s);
    for (BandIndex b = 0; b < BandCount; ++b)
        columns << bandName(b);
    SkimmerGrid->setVerticalHeaderLabels(rows);
    SkimmerGrid->setHorizontalHeaderLabels(columns);
    SkimmerGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SkimmerGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A cell holds its widest text whole ("300 / -12 dB": the network has some three
    // hundred skimmers) at the desktop's font, and no less than the usual 72 x 22 px.
    const QFontMetrics metrics = SkimmerGrid->fontMetrics();
    const int cellMargin = 2 * (SkimmerGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, SkimmerGrid) + 1) + 4;
    SpotSummary widest;
    widest.skimmers = 999;
    widest.spots = 999;
    widest.bestSnrDb = -99;
    const int cellWidth = std::max(72, metrics.horizontalAdvance(skimmerCellText(widest)) + cellMargin);
    const int cellHeight = std::max(22, metrics.height() + 6);
    SkimmerGrid->horizontalHeader()->setDefaultSectionSize(cellWidth);
    SkimmerGrid->verticalHeader()->setDefaultSectionSize(cellHeight);
    for (BeaconIndex s = 0; s < BeaconCount; ++s)
        for (BandIndex b = 0; b < BandCount; ++b) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            SkimmerGrid->setItem(s, b, item);
        }
    SkimmerGrid->setFixedWidth(SkimmerGrid->verticalHeader()->sizeHint().width() + BandCount * cellWidth + 4);
    SkimmerGrid->setFixedHeight(SkimmerGrid->horizontalHeader()->sizeHint().height() + BeaconCount * cellHeight + 4);

    SkimmerSpan = new QComboBox(this);
    SkimmerSpan->setObjectName(QStringLiteral("SkimmerSpan"));
    SkimmerSpan->addItems({QStringLiteral("Last 15 minutes"), QStringLiteral("Last hour"), QStringLiteral("Last 6 hours"),
                           QStringLiteral("Last 24 hours")});
    auto *key = new QLabel(QStringLiteral("Each cell: the skimmers that heard the station on the band, and the best "
                                          "SNR they reported. Click a station or a band for its chart."),
                           this);
    key->setWordWrap(true);

    SkimmerSubject = new QComboBox(this);
    SkimmerSubject->setObjectName(QStringLiteral("SkimmerSubject"));
    for (BeaconIndex s = 0; s < BeaconCount; ++s)
        SkimmerSubject->addItem(QStringLiteral("Station %1 on every band").arg(callsign(s)));
    for (BandIndex b = 0; b < BandCount; ++b)
        SkimmerSubject->addItem(QStringLiteral("Every station on %1").arg(bandName(b)));

    SkimmerChart = new SnrChart(SnrChart::Scale::FromZero, QStringLiteral("SNR reported by the skimmers, dB"), this);
    SkimmerChart->setObjectName(QStringLiteral("SkimmerChart"));

    SkimmerRefreshTimer = new QTimer(this);
    SkimmerRefreshTimer->setObjectName(QStringLiteral("SkimmerRefreshTimer"));
    SkimmerRefreshTimer->setSingleShot(true);
    SkimmerRefreshTimer->setInterval(1000);

    SkimmerProblem = problemLine(QStringLiteral("SkimmerProblem"), this);
    clock_.start();

    auto *spanRow = new QHBoxLayout;
    spanRow->addWidget(new QLabel(QStringLiteral("Heard in:"), this));
    spanRow->addWidget(SkimmerSpan, 1);
    auto *left = new QVBoxLayout;
    left->addLayout(spanRow);
    left->addWidget(SkimmerGrid);
    left->addWidget(key);
    left->addStretch();
    key->setMaximumWidth(SkimmerGrid->width());
    auto *right = new QVBoxLayout;
    right->addWidget(SkimmerSubject);
    right->addWidget(SkimmerChart, 1);
    right->addWidget(SkimmerStatus);
    right->addWidget(SkimmerProblem);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);

    connect(SkimmerRefreshTimer, &QTimer::timeout, this, [this] {
        if (isFilling()) // the last answers first: a busy feed does not queue reads
            SkimmerRefreshTimer->start();
        else
            refresh();
    });
    connect(&monitor_, &MonitorController::spotsChanged, this, [this] {
        if (isVisible() && !SkimmerRefreshTimer->isActive())
            SkimmerRefreshTimer->start();
    });
    connect(SkimmerGrid, &QTableWidget::cellClicked, this, &SkimmerResults::SkimmerGrid_Click);
    connect(SkimmerGrid->verticalHeader(), &QHeaderView::sectionClicked, this, &SkimmerResults::chooseStation);
    connect(SkimmerGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &SkimmerResults::chooseBand);
    connect(SkimmerSpan, &QComboBox::activated, this, &SkimmerResults::SkimmerSpan_Click);
    connect(SkimmerSubject, &QComboBox::activated, this, &SkimmerResults::SkimmerSubject_Click);
}

SkimmerResults::~SkimmerResults() = default;

int SkimmerResults::spanMinutes() const { return SpanMinutes[std::clamp(SkimmerSpan->currentIndex(), 0, 3)]; }

void SkimmerResults::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void SkimmerResults::refresh()
{
    const QString status = monitor_.spotStatus();
    SkimmerStatus->setText(monitor_.spots() && !status.isEmpty()
                               ? QStringLiteral("Reverse Beacon Network: %1").arg(status)
                               : QStringLiteral("The Reverse Beacon Network is off: File, Reverse Beacon Network... "
                                                "turns it on."));
    showGrid();
    showChart();
}

void SkimmerResults::showGrid()
{
    const qint64 since = monitor_.nowUtcMs() - spanMinutes() * MinuteMs;
    const int minutes = spanMinutes();
    const SpotView *spots = monitor_.spots();
    const SpotSnapshot snapshot = spots ? spots->snapshot() : SpotSnapshot{};
    showProblem(QStringLiteral("store"), snapshot.archiveProblem.isEmpty()
                                             ? QString()
                                             : QStringLiteral("Only the spots heard since Halvion started are shown. %1")
                                                   .arg(snapshot.archiveProblem));
    if (snapshot.archivePath.isEmpty()) { // held in memory: bounded, asked here
        gridAsked_ = 0;
        paintGrid(spots ? spots->grid(since) : SpotGrid{}, minutes);
        return;
    }
    const quint64 asked = gridAsked_ = ++asked_;
    const qint64 askedAt = clock_.elapsed();
    reader(snapshot.archivePath)
        ->ask<SpotGridAnswer>(
            this, [snapshot, since](const SpotLog &log) { return readSpotGrid(log, snapshot, since); },
            [this, asked, minutes, askedAt](SpotGridAnswer answer) {
                if (asked != gridAsked_)
                    return; // a newer question is on its way
                gridAsked_ = 0;
                answered(askedAt);
                showProblem(QStringLiteral("grid"), answer.problem);
                paintGrid(answer.grid, minutes);
            });
}

void SkimmerResults::paintGrid(const SpotGrid &grid, int minutes)
{
    const QColor background = palette().color(QPalette::Base);
    for (BeaconIndex s = 0; s < BeaconCount; ++s)
        for (BandIndex b = 0; b < BandCount; ++b) {
            const SpotSummary &cell = grid[std::size_t(s)][std::size_t(b)];
            QTableWidgetItem *item = SkimmerGrid->item(s, b);
            item->setText(skimmerCellText(cell));
            item->setBackground(cellColour(cell.skimmers, background));
            item->setForeground(cell.skimmers >= 5 ? QColor(Qt::white) : QColor(Qt::black));
            QString tip = QStringLiteral("%1 on %2: ").arg(callsign(s), bandName(b));
            if (!cell.spotted()) {
                tip += QStringLiteral("no skimmer heard it in %1").arg(spanText(minutes));
            } else {
                tip += QStringLiteral("%1 %2, %3 %4 in %5\nBest %6 dB by %7 (%8)\nLast heard %9")
                           .arg(cell.skimmers)
                           .arg(cell.skimmers == 1 ? QStringLiteral("skimmer") : QStringLiteral("skimmers"))
                           .arg(cell.spots)
                           .arg(cell.spots == 1 ? QStringLiteral("spot") : QStringLiteral("spots"))
                           .arg(spanText(minutes))
                           .arg(cell.bestSnrDb)
                           .arg(cell.bestSkimmer, instantTimeText(cell.bestSpotUtcMs), instantTimeText(cell.lastHeardUtcMs));
            }
            item->setToolTip(tip);
        }
}

void SkimmerResults::showChart()
{
    const int subject = std::clamp(SkimmerSubject->currentIndex(), 0, BeaconCount + BandCount - 1);
    const BeaconIndex station = subject < BeaconCount ? subject : -1;
    const BandIndex band = subject < BeaconCount ? -1 : subject - BeaconCount;
    const qint64 now = monitor_.nowUtcMs();
    const qint64 from = now - DayMs;
    const SpotView *spots = monitor_.spots();
    const SpotSnapshot snapshot = spots ? spots->snapshot() : SpotSnapshot{};
    if (snapshot.archivePath.isEmpty()) { // held in memory: bounded, asked here
        chartAsked_ = 0;
        const std::vector<StoredSpot> rows = spots ? spots->history(from, station, band) : std::vector<StoredSpot>{};
        qint64 oldest = now;
        for (const StoredSpot &spot : rows)
            oldest = std::min(oldest, spot.spotUtcMs);
        SpotChartBuilder builder(station, band, from, now, qint64(rows.size()), oldest, frmMonitorResults::ChartBuckets);
        for (const StoredSpot &spot : rows)
            builder.add(spot);
        paintChart(builder.take(), subject, now);
        return;
    }
    const quint64 asked = chartAsked_ = ++asked_;
    const qint64 askedAt = clock_.elapsed();
    reader(snapshot.archivePath)
        ->ask<SpotChart>(
            this,
            [snapshot, station, band, from, now](const SpotLog &log) {
                return readSpotChart(log, snapshot, station, band, from, now, frmMonitorResults::ChartBuckets);
            },
            [this, asked, subject, now, askedAt](SpotChart chart) {
                if (asked != chartAsked_)
                    return; // the user chose another since
                chartAsked_ = 0;
                answered(askedAt);
                showProblem(QStringLiteral("chart"), chart.problem);
                paintChart(chart, subject, now);
            });
}

void SkimmerResults::paintChart(const SpotChart &chart, int subject, qint64 nowUtcMs)
{
    const bool byStation = subject < BeaconCount;
    std::vector<SnrChart::Series> series(chart.series.size());
    for (std::size_t k = 0; k < series.size(); ++k) {
        series[k].key = int(k);
        series[k].points.reserve(chart.series[k].size());
        for (const SpotChart::Point &p : chart.series[k])
            series[k].points.push_back({p.utcMs, double(p.snrDb)});
    }
    SkimmerChart->draw(QStringLiteral("%1: the skimmers' SNR over the last 24 hours")
                           .arg(byStation ? callsign(subject) : bandName(subject - BeaconCount)),
                       byStation, chart.startUtcMs, nowUtcMs, series, QStringLiteral(" - no spots"));
}

SpotReader *SkimmerResults::reader(const QString &path)
{
    if (!reader_ || reader_->path() != path)
        reader_ = std::make_unique<SpotReader>(path);
    return reader_.get();
}

void SkimmerResults::answered(qint64 askedAtMs)
{
    lastReadMs_ = clock_.elapsed() - askedAtMs;
    // A busy feed redraws once a second, or less often while the archive's answers are
    // slow, so that the reader is not kept busy.
    SkimmerRefreshTimer->setInterval(int(std::clamp<qint64>(4 * lastReadMs_, 1000, 10000)));
}

void SkimmerResults::showProblem(const QString &which, const QString &problem)
{
    problems_[which] = problem;
    QStringList texts;
    for (const auto &[source, text] : problems_)
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    showOptionMessage(SkimmerProblem, texts.join(QLatin1Char('\n')), true);
}

void SkimmerResults::SkimmerGrid_Click(int row, int) { chooseStation(row); }

void SkimmerResults::SkimmerSpan_Click(int) { showGrid(); }

void SkimmerResults::SkimmerSubject_Click(int) { showChart(); }

void SkimmerResults::chooseStation(BeaconIndex station)
{
    SkimmerSubject->setCurrentIndex(station);
    showChart();
}

void SkimmerResults::chooseBand(BandIndex band)
{
    SkimmerSubject->setCurrentIndex(BeaconCount + band);
    showChart();
}

QWidget *frmMonitorResults::buildPages()
{
    ResultsTabs = new QTabWidget(this);
    ResultsTabs->setObjectName(QStringLiteral("ResultsTabs"));
    auto *own = new QWidget;
    own->setObjectName(QStringLiteral("MonitorPage"));
    ResultsTabs->addTab(own, QStringLiteral("Heard by your monitor"));
    Skimmers = new SkimmerResults(monitor_);
    ResultsTabs->addTab(Skimmers, QStringLiteral("Heard by skimmers"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(ResultsTabs);
    return own;
}

} // namespace halvion
