#include "spot_reader.h"

#include "spot_store.h"

#include <algorithm>
#include <limits>

namespace halvion {

namespace {

constexpr qint64 MinuteMs = 60 * 1000;

// The snapshot's unwritten spots a question covers.
template <typename Wanted>
std::vector<StoredSpot> unwritten(const SpotSnapshot &snapshot, qint64 sinceUtcMs, Wanted wanted)
{
    std::vector<StoredSpot> out;
    for (const StoredSpot &s : snapshot.unwritten)
        if (s.heardUtcMs >= sinceUtcMs && watchListHas(snapshot.watch, s.skimmer) && wanted(s))
            out.push_back(s);
    return out;
}

} // namespace

SpotGridAnswer readSpotGrid(const SpotLog &log, const SpotSnapshot &snapshot, qint64 sinceUtcMs)
{
    SpotGridAnswer answer;
    if (!log.isOpen()) {
        answer.problem = log.errorText();
        return answer;
    }
    std::array<std::vector<std::string>, std::size_t(BeaconCount * BandCount)> seen;
    auto add = [&](const SkimmerTotal &t) {
        addSkimmerTotal(answer.grid[std::size_t(t.station)][std::size_t(t.band)],
                        seen[std::size_t(t.station * BandCount + t.band)], t, t.band);
    };
    const std::vector<SkimmerTotal> totals = log.pairTotals(sinceUtcMs, snapshot.writtenBefore, answer.problem);
    if (!answer.problem.isEmpty())
        return answer;
    for (const SkimmerTotal &t : totals)
        if (watchListHas(snapshot.watch, t.skimmer))
            add(t);
    for (const StoredSpot &s : unwritten(snapshot, sinceUtcMs, [](const StoredSpot &) { return true; }))
        add({s.station, s.band, s.skimmer, 1, s.heardUtcMs, s.snrDb, s.spotUtcMs});
    for (BeaconIndex st = 0; st < BeaconCount; ++st)
        for (BandIndex b = 0; b < BandCount; ++b) {
            std::vector<std::string> &names = seen[std::size_t(st * BandCount + b)];
            std::sort(names.begin(), names.end());
            answer.grid[std::size_t(st)][std::size_t(b)].skimmers =
                int(std::unique(names.begin(), names.end()) - names.begin());
        }
    return answer;
}

SpotChartBuilder::SpotChartBuilder(BeaconIndex station, BandIndex band, qint64 fromUtcMs, qint64 nowUtcMs, qint64 count,
                                   qint64 oldestSpotUtcMs, int buckets)
    : byStation_(station >= 0), now_(nowUtcMs), every_(count <= 2 * qint64(buckets))
{
    Q_UNUSED(band);
    chart_.startUtcMs = fromUtcMs;
    if (count > 0)
        chart_.startUtcMs = std::clamp(oldestSpotUtcMs / MinuteMs * MinuteMs - MinuteMs, fromUtcMs, nowUtcMs - 15 * MinuteMs);
    if (!every_)
        bucketMs_ = std::max<qint64>(MinuteMs, (nowUtcMs - chart_.startUtcMs) / std::max(1, buckets) + 1);
    chart_.series.resize(std::size_t(byStation_ ? BandCount : BeaconCount));
    buckets_.resize(chart_.series.size());
}

void SpotChartBuilder::add(const StoredSpot &spot)
{
    const int key = byStation_ ? spot.band : spot.station;
    if (key < 0 || std::size_t(key) >= chart_.series.size())
        return;
    if (every_)
        chart_.series[std::size_t(key)].push_back({spot.spotUtcMs, spot.snrDb});
    else
        addBucket(key, (spot.spotUtcMs - chart_.startUtcMs) / bucketMs_, spot.snrDb, spot.snrDb);
}

void SpotChartBuilder::addBucket(int key, qint64 index, int bestSnrDb, int worstSnrDb)
{
    if (key < 0 || std::size_t(key) >= buckets_.size())
        return;
    auto [it, made] = buckets_[std::size_t(key)].try_emplace(index, bestSnrDb, worstSnrDb);
    if (!made)
        it->second = {std::max(it->second.first, bestSnrDb), std::min(it->second.second, worstSnrDb)};
}

SpotChart SpotChartBuilder::take()
{
    for (std::size_t k = 0; k < buckets_.size(); ++k)
        for (const auto &[index, range] : buckets_[k]) {
            const qint64 at = std::min(chart_.startUtcMs + index * bucketMs_ + bucketMs_ / 2, now_);
            chart_.series[k].push_back({at, range.first});
            if (range.second != range.first)
                chart_.series[k].push_back({at, range.second});
        }
    buckets_.clear();
    return std::move(chart_);
}

SpotChart readSpotChart(const SpotLog &log, const SpotSnapshot &snapshot, BeaconIndex station, BandIndex band,
                        qint64 fromUtcMs, qint64 nowUtcMs, int buckets)
{
    if (!log.isOpen()) {
        SpotChart failed;
        failed.startUtcMs = fromUtcMs;
        failed.problem = log.errorText();
        return failed;
    }
    const SpotLog::ChartQuestion question{station, band, fromUtcMs, snapshot.writtenBefore, snapshot.watch};
    const std::vector<StoredSpot> extra = unwritten(snapshot, fromUtcMs, [&](const StoredSpot &s) {
        return (station < 0 || s.station == station) && (band < 0 || s.band == band);
    });
    QString problem;
    auto [count, oldest] = log.chartCount(question, problem);
    if (count == 0)
        oldest = std::numeric_limits<qint64>::max();
    for (const StoredSpot &s : extra)
        oldest = std::min(oldest, s.spotUtcMs);
    count += qint64(extra.size());
    SpotChartBuilder builder(station, band, fromUtcMs, nowUtcMs, problem.isEmpty() ? count : 0, oldest, buckets);
    if (problem.isEmpty()) {
        if (builder.everySpot()) {
            for (const StoredSpot &s : log.chartSpots(question, problem))
                builder.add(s);
        } else {
            for (const SpotLog::Bucket &b : log.chartBuckets(question, builder.startUtcMs(), builder.bucketMs(), problem))
                builder.addBucket(b.key, b.index, b.bestSnrDb, b.worstSnrDb);
        }
        for (const StoredSpot &s : extra)
            builder.add(s);
    }
    SpotChart chart = builder.take();
    chart.problem = problem;
    return chart;
}

SpotReader::SpotReader(QString path, QObject *parent) : QObject(parent), path_(std::move(path))
{
    thread_.setObjectName(QStringLiteral("spot archive reader"));
    home_ = new QObject;
    home_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, home_, &QObject::deleteLater);
    thread_.start(QThread::LowPriority);
}

SpotReader::~SpotReader()
{
    // The archive's connection is closed on the thread that opened it, after what was
    // asked before.
    QMetaObject::invokeMethod(home_, [this] { log_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void SpotReader::post(std::function<void(const SpotLog &)> job)
{
    QMetaObject::invokeMethod(
        home_,
        [this, job = std::move(job)] {
            if (!log_) {
                log_ = std::make_unique<SpotLog>();
                log_->open(path_);
            }
            job(*log_);
        },
        Qt::QueuedConnection);
}

} // namespace halvion
