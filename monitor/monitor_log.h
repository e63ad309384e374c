#pragma once
// The monitor's log: one row per measured slot and band, in an SQLite file in the
// user's data folder (~/.local/share/Halvion/monitor.sqlite on Linux). SQLite's
// journal keeps it whole if the program is killed in the middle of a write. A slot
// measured again (a recording analysed twice) replaces its earlier row.
//
// The log grows by 43,200 rows a day with five receivers, so every question asks only
// for what a window shows: the newest row of a pair is one seek on the pair's index,
// and a chart over a long span reads one best and one worst reading per time bucket,
// from a summary per station, band and hour that each write keeps up to date. The
// window asks these on a thread of its own (LogWorker), over a connection of its own.
//
// Single readings are kept for a number of days (MonitorKeepDays, 90 unless the user
// chose otherwise); older ones are folded into their hour's summary (how many slots were
// measured and heard, the best and the median reading of each dash, the worst of the
// 100-W dash, the lowest power heard) and removed, an hour of a band a transaction, by the
// log's worker. The summaries are kept for ever: the long charts and a pair not heard
// for months read them.

#include "slot_measurement.h"

#include "sqlite_file.h"

#include <QSqlError>
#include <QString>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace halvion {

// One point of a chart: a reading of the 100-W dash, or the best or the worst of a
// time bucket's readings.
struct ChartPoint {
    qint64 utcMs = 0;
    double snrDb = 0;
};

// What one station on one band came to in one hour. The best and the median of a
// dash are over the readings in which it was heard (NaN when it never was); a folded
// hour's single readings are gone and the summary is all that is left of them.
struct HourSummary {
    BeaconIndex station = 0;
    BandIndex band = 0;
    qint64 hour = 0; // slot / 360
    int measured = 0;
    int heard = 0;
    int mostDashes = 0; // 1: heard at 100 W at best ... 4: down to 0.1 W
    std::array<double, BeaconKeying::DashCount> best{NAN, NAN, NAN, NAN};
    std::array<double, BeaconKeying::DashCount> median{NAN, NAN, NAN, NAN};
    double worst100w = NAN;
    bool folded = false;
};

class MonitorLog {
public:
    // How many days single readings are kept before they are folded into summaries.
    static constexpr int DefaultKeepDays = 90;
    static constexpr int MinKeepDays = 1;
    static constexpr int MaxKeepDays = 3650;

    MonitorLog();
    MonitorLog(const MonitorLog &) = delete;
    MonitorLog &operator=(const MonitorLog &) = delete;

    static QString defaultPath();

    // Opens (and creates) the log; false with errorText() when it cannot.
    bool open(const QString &path);
    bool isOpen() const;
    QString errorText() const { return error_; }
    QString path() const { return path_; }

    // Writes measurements; when the file cannot take them they are kept and written with
    // the next call that can (false and errorText() meanwhile).
    bool append(const SlotMeasurement &m, const QString &source = QStringLiteral("live"));
    bool append(const std::vector<SlotMeasurement> &rows, const QString &source);
    std::size_t waitingRows() const { return waiting_.size(); }

    qint64 count() const;
    // The newest measurement of every station and band that has one (for a pair last
    // measured before the kept days, its newest hour's summary as one reading).
    std::vector<SlotMeasurement> latestPerPair() const;
    // The newest measurement of one station on one band.
    std::optional<SlotMeasurement> latest(BeaconIndex station, BandIndex band) const;
    // The newest measurement of every pair within the newest cycle of 18 slots in the log.
    std::vector<SlotMeasurement> latestCycle() const;
    // Measurements since a UTC time, oldest first; station or band -1 for any.
    std::vector<SlotMeasurement> history(qint64 sinceUtcMs, BeaconIndex station, BandIndex band) const;

    // The first and the last slot start (UTC ms) in which the station was heard on the band.
    std::optional<std::pair<qint64, qint64>> heardSpan(BeaconIndex station, BandIndex band) const;
    // The 100-W dash of the station on the band from `fromUtcMs` to `toUtcMs`, oldest
    // first, as the best and the worst reading of each of `buckets` equal stretches (one
    // point when they are the same): every reading while a stretch is shorter than a
    // cycle of 18 slots. Stretches of an hour or more are read from the summaries.
    std::vector<ChartPoint> chart(BeaconIndex station, BandIndex band, qint64 fromUtcMs, qint64 toUtcMs,
                                  int buckets) const;
    // Whether the hourly summaries cover the whole log (a log of an earlier version has
    // them made once, by summariseOldRows()).
    bool summariesComplete() const;
    // Makes the summaries of a log written before they were kept, two hours a transaction;
    // `cancel` stops it between two (it starts again from the beginning next time).
    bool summariseOldRows(const std::atomic<bool> *cancel = nullptr);

    // The hourly summaries of a station on a band from hour `fromHour` to `toHour`
    // (slot / 360, both included), oldest first.
    std::vector<HourSummary> summaries(BeaconIndex station, BandIndex band, qint64 fromHour, qint64 toHour) const;
    // Folds the single readings of every hour that ended by `beforeUtcMs` into the hour's
    // summaries and removes them, an hour of one band a transaction, so a measurement
    // written meanwhile waits for one such transaction at most (and the folding waits
    // while an export reads the log); then gives the freed space
    // back to the file system, a few megabytes at a time (a log made before this had
    // its space kept for new rows instead). Needs complete summaries (summariseOldRows
    // first). `folded` counts the readings folded. false with errorText() on a failure
    // or when `cancel` was set (what was folded stays folded).
    bool fold(qint64 beforeUtcMs, const std::atomic<bool> *cancel = nullptr, qint64 *folded = nullptr);
    // Gives free pages back to the file system, a few megabytes a transaction (a file
    // made by an earlier version keeps them for new rows instead: see fold()).
    bool releaseFreeSpace(const std::atomic<bool> *cancel = nullptr);

    // Every row as CSV, oldest first, read as it is written; false with errorText() when
    // the file cannot be written or `cancel` was set, and then no file is left.
    // `progress` hears the share done, 0..100, as it grows.
    bool exportCsv(const QString &path, const std::function<void(int)> &progress = {},
                   const std::atomic<bool> *cancel = nullptr);

private:
    std::optional<SlotMeasurement> newestSummary(BeaconIndex station, BandIndex band) const;
    QSqlError updateSummaries(const std::vector<std::pair<qint64, qint64>> &pairHours,
                              const std::vector<const SlotMeasurement *> &written);

    // Measurements not written yet (the file was locked or full), oldest first, each
    // with its source; the oldest go first beyond MaxWaiting (a week of five receivers).
    static constexpr std::size_t MaxWaiting = 300000;
    std::vector<std::pair<SlotMeasurement, QString>> waiting_;

    SqliteFile file_;
    QString path_;
    QString error_;
};

} // namespace halvion
