// Makes a monitor log and a spot archive of a chosen size in the program's own schema,
// for measuring the results window at full scale (scripts/measure_monitor_results.sh).
// The log holds every slot of every band the given number of receivers measured (one
// per band from 20 m), each pair with a daily opening and fade and a little scatter;
// the archive holds beacon spots at a given rate from a few hundred skimmers.
//
// make_monitor_logs --end-ms UTC_MS --days N [--receivers 5] [--seed S] LOG.sqlite
// make_monitor_logs --end-ms UTC_MS --spot-days N [--spots-per-hour 20000] [--seed S] LOG.sqlite
//
// The rows go in through the log's and the archive's own writers, a day (or an hour of
// spots) per transaction.

#include "monitor_log.h"
#include "slot_window.h"
#include "spot_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <random>

using namespace halvion;

namespace {

constexpr qint64 DayMs = 24LL * 3600 * 1000;

// A pair's reading of the 100-W dash at a moment: its opening peaks at an hour of its
// own each day, closes 30 dB lower twelve hours later, and wanders from day to day.
double pairSnr(BeaconIndex station, BandIndex band, qint64 utcMs, double dayOffset, std::mt19937_64 &rng)
{
    const double peakHour = std::fmod(station * 1.3 + band * 4.7, 24.0);
    const double hour = double(utcMs % DayMs) / 3600000.0;
    const double phase = 2 * M_PI * (hour - peakHour) / 24.0;
    std::normal_distribution<double> scatter(0, 3);
    return 2.0 + dayOffset - 15.0 * (1 - std::cos(phase)) + scatter(rng);
}

int makeLog(const QString &path, qint64 endMs, int days, int receivers, unsigned seed)
{
    MonitorLog log;
    if (!log.open(path)) {
        std::fprintf(stderr, "%s\n", qPrintable(log.errorText()));
        return 1;
    }
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> dayWander(0, 4);
    const qint64 firstSlot = (endMs - days * DayMs) / SlotTiming::SlotMs;
    const qint64 lastSlot = endMs / SlotTiming::SlotMs;
    const qint64 slotsPerDay = DayMs / SlotTiming::SlotMs;
    std::vector<SlotMeasurement> rows;
    rows.reserve(std::size_t(slotsPerDay * receivers));
    QElapsedTimer timer;
    timer.start();
    qint64 written = 0;
    std::array<double, BeaconCount * BandCount> offset{};
    for (qint64 dayStart = firstSlot; dayStart < lastSlot; dayStart += slotsPerDay) {
        for (double &o : offset)
            o = dayWander(rng);
        rows.clear();
        for (qint64 slot = dayStart; slot < std::min(lastSlot, dayStart + slotsPerDay); ++slot)
            for (BandIndex band = 0; band < std::min(receivers, int(BandCount)); ++band) {
                SlotMeasurement m;
                m.slotNumber = slot;
                m.band = band;
                m.expected = SlotTiming::expectedStation(slot, band);
                m.noiseDb = -95;
                m.input = band;
                m.toneHz = 600;
                const double snr = pairSnr(m.expected, band, slot * SlotTiming::SlotMs, offset[std::size_t(m.expected * BandCount + band)], rng);
                int heard = 0;
                for (int d = 0; d < BeaconKeying::DashCount; ++d) {
                    const double dash = snr - 10.0 * d;
                    if (dash < -12)
                        break;
                    m.dashSnrDb[std::size_t(d)] = dash;
                    heard = d + 1;
                }
                m.dashesHeard = heard;
                if (heard > 0) {
                    m.identified = m.expected;
                    m.keyingFound = true;
                    m.identityScore = 0.8;
                    m.offsetSeconds = 0.05;
                    m.flutterHz = 0.3;
                }
                rows.push_back(m);
            }
        if (!log.append(rows, QStringLiteral("live"))) {
            std::fprintf(stderr, "%s\n", qPrintable(log.errorText()));
            return 1;
        }
        written += qint64(rows.size());
    }
    std::printf("log: %lld rows in %.1f s, %.0f MB\n", static_cast<long long>(written), timer.elapsed() / 1000.0,
                QFileInfo(path).size() / 1e6);
    return 0;
}

int makeSpots(const QString &path, qint64 endMs, int days, int perHour, unsigned seed)
{
    SpotLog log;
    if (!log.open(path)) {
        std::fprintf(stderr, "%s\n", qPrintable(log.errorText()));
        return 1;
    }
    std::mt19937_64 rng(seed);
    std::vector<std::string> skimmers;
    for (int i = 0; i < 300; ++i)
        skimmers.push_back("SK" + std::to_string(i) + (i % 3 ? "" : "-2"));
    std::uniform_int_distribution<int> pick(0, int(skimmers.size()) - 1);
    std::uniform_int_distribution<int> station(0, BeaconCount - 1), band(0, BandCount - 1);
    std::uniform_real_distribution<double> within(0, 1);
    constexpr qint64 HourMs = 3600 * 1000;
    QElapsedTimer timer;
    timer.start();
    qint64 written = 0;
    std::vector<StoredSpot> rows;
    for (qint64 hour = endMs - days * DayMs; hour < endMs; hour += HourMs) {
        rows.clear();
        for (int i = 0; i < perHour; ++i) {
            StoredSpot s;
            s.heardUtcMs = hour + qint64(within(rng) * HourMs);
            s.spotUtcMs = s.heardUtcMs / 60000 * 60000;
            s.station = station(rng);
            s.band = band(rng);
            s.skimmer = skimmers[std::size_t(pick(rng))];
            s.snrDb = int(std::lround(std::max(1.0, pairSnr(s.station, s.band, s.heardUtcMs, 0, rng) + 30)));
            s.frequencyKhz = 14100.0;
            s.speedWpm = 22;
            rows.push_back(std::move(s));
        }
        std::sort(rows.begin(), rows.end(), [](const StoredSpot &a, const StoredSpot &b) { return a.heardUtcMs < b.heardUtcMs; });
        if (!log.append(rows)) {
            std::fprintf(stderr, "%s\n", qPrintable(log.errorText()));
            return 1;
        }
        if (!log.saveConnected(endMs - days * DayMs, hour + HourMs))
            return 1;
        written += qint64(rows.size());
    }
    std::printf("spots: %lld rows in %.1f s, %.0f MB\n", static_cast<long long>(written), timer.elapsed() / 1000.0,
                QFileInfo(path).size() / 1e6);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&args](const char *name, qint64 fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i > 0 && i + 1 < args.size() ? args[i + 1].toLongLong() : fallback;
    };
    const qint64 endMs = value("--end-ms", 0);
    const int days = int(value("--days", 0));
    const int spotDays = int(value("--spot-days", 0));
    const unsigned seed = unsigned(value("--seed", 1));
    if (endMs <= 0 || (days <= 0 && spotDays <= 0) || args.size() < 4) {
        std::fprintf(stderr, "usage: make_monitor_logs --end-ms UTC_MS (--days N [--receivers 5] | --spot-days N "
                             "[--spots-per-hour 20000]) [--seed S] LOG.sqlite\n");
        return 2;
    }
    const QString path = args.last();
    if (days > 0 && makeLog(path, endMs, days, int(value("--receivers", 5)), seed) != 0)
        return 1;
    if (spotDays > 0 && makeSpots(path, endMs, spotDays, int(value("--spots-per-hour", 20000)), seed + 1) != 0)
        return 1;
    return 0;
}
