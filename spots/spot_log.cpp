#include "spot_log.h"

#include "spot_store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <QThread>

#include <algorithm>
#include <chrono>
#include <limits>
#include <condition_variable>
#include <mutex>

namespace halvion {

namespace {

constexpr const char *Columns = "heard_ms, spot_ms, station, band, skimmer, snr_db, freq_khz, wpm";

// The rows of a query of Columns, in its order.
std::vector<StoredSpot> readSpots(QSqlQuery &q)
{
    std::vector<StoredSpot> out;
    while (q.next()) {
        StoredSpot s;
        s.heardUtcMs = q.value(0).toLongLong();
        s.spotUtcMs = q.value(1).toLongLong();
        s.station = q.value(2).toInt();
        s.band = q.value(3).toInt();
        s.skimmer = q.value(4).toString().toStdString();
        s.snrDb = q.value(5).toInt();
        s.frequencyKhz = q.value(6).toDouble();
        s.speedWpm = q.value(7).toInt();
        // A row edited by hand must not reach the per-station tables out of range.
        if (s.station < 0 || s.station >= BeaconCount || s.band < 0 || s.band >= BandCount)
            continue;
        out.push_back(std::move(s));
    }
    return out;
}

constexpr qint64 BestShift = qint64(1) << 32; // 4294967296, as in TotalColumns
constexpr qint64 HourMs = 3600 * 1000;

// The start of a time's hour, as SQL's heard_ms / 3600000 * 3600000 gives it.
qint64 hourOf(qint64 utcMs) { return utcMs / HourMs * HourMs; }

// An hour's spots added up, as rbn_hours keeps them.
constexpr const char *HourTotals =
    "SELECT station, band, skimmer, COUNT(*), MAX(heard_ms), MAX((snr_db + 1000) * 4294967296 + spot_ms / 1000) "
    "FROM rbn_spots WHERE heard_ms >= ? AND heard_ms < ? GROUP BY station, band, skimmer";

// A skimmer's spots added up: the best report as one number, the SNR first, then the
// latest skimmer's time (s), so that of equal reports the latest wins.
constexpr const char *TotalColumns =
    "skimmer, COUNT(*), MAX(heard_ms), MAX((snr_db + 1000) * 4294967296 + spot_ms / 1000)";

SkimmerTotal totalFrom(const QSqlQuery &q, int at)
{
    SkimmerTotal t;
    t.skimmer = q.value(at).toString().toStdString();
    t.spots = q.value(at + 1).toInt();
    t.lastHeardUtcMs = q.value(at + 2).toLongLong();
    const qint64 best = q.value(at + 3).toLongLong();
    t.bestSnrDb = int(best / BestShift) - 1000;
    t.bestSpotUtcMs = (best % BestShift) * 1000;
    return t;
}

// "station IN (...) AND band IN (...)", which SQLite answers by seeks on the pair
// index, and the watch list's skimmers; the values to bind are added to `binds`.
QString chartWhere(const SpotLog::ChartQuestion &c, QVariantList &binds)
{
    QStringList stations, bands;
    for (BeaconIndex s = 0; s < BeaconCount; ++s)
        if (c.station < 0 || s == c.station)
            stations << QString::number(s);
    for (BandIndex b = 0; b < BandCount; ++b)
        if (c.band < 0 || b == c.band)
            bands << QString::number(b);
    QString where = QStringLiteral("station IN (%1) AND band IN (%2) AND heard_ms >= ? AND heard_ms < ?")
                        .arg(stations.join(QLatin1Char(',')), bands.join(QLatin1Char(',')));
    binds << c.sinceUtcMs << c.beforeUtcMs;
    if (c.watch.empty())
        return where;
    // "KM3T" stands for all its receivers ("KM3T-2"), "KM3T-2" for that one only.
    QStringList any;
    for (const std::string &w : c.watch) {
        const QString name = QString::fromStdString(w);
        if (w.find('-') != std::string::npos) {
            any << QStringLiteral("skimmer = ?");
            binds << name;
        } else {
            any << QStringLiteral("skimmer = ? OR substr(skimmer, 1, %1) = ?").arg(name.size() + 1);
            binds << name << name + QLatin1Char('-');
        }
    }
    return where + QStringLiteral(" AND (%1)").arg(any.join(QStringLiteral(" OR ")));
}

bool run(QSqlQuery &q, const QString &sql, const QVariantList &binds, const QString &path, QString &problem)
{
    q.setForwardOnly(true);
    if (q.prepare(sql)) {
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (q.exec())
            return true;
    }
    problem = SqliteFile::problemText(QStringLiteral("spot log"), path, q.lastError());
    return false;
}

} // namespace

// Adds up the hours of an archive of an earlier version, newest first, one short
// transaction each, pausing between them so the store's writes and the page's reads
// come first.
class SpotHoursBuilder {
public:
    explicit SpotHoursBuilder(const QString &path)
    {
        thread_.reset(QThread::create([this, path] { run(path); }));
        thread_->setObjectName(QStringLiteral("spot hours"));
        // Low, not idle: a thread of the idle class gets no processor at all while others
        // are busy, and it may be holding the file's lock then, which the store's writes
        // (waiting a quarter second) would not outlast.
        thread_->start(QThread::LowPriority);
    }
    ~SpotHoursBuilder()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_->wait();
    }
    SpotHoursBuilder(const SpotHoursBuilder &) = delete;
    SpotHoursBuilder &operator=(const SpotHoursBuilder &) = delete;

private:
    // False when asked to stop during the pause.
    bool pause(int ms)
    {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
    }
    void run(const QString &path)
    {
        SpotLog log;
        if (!log.open(path))
            return;
        int failures = 0;
        while (pause(failures > 0 ? 5000 : 20)) {
            const SpotLog::Summarised done = log.summariseHour();
            if (done == SpotLog::Summarised::All)
                return;
            failures = done == SpotLog::Summarised::Failed ? failures + 1 : 0;
            if (failures > 60)
                return; // a file that cannot be written: the spots are read instead
        }
    }

