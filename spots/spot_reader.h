#pragma once
// The skimmers' page's questions to the spot archive, answered on a thread of its own
// with a connection of its own to the file, so that nothing the user does waits on 30
// days of a busy feed: the grid of a span is added up in one pass over the span, and a
// chart reads at most a few hundred points per series (the best and the worst report of
// each stretch of the day, added up in SQL). The spots heard but not written yet come
// with the question (SpotSnapshot) and are added on top.

#include "spot_log.h"
#include "spot_view.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <map>
#include <memory>

namespace halvion {

struct SpotGridAnswer {
    SpotGrid grid{};
    QString problem; // why the archive could not be read, in words; empty when it was
};

// The cells of every station on every band since a UTC time.
SpotGridAnswer readSpotGrid(const SpotLog &log, const SpotSnapshot &snapshot, qint64 sinceUtcMs);

// A chart of the last day: a station by band (station >= 0) or a band by station.
struct SpotChart {
    struct Point {
        qint64 utcMs = 0;
        int snrDb = 0;
    };
    qint64 startUtcMs = 0; // the time axis's left end
    std::vector<std::vector<Point>> series; // by band for a station, by station for a band
    QString problem;
};

// Builds a chart from the spots it is given, or the buckets the archive added up:
// every spot while there are at most 2 x `buckets`, else the best and the worst of
// each of about `buckets` stretches of the span. Its axis starts a minute before the
// oldest spot (15 minutes before now at the latest), so a feed turned on a little while
// ago is not a sliver at the right edge of a day.
class SpotChartBuilder {
public:
    SpotChartBuilder(BeaconIndex station, BandIndex band, qint64 fromUtcMs, qint64 nowUtcMs, qint64 count,
                     qint64 oldestSpotUtcMs, int buckets);
    bool everySpot() const { return every_; }
    qint64 bucketMs() const { return bucketMs_; }
    qint64 startUtcMs() const { return chart_.startUtcMs; }
    void add(const StoredSpot &spot);
    void addBucket(int key, qint64 index, int bestSnrDb, int worstSnrDb);
    SpotChart take();

private:
    bool byStation_;
    qint64 now_;
    bool every_;
    qint64 bucketMs_ = 1;
    SpotChart chart_;
    std::vector<std::map<qint64, std::pair<int, int>>> buckets_;
};

// The chart from the archive and the snapshot's unwritten spots.
SpotChart readSpotChart(const SpotLog &log, const SpotSnapshot &snapshot, BeaconIndex station, BandIndex band,
                        qint64 fromUtcMs, qint64 nowUtcMs, int buckets);

// One thread and one connection to the archive; questions are answered in the order
// asked, each answer comes back on the asking thread and is dropped when the object that
// asked is gone.
class SpotReader : public QObject {
    Q_OBJECT
public:
    explicit SpotReader(QString path, QObject *parent = nullptr);
    ~SpotReader() override;
    SpotReader(const SpotReader &) = delete;
    SpotReader &operator=(const SpotReader &) = delete;

    QString path() const { return path_; }

    // Runs `query` on the reader's thread with its archive (open, or not open with its
    // errorText()), then `answer` with the result on this object's thread, if `context`
    // still exists.
    template <typename Result>
    void ask(QObject *context, std::function<Result(const SpotLog &)> query, std::function<void(Result)> answer)
    {
        post([this, guard = QPointer<QObject>(context), query = std::move(query), answer = std::move(answer)](const SpotLog &log) {
            auto result = std::make_shared<Result>(query(log));
            QMetaObject::invokeMethod(
                this,
                [guard, answer, result] {
                    if (guard)
                        answer(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }

private:
    void post(std::function<void(const SpotLog &)> job);

    QString path_;
    QThread thread_;
    QObject *home_ = nullptr; // lives on thread_: jobs are queued to it
    std::unique_ptr<SpotLog> log_; // made, used and destroyed on thread_ only
};

} // namespace halvion
