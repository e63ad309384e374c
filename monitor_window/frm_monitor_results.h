#pragma once
// The propagation picture: every station on every band, each cell coloured by its last
// measurement and faded by its age, and for a chosen station or band a chart of the
// 100-W dash over the time the data spans, or the last 1, 6 or 24 hours. The log is
// read by a worker thread of the window's own: the window shows what it has and fills
// in as the answers come; a new measurement redraws its own cell and adds its point.

#include "slot_measurement.h"
#include "snr_chart.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QChart;
class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTimer;

namespace halvion {

class LogWorker;
class MonitorController;
class SkimmerResults;

class frmMonitorResults : public QWidget {
    Q_OBJECT
public:
    explicit frmMonitorResults(MonitorController &monitor, QWidget *parent = nullptr);
    ~frmMonitorResults() override;

    // Asks the log again for the grid and the chart, and redraws the clock line.
    void refresh();
    // Whether answers from the log are still to come.
    Q_INVOKABLE bool isFilling() const;
    // A new measurement: its cell, and its point when the chart shows its pair.
    void measured(const SlotMeasurement &m);
    // Writes the whole log as CSV to `path` on the worker, with progress and Cancel.
    void exportTo(const QString &path);
    void CancelExport_Click();
    // Pairs whose signal flutters faster than this (Hz) are marked "~" in the grid: an
    // auroral path, which beacon watchers look for.
    static constexpr double AuroralFlutterHz = 2.0;
    // How many time buckets a chart's series is read in at most (two points each): about
    // one for every two or three pixels of the chart, and few enough markers to draw
    // eighteen series at once in a few tens of milliseconds.
    static constexpr int ChartBuckets = 200;
    void showGrid();
    void showChart();
    void showClockOffset();
    void ResultsGrid_Click(int row, int column);
    void ChartSubject_Click(int index);
    void ChartSpan_Click(int index);
    void ExportCsv_Click();
    // Chart subjects: the 18 stations first, then the 5 bands.
    void chooseStation(BeaconIndex station);
    void chooseBand(BandIndex band);

    QTableWidget *ResultsGrid = nullptr;
    QComboBox *ChartSubject = nullptr;
    // The chart's time span: what fits the data (a recording's own time, however long
    // ago), the last hour, 6 hours or 24 hours.
    QComboBox *ChartSpan = nullptr;
    SnrChart *HistoryChart = nullptr;
    QLabel *ClockOffsetLabel = nullptr;
    QLabel *ColourKey = nullptr;
    // What is wrong with the log file, in words; hidden while nothing is.
    QLabel *LogProblem = nullptr;
    QPushButton *ExportCsv = nullptr;
    QProgressBar *ExportProgress = nullptr;
    QPushButton *CancelExport = nullptr;
    QTimer *ExportTimer = nullptr;
    QTimer *AgeTimer = nullptr;
    // Two pages: the user's own monitor, and what the network's skimmers heard.
    QTabWidget *ResultsTabs = nullptr;
    SkimmerResults *Skimmers = nullptr;
    // Only the latest cycle: the newest 18 slots in the log, in which every station
    // sends once on every band, so with a receiver on each band all 90 cells are of the
    // same three minutes.
    QCheckBox *LastCycleOnly = nullptr;
    void LastCycleOnly_Click(bool on);
    // The newest measurement of every pair within the latest cycle.
    std::vector<SlotMeasurement> latestCycle() const;
    LogWorker *worker() const { return worker_; }
    // A cell's age, short enough for the cell: "now", "7m", "3h", "2d".
    static QString cellAgeText(qint64 ms);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Makes the pages; returns the own monitor's page for its controls.
    QWidget *buildPages();
    void askGrid();
    void showCell(BeaconIndex station, BandIndex band, const SlotMeasurement *m, qint64 now, const QColor &background);
    void showLogProblem(const QString &error);
    void exportDone(bool ok, const QString &error);

    MonitorController &monitor_;
    LogWorker *worker_ = nullptr;
    LogWorker *exporter_ = nullptr; // while an export runs
    int gridAsk_ = 0, chartAsk_ = 0;
    int chartDrawn_ = 0; // the question the chart shows the answer to
    // The export under way, shared with the worker: Cancel, and the share done so far,
    // which ExportTimer shows.
    struct ExportState {
        std::atomic<bool> cancel{false};
        std::atomic<int> percent{0};
    };
    std::shared_ptr<ExportState> export_;
    std::vector<SlotMeasurement> latest_;
    bool placed_ = false;
};

} // namespace halvion