    std::unique_ptr<QThread> thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

SpotLog::SpotLog() : file_(QStringLiteral("spot log")) {}

SpotLog::~SpotLog() = default;

void SpotLog::summariseInBackground()
{
    if (isOpen() && !builder_)
        builder_ = std::make_unique<SpotHoursBuilder>(path_);
}

QString SpotLog::defaultPath() { return SqliteFile::defaultPath(); }

bool SpotLog::open(const QString &path)
{
    path_ = path;
    // The monitor writes to the same file: wait a little for its lock rather than fail.
    if (!file_.open(path, {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        "CREATE TABLE IF NOT EXISTS rbn_spots ("
        " heard_ms INTEGER NOT NULL, spot_ms INTEGER NOT NULL, station INTEGER NOT NULL,"
        " band INTEGER NOT NULL, skimmer TEXT NOT NULL, snr_db INTEGER NOT NULL,"
        " freq_khz REAL NOT NULL, wpm INTEGER NOT NULL)",
        "CREATE INDEX IF NOT EXISTS rbn_spots_heard ON rbn_spots (heard_ms)",
        "CREATE INDEX IF NOT EXISTS rbn_spots_pair ON rbn_spots (station, band, heard_ms)",
        "CREATE TABLE IF NOT EXISTS rbn_connected (start_ms INTEGER PRIMARY KEY, end_ms INTEGER NOT NULL)",
        // Each skimmer's spots of a station on a band in an hour, added up as the spots
        // are written, so that a day's grid reads a summary of each hour rather than
        // every spot of it. It covers every hour from rbn_hours_from on.
        "CREATE TABLE IF NOT EXISTS rbn_hours ("
        " hour_ms INTEGER NOT NULL, station INTEGER NOT NULL, band INTEGER NOT NULL, skimmer TEXT NOT NULL,"
        " spots INTEGER NOT NULL, last_ms INTEGER NOT NULL, best INTEGER NOT NULL,"
        " PRIMARY KEY (hour_ms, station, band, skimmer)) WITHOUT ROWID",
        "CREATE TABLE IF NOT EXISTS rbn_hours_from (from_ms INTEGER NOT NULL)",
    }, 250, error_))
        return false;
    // An archive of an earlier version: the hours after its newest spot's are kept from
    // now on, the earlier ones are added up in the background (summariseHour). Written
    // only when missing, so that an archive that can only be read still opens; without
    // the row the grid reads the spots themselves.
    QSqlQuery q(file_.database());
    if (q.exec(QStringLiteral("SELECT COUNT(*) FROM rbn_hours_from")) && q.next() && q.value(0).toLongLong() == 0) {
        q.finish();
        q.exec(QStringLiteral("INSERT INTO rbn_hours_from SELECT COALESCE((SELECT MAX(heard_ms) FROM rbn_spots) "
                              "/ 3600000 * 3600000 + 3600000, 0) WHERE NOT EXISTS (SELECT 1 FROM rbn_hours_from)"));
    }
    error_.clear();
    return true;
}

bool SpotLog::isOpen() const
{
    return file_.isOpen();
}

bool SpotLog::append(const std::vector<StoredSpot> &rows)
{
    if (!isOpen()) {
        error_ = QStringLiteral("The spot log is not open.");
        return false;
    }
    QSqlDatabase db = file_.database();
    // The write lock is taken at once: a transaction that read first (where the hourly
    // totals start) and wrote after would be refused outright, not waited for, had the
    // totals' builder written in between.
    if (QSqlQuery begin(db); !begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        error_ = QStringLiteral("The spot log could not be written: %1").arg(begin.lastError().text());
        return false;
    }
    qint64 hoursFrom = 0;
    {
        QSqlQuery from(db);
        if (!from.exec(QStringLiteral("SELECT MAX(from_ms) FROM rbn_hours_from")) || !from.next()) {
            error_ = QStringLiteral("The spot log could not be read: %1").arg(from.lastError().text());
            db.rollback();
            return false;
        }
        hoursFrom = from.value(0).isNull() ? std::numeric_limits<qint64>::max() : from.value(0).toLongLong();
    }
    QSqlQuery hour(db);
    hour.prepare(QStringLiteral(
        "INSERT INTO rbn_hours (hour_ms, station, band, skimmer, spots, last_ms, best) VALUES (?, ?, ?, ?, 1, ?, ?) "
        "ON CONFLICT (hour_ms, station, band, skimmer) DO UPDATE SET spots = spots + 1, "
        "last_ms = MAX(last_ms, excluded.last_ms), best = MAX(best, excluded.best)"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO rbn_spots (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(QLatin1String(Columns)));
    for (const StoredSpot &s : rows) {
        q.addBindValue(s.heardUtcMs);
        q.addBindValue(s.spotUtcMs);
        q.addBindValue(s.station);
        q.addBindValue(s.band);
        q.addBindValue(QString::fromStdString(s.skimmer));
        q.addBindValue(s.snrDb);
        q.addBindValue(s.frequencyKhz);
        q.addBindValue(s.speedWpm);
        if (!q.exec()) {
            error_ = QStringLiteral("A spot could not be written to the spot log: %1").arg(q.lastError().text());
            db.rollback();
            return false;
        }
        if (s.heardUtcMs < hoursFrom)
            continue; // its hour is added up from the spots in the background
        hour.addBindValue(hourOf(s.heardUtcMs));
        hour.addBindValue(s.station);
        hour.addBindValue(s.band);
        hour.addBindValue(QString::fromStdString(s.skimmer));
        hour.addBindValue(s.heardUtcMs);
        hour.addBindValue((qint64(s.snrDb) + 1000) * BestShift + s.spotUtcMs / 1000);
        if (!hour.exec()) {
            error_ = QStringLiteral("A spot could not be written to the spot log: %1").arg(hour.lastError().text());
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        error_ = QStringLiteral("The spot log could not be written: %1").arg(db.lastError().text());
        db.rollback();
        return false;
    }
    return true;
}

std::vector<StoredSpot> SpotLog::history(qint64 sinceUtcMs, BeaconIndex station, BandIndex band) const
{
    std::vector<StoredSpot> out;
    if (!isOpen())
        return out;
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM rbn_spots WHERE heard_ms >= ? AND (? < 0 OR station = ?) "
                             "AND (? < 0 OR band = ?) ORDER BY heard_ms, rowid")
                  .arg(QLatin1String(Columns)));
    q.addBindValue(sinceUtcMs);
    q.addBindValue(station);
    q.addBindValue(station);
    q.addBindValue(band);
    q.addBindValue(band);
    if (q.exec())
        out = readSpots(q);
    return out;
}

std::vector<SkimmerTotal> SpotLog::skimmerTotals(qint64 sinceUtcMs, BeaconIndex station, BandIndex band) const
{
    std::vector<SkimmerTotal> out;
    if (!isOpen())
        return out;
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM rbn_spots WHERE station = ? AND band = ? AND heard_ms >= ? GROUP BY skimmer")
                  .arg(QLatin1String(TotalColumns)));
    q.addBindValue(station);
    q.addBindValue(band);
    q.addBindValue(sinceUtcMs);
    if (!q.exec())
        return out;
    while (q.next())
        out.push_back(totalFrom(q, 0));
    return out;
}

std::vector<StoredSpot> SpotLog::newest(qint64 sinceUtcMs, BeaconIndex station, BandIndex band, int limit) const
{
    std::vector<StoredSpot> out;
    if (!isOpen())
        return out;
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM rbn_spots WHERE station = ? AND band = ? AND heard_ms >= ? "
                             "ORDER BY heard_ms DESC, rowid DESC LIMIT ?")
                  .arg(QLatin1String(Columns)));
    q.addBindValue(station);
    q.addBindValue(band);
    q.addBindValue(sinceUtcMs);
    q.addBindValue(limit);
    if (q.exec())
        out = readSpots(q);
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<SkimmerTotal> SpotLog::pairTotals(qint64 sinceUtcMs, qint64 beforeUtcMs, QString &problem) const
{
    // The whole hours of the span that the summary covers, [a, b), from rbn_hours; the
    // spots of [since, min(a, b)) and [b, before) from the spots themselves. One
    // statement, so it reads one state of the file while the store writes.
    const qint64 firstWhole = hourOf(sinceUtcMs) + (sinceUtcMs % HourMs != 0 ? HourMs : 0);
    const qint64 b = hourOf(beforeUtcMs);
    std::vector<SkimmerTotal> out;
    QSqlQuery q(file_.database());
    if (!run(q,
             QStringLiteral(
                 "WITH span AS (SELECT MAX(?, COALESCE((SELECT MAX(from_ms) FROM rbn_hours_from), 9223372036854775807)) AS a) "
                 "SELECT station, band, skimmer, SUM(n), MAX(l), MAX(best) FROM ("
                 " SELECT station, band, skimmer, spots AS n, last_ms AS l, best FROM rbn_hours, span"
                 "  WHERE hour_ms >= span.a AND hour_ms < ?"
                 " UNION ALL"
                 " SELECT station, band, skimmer, 1, heard_ms, (snr_db + 1000) * 4294967296 + spot_ms / 1000"
                 "  FROM rbn_spots, span WHERE heard_ms >= ? AND heard_ms < MIN(span.a, ?)"
                 " UNION ALL"
                 " SELECT station, band, skimmer, 1, heard_ms, (snr_db + 1000) * 4294967296 + spot_ms / 1000"
                 "  FROM rbn_spots WHERE heard_ms >= MAX(?, ?) AND heard_ms < ?"
                 ") GROUP BY station, band, skimmer"),
             {firstWhole, b, sinceUtcMs, b, sinceUtcMs, b, beforeUtcMs}, path_, problem))
        return out;
    while (q.next()) {
        SkimmerTotal t = totalFrom(q, 2);
        t.station = q.value(0).toInt();
        t.band = q.value(1).toInt();
        if (t.station >= 0 && t.station < BeaconCount && t.band >= 0 && t.band < BandCount)
            out.push_back(std::move(t));
    }
    if (q.lastError().isValid()) {
        problem = SqliteFile::problemText(QStringLiteral("spot log"), path_, q.lastError());
        out.clear();
    }
    return out;
}

