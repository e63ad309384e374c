#pragma once
// The beacon spots on disk: a table of their own in the monitor's SQLite log
// (~/.local/share/Halvion/monitor.sqlite on Linux), so the charts and the last day's
// counts survive a restart, and a second table of the spans the feed was connected,
// so "not heard for a day" is told apart from "not listening for a day".

#include "spot_archive.h"

#include "sqlite_file.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace halvion {

class SpotStore;
class SpotHoursBuilder;

class SpotLog final : public SpotArchive {
public:
    SpotLog();
    ~SpotLog() override;
    SpotLog(const SpotLog &) = delete;
    SpotLog &operator=(const SpotLog &) = delete;

    // The monitor's log file, which the spots share.
    static QString defaultPath();

    // Opens (and creates) the file and the tables; false with errorText() when it cannot.
    bool open(const QString &path);
    bool isOpen() const override;
    QString errorText() const override { return error_; }
    QString path() const override { return path_; }

    bool append(const std::vector<StoredSpot> &rows) override;
    // Spots heard since a UTC time, oldest first; station or band -1 for any.
    std::vector<StoredSpot> history(qint64 sinceUtcMs, BeaconIndex station, BandIndex band) const override;
    qint64 count() const override;
    std::vector<SkimmerTotal> skimmerTotals(qint64 sinceUtcMs, BeaconIndex station, BandIndex band) const override;
    std::vector<StoredSpot> newest(qint64 sinceUtcMs, BeaconIndex station, BandIndex band, int limit) const override;
    // Removes the spots and connected spans that ended before the given time.
    bool trim(qint64 beforeUtcMs) override;

    // Adds up the spots of the newest hour the hourly summary does not cover yet (an
    // archive of an earlier version, or an hour the program was stopped in), in one
    // short transaction: Hour when it did, All when every hour is covered, Failed when
    // the file was busy or could not be written (try again later).
    enum class Summarised { Hour, All, Failed };
    Summarised summariseHour();
    // Runs summariseHour() on a thread and a connection of its own until every hour is
    // covered, or this log is closed.
    void summariseInBackground();

    // The questions of the skimmers' page, asked by a reader of its own on another
    // thread. Each reads the spots heard in [sinceUtcMs, beforeUtcMs), and on a failure
    // returns nothing with `problem` saying why in words.
    //
    // Each skimmer's spots of every station on every band, in one pass over the span.
    std::vector<SkimmerTotal> pairTotals(qint64 sinceUtcMs, qint64 beforeUtcMs, QString &problem) const;
    // A chart's spots: a station on every band (band -1) or every station on a band
    // (station -1), of the skimmers on the watch list (empty: all).
    struct ChartQuestion {
        BeaconIndex station = -1;
        BandIndex band = -1;
        qint64 sinceUtcMs = 0;
        qint64 beforeUtcMs = 0;
        std::vector<std::string> watch;
    };
    // How many, and the skimmers' time of the oldest (0 when none).
    std::pair<qint64, qint64> chartCount(const ChartQuestion &question, QString &problem) const;
    // Every one of them, oldest first.
    std::vector<StoredSpot> chartSpots(const ChartQuestion &question, QString &problem) const;
    // The best and the worst report of each series (the band, or the station) in each
    // bucket of `bucketMs` of the skimmers' time from `startUtcMs`, added up in SQL.
    struct Bucket {
        int key = 0;
        qint64 index = 0;
        int bestSnrDb = 0;
        int worstSnrDb = 0;
    };
    std::vector<Bucket> chartBuckets(const ChartQuestion &question, qint64 startUtcMs, qint64 bucketMs,
                                     QString &problem) const;

    // One connected span, keyed by its start: written again as it grows.
    bool saveConnected(qint64 startUtcMs, qint64 endUtcMs) override;
    // The spans that end at or after the given time, oldest first.
    std::vector<std::pair<qint64, qint64>> connectedSpans(qint64 sinceUtcMs) const override;

private:
    SqliteFile file_;
    QString path_;
    QString error_;
    std::unique_ptr<SpotHoursBuilder> builder_;
};

// A log opened at a path, open or not (then its errorText() says why).
std::unique_ptr<SpotLog> openSpotLog(const QString &path);
// Gives the store the log at a path; false with the store's logError() when it cannot.
bool openSpotLog(SpotStore &store, const QString &path);

} // namespace halvion
