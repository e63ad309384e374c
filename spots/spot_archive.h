#pragma once
// Where the store keeps its beacon spots beyond memory, so the charts and the last
// day's counts survive a restart. The store knows only this; the SQLite log behind it
// lives in a library of its own, which the program reaches through the beacon
// monitor's module, so that nothing of SQL is loaded while the feed is off.

#include "stored_spot.h"

#include <QString>

#include <utility>
#include <vector>

namespace halvion {

// One skimmer's spots of a station on a band over a span, as the archive adds them up.
struct SkimmerTotal {
    BeaconIndex station = -1;
    BandIndex band = -1;
    std::string skimmer;
    int spots = 0;
    qint64 lastHeardUtcMs = 0;
    int bestSnrDb = 0;
    qint64 bestSpotUtcMs = 0; // of the strongest report; of equal ones, the latest
};

class SpotArchive {
public:
    virtual ~SpotArchive() = default;

    virtual bool isOpen() const = 0;
    // Why it cannot be used; empty while it can.
    virtual QString errorText() const = 0;
    // The file a reader on another thread opens to ask the same questions; empty when
    // there is none.
    virtual QString path() const { return {}; }

    virtual bool append(const std::vector<StoredSpot> &rows) = 0;
    // Spots heard since a UTC time, oldest first; station or band -1 for any.
    virtual std::vector<StoredSpot> history(qint64 sinceUtcMs, BeaconIndex station, BandIndex band) const = 0;
    virtual qint64 count() const = 0;
    // Each skimmer's spots of the station on the band heard since a UTC time: what a
    // day's count needs, added up where the spots are rather than read one by one.
    virtual std::vector<SkimmerTotal> skimmerTotals(qint64 sinceUtcMs, BeaconIndex station, BandIndex band) const = 0;
    // The newest `limit` spots of the station on the band heard since a UTC time, oldest first.
    virtual std::vector<StoredSpot> newest(qint64 sinceUtcMs, BeaconIndex station, BandIndex band, int limit) const = 0;
    // Removes the spots and connected spans that ended before the given time.
    virtual bool trim(qint64 beforeUtcMs) = 0;

    // One connected span, keyed by its start: written again as it grows.
    virtual bool saveConnected(qint64 startUtcMs, qint64 endUtcMs) = 0;
    // The spans that end at or after the given time, oldest first.
    virtual std::vector<std::pair<qint64, qint64>> connectedSpans(qint64 sinceUtcMs) const = 0;
};

} // namespace halvion