std::pair<qint64, qint64> SpotLog::chartCount(const ChartQuestion &question, QString &problem) const
{
    QVariantList binds;
    const QString where = chartWhere(question, binds);
    QSqlQuery q(file_.database());
    if (!run(q, QStringLiteral("SELECT COUNT(*), MIN(spot_ms) FROM rbn_spots WHERE %1").arg(where), binds, path_, problem)
        || !q.next())
        return {0, 0};
    return {q.value(0).toLongLong(), q.value(1).toLongLong()};
}

std::vector<StoredSpot> SpotLog::chartSpots(const ChartQuestion &question, QString &problem) const
{
    QVariantList binds;
    const QString where = chartWhere(question, binds);
    QSqlQuery q(file_.database());
    if (!run(q, QStringLiteral("SELECT %1 FROM rbn_spots WHERE %2 ORDER BY heard_ms, rowid").arg(QLatin1String(Columns), where),
             binds, path_, problem))
        return {};
    return readSpots(q);
}

std::vector<SpotLog::Bucket> SpotLog::chartBuckets(const ChartQuestion &question, qint64 startUtcMs, qint64 bucketMs,
                                                   QString &problem) const
{
    std::vector<Bucket> out;
    QVariantList binds{startUtcMs, bucketMs};
    const QString where = chartWhere(question, binds);
    const char *key = question.station >= 0 ? "band" : "station";
    QSqlQuery q(file_.database());
    if (!run(q,
             QStringLiteral("SELECT %1, (spot_ms - ?) / ? AS k, MAX(snr_db), MIN(snr_db) FROM rbn_spots WHERE %2 "
                            "GROUP BY %1, k")
                 .arg(QLatin1String(key), where),
             binds, path_, problem))
        return out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toInt(), q.value(3).toInt()});
    if (q.lastError().isValid()) {
        problem = SqliteFile::problemText(QStringLiteral("spot log"), path_, q.lastError());
        out.clear();
    }
    return out;
}

