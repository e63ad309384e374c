#pragma once
// The chart of signal-to-noise readings over time that both pages of the results window
// draw: the user's own monitor and the network's skimmers. For a station, one series per
// band; for a band, one per station. Each band and each station keeps its own colour and
// shape from chart to chart (a band its colour and shape, a station one of six colours
// with one of three shapes, so no two of the eighteen look alike). Times are UTC ms; the
// axis shows them in local time or UTC as the program does.
//
// The chart's axes, title and legend are Qt Charts'; the points are painted by one layer
// of our own over the plot area, a ready-made marker image stamped per point. Qt Charts
// makes a scene item of every scatter point, which cost 40-50 ms for a year's chart of
// one station (1,800 points) and four times that for a band's 18 stations, all of it on
// the user-interface thread; the layer paints 7,000 points in a few.

#include "monitor_log.h"

#include <QChartView>

#include <vector>

class QDateTimeAxis;
class QScatterSeries;
class QValueAxis;

namespace halvion {

class ChartPointLayer;

class SnrChart : public QChartView {
    Q_OBJECT
public:
    // How the SNR axis is scaled: around zero in tens, at least -30..30 (the monitor's
    // readings), or from zero to ten above the best (the skimmers' reports).
    enum class Scale { AroundZero, FromZero };
    struct Series {
        int key = 0; // the band (a station's chart) or the station (a band's)
        std::vector<ChartPoint> points;
    };

    SnrChart(Scale scale, const QString &snrTitle, QWidget *parent = nullptr);

    // Draws the chart anew. `emptyNote` ends the title when no series has a point.
    void draw(const QString &title, bool byStation, qint64 fromUtcMs, qint64 toUtcMs, const std::vector<Series> &series,
              const QString &emptyNote);
    // Adds one reading to the series of `key` (made when it has none yet), widening the
    // time axis to it when it lies beyond the right edge.
    void addPoint(int key, qint64 utcMs, double snrDb);
    bool byStation() const { return byStation_; }
    // True while the chart shows no point at all.
    bool isEmpty() const { return chart()->series().isEmpty(); }
    // The points shown for `key` (a band on a station's chart, a station on a band's).
    int pointCount(int key) const;
    int pointCount() const; // all of them
    // The axis format for a span: seconds when six ticks are less than a minute apart,
    // the date when it is longer than a day, the date alone beyond three days.
    static QString timeFormat(qint64 spanMs);

private:
    QScatterSeries *seriesFor(int key);
    void fitSnr();

    Scale scale_;
    QString snrTitle_;
    QString title_;
    bool byStation_ = true;
    double lowest_ = 0, highest_ = 0;
    qint64 fromUtcMs_ = 0, toUtcMs_ = 0;
    QDateTimeAxis *time_ = nullptr;
    QValueAxis *snr_ = nullptr;
    std::vector<QScatterSeries *> series_; // the legend's entries; they hold no points
    ChartPointLayer *points_ = nullptr;
};

} // namespace halvion
