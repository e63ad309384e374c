#pragma once
// "Heard by skimmers": the Reverse Beacon Network's side of the results window. Every
// station on every band, each cell the number of skimmers that heard it and the best
// SNR they reported in the chosen span, and for a chosen station or band a chart of
// the skimmers' SNR over the last 24 hours, beside the user's own monitor. It reads
// the program's spots through the monitor's host and redraws at most once a second;
// what lies in the spot archive it asks a reader of its own on another thread, and
// shows what it has until the answers come.

#include "spot_view.h"

#include <QElapsedTimer>
#include <QWidget>

#include <map>
#include <memory>

class QComboBox;
class QLabel;
class QTableWidget;
class QTimer;

namespace halvion {

class MonitorController;
class SnrChart;
class SpotReader;
struct SpotChart;

class SkimmerResults : public QWidget {
    Q_OBJECT
public:
    explicit SkimmerResults(MonitorController &monitor, QWidget *parent = nullptr);
    ~SkimmerResults() override;

    // Asks the spots again and redraws the status line, the grid and the chart.
    void refresh();
    void showGrid();
    void showChart();
    void SkimmerGrid_Click(int row, int column);
    void SkimmerSpan_Click(int index);
    void SkimmerSubject_Click(int index);
    // Chart subjects: the 18 stations first, then the 5 bands.
    void chooseStation(BeaconIndex station);
    void chooseBand(BandIndex band);
    // The chosen span in minutes (15, 60, 360 or 1440).
    int spanMinutes() const;
    // Whether answers from the spot archive are still to come.
    Q_INVOKABLE bool isFilling() const { return gridAsked_ != 0 || chartAsked_ != 0; }

    QLabel *SkimmerStatus = nullptr;
    QTableWidget *SkimmerGrid = nullptr;
    QComboBox *SkimmerSpan = nullptr;
    QComboBox *SkimmerSubject = nullptr;
    SnrChart *SkimmerChart = nullptr;
    // Gathers the changes of a busy feed into one redraw a second.
    QTimer *SkimmerRefreshTimer = nullptr;
    // Why the spot archive cannot be read, in words; hidden while it can.
    QLabel *SkimmerProblem = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void paintGrid(const SpotGrid &grid, int minutes);
    void paintChart(const SpotChart &chart, int subject, qint64 nowUtcMs);
    // The reader of the snapshot's archive, made anew when the archive is another file.
    SpotReader *reader(const QString &path);
    void showProblem(const QString &which, const QString &problem);
    void answered(qint64 askedAtMs);

    MonitorController &monitor_;
    std::unique_ptr<SpotReader> reader_;
    // The number of the newest question of each kind; older answers are dropped. 0: none
    // waiting.
    quint64 gridAsked_ = 0;
    quint64 chartAsked_ = 0;
    quint64 asked_ = 0;
    // What went wrong, by source ("store", "grid", "chart"): an answer that reads well
    // clears only its own.
    std::map<QString, QString> problems_;
    QElapsedTimer clock_;
    qint64 lastReadMs_ = 0; // how long the last answer took, which spaces the refreshes
};

// A cell's text, "12 / 24 dB" (skimmers / best SNR); empty when not spotted.
QString skimmerCellText(const SpotSummary &cell);

} // namespace halvion