qint64 SpotLog::count() const
{
    QSqlQuery q(file_.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM rbn_spots")) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

bool SpotLog::trim(qint64 beforeUtcMs)
{
    if (!isOpen())
        return false;
    QSqlDatabase db = file_.database();
    if (QSqlQuery begin(db); !begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        error_ = QStringLiteral("The spot log could not be trimmed: %1").arg(begin.lastError().text());
        return false;
    }
    QSqlQuery q(db);
    auto exec = [&](const QString &sql, const QVariantList &binds) {
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        return q.exec();
    };
    // The hour the time falls in keeps only its later spots: it is added up again if
    // the summary covers it.
    const qint64 hour = hourOf(beforeUtcMs);
    bool ok = exec(QStringLiteral("DELETE FROM rbn_spots WHERE heard_ms < ?"), {beforeUtcMs})
        && exec(QStringLiteral("DELETE FROM rbn_connected WHERE end_ms < ?"), {beforeUtcMs})
        && exec(QStringLiteral("DELETE FROM rbn_hours WHERE hour_ms <= ?"), {hour});
    if (ok && beforeUtcMs != hour)
        ok = exec(QStringLiteral("INSERT INTO rbn_hours (hour_ms, station, band, skimmer, spots, last_ms, best) "
                                 "SELECT ?, station, band, skimmer, COUNT(*), MAX(heard_ms), "
                                 "MAX((snr_db + 1000) * 4294967296 + spot_ms / 1000) FROM rbn_spots "
                                 "WHERE heard_ms >= ? AND heard_ms < ? AND ? >= (SELECT MAX(from_ms) FROM rbn_hours_from) "
                                 "GROUP BY station, band, skimmer"),
                  {hour, hour, hour + HourMs, hour});
    if (!ok || !db.commit()) {
        error_ = QStringLiteral("The spot log could not be trimmed: %1")
                     .arg(ok ? db.lastError().text() : q.lastError().text());
        db.rollback();
        return false;
    }
    return true;
}

SpotLog::Summarised SpotLog::summariseHour()
{
    if (!isOpen())
        return Summarised::Failed;
    QSqlDatabase db = file_.database();
    // Read, then write in the same transaction: should the store write in between, the
    // write is refused (the file changed since the read) and the hour is tried again.
    if (!db.transaction())
        return Summarised::Failed;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT (SELECT MAX(from_ms) FROM rbn_hours_from), (SELECT MIN(heard_ms) FROM rbn_spots)"))
        || !q.next()) {
        db.rollback();
        return Summarised::Failed;
    }
    const qint64 from = q.value(0).toLongLong();
    if (q.value(0).isNull() || q.value(1).isNull() || hourOf(q.value(1).toLongLong()) >= from) {
        db.rollback();
        return Summarised::All;
    }
    const qint64 hour = from - HourMs;
    q.finish();
    // The spots are read first, and the file is locked for writing only while their
    // totals are written, so the store and the monitor are not kept waiting.
    std::vector<QVariantList> rows;
    bool ok = q.prepare(QLatin1String(HourTotals));
    q.addBindValue(hour);
    q.addBindValue(hour + HourMs);
    ok = ok && q.exec();
    while (ok && q.next())
        rows.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
    ok = ok && !q.lastError().isValid();
    q.finish();
    ok = ok && q.prepare(QStringLiteral("DELETE FROM rbn_hours WHERE hour_ms = ?"));
    q.addBindValue(hour);
    ok = ok && q.exec();
    QSqlQuery insert(db);
    ok = ok && insert.prepare(QStringLiteral(
             "INSERT INTO rbn_hours (hour_ms, station, band, skimmer, spots, last_ms, best) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
        insert.addBindValue(hour);
        for (const QVariant &v : rows[i])
            insert.addBindValue(v);
        ok = insert.exec();
    }
    ok = ok && q.prepare(QStringLiteral("UPDATE rbn_hours_from SET from_ms = ?"));
    q.addBindValue(hour);
    ok = ok && q.exec();
    if (!ok || !db.commit()) {
        db.rollback();
        return Summarised::Failed;
    }
    return Summarised::Hour;
}

bool SpotLog::saveConnected(qint64 startUtcMs, qint64 endUtcMs)
{
    if (!isOpen())
        return false;
    QSqlQuery q(file_.database());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO rbn_connected (start_ms, end_ms) VALUES (?, ?)"));
    q.addBindValue(startUtcMs);
    q.addBindValue(endUtcMs);
    if (!q.exec()) {
        error_ = QStringLiteral("The spot log could not be written: %1").arg(q.lastError().text());
        return false;
    }
    return true;
}

std::vector<std::pair<qint64, qint64>> SpotLog::connectedSpans(qint64 sinceUtcMs) const
{
    std::vector<std::pair<qint64, qint64>> out;
    if (!isOpen())
        return out;
    QSqlQuery q(file_.database());
    q.prepare(QStringLiteral("SELECT start_ms, end_ms FROM rbn_connected WHERE end_ms >= ? ORDER BY start_ms"));
    q.addBindValue(sinceUtcMs);
    if (q.exec())
        while (q.next())
            out.emplace_back(q.value(0).toLongLong(), q.value(1).toLongLong());
    return out;
}

std::unique_ptr<SpotLog> openSpotLog(const QString &path)
{
    auto log = std::make_unique<SpotLog>();
    if (log->open(path))
        log->summariseInBackground();
    return log;
}

bool openSpotLog(SpotStore &store, const QString &path) { return store.attachLog(openSpotLog(path)); }

} // namespace halvion
