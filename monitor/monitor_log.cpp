#include "monitor_log.h"

#include "slot_window.h"

#include <QDateTime>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimeZone>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace halvion {

namespace {

QVariant real(double v) { return std::isfinite(v) ? QVariant(v) : QVariant(); }
double real(const QVariant &v) { return v.isNull() ? NAN : v.toDouble(); }

constexpr const char *Columns =
    "slot, band, station, identified, identity_score, tone_hz, offset_s, "
    "snr_100w, snr_10w, snr_1w, snr_01w, dashes_heard, noise_db, scheduled, callsign, input, flutter_hz";
constexpr int SourceColumn = 17; // after Columns, in the export's query

constexpr qint64 SlotsPerHour = 360;
// A summary per station, band and hour: what a chart over weeks or a year reads instead
// of the single readings. Made again from the hour's rows whenever one of them is
// written; the medians are worked out when the hour is folded.
constexpr const char *SummaryColumns =
    "station, band, hour, measured, heard, best_100w, worst_100w, most_dashes, best_10w, best_1w, best_01w";
constexpr const char *SummariseHours =
    "SELECT station, band, slot / 360, COUNT(*), SUM(dashes_heard > 0),"
    " MAX(CASE WHEN dashes_heard > 0 THEN snr_100w END), MIN(CASE WHEN dashes_heard > 0 THEN snr_100w END),"
    " MAX(dashes_heard), MAX(CASE WHEN dashes_heard > 1 THEN snr_10w END),"
    " MAX(CASE WHEN dashes_heard > 2 THEN snr_1w END), MAX(CASE WHEN dashes_heard > 3 THEN snr_01w END)"
    " FROM slot_measurements";
constexpr const char *AllSummaryColumns =
    "station, band, hour, measured, heard, best_100w, worst_100w, most_dashes, best_10w, best_1w, best_01w,"
    " median_100w, median_10w, median_1w, median_01w, folded";
// What the summaries hold: 'complete' once every hour with rows has its summary.
constexpr const char *SummariesDone = "complete";

// The readings of one pair in one hour, as far as its summary needs them.
struct HourReading {
    std::array<double, BeaconKeying::DashCount> snr{};
    int dashes = 0;
};

double medianOf(std::vector<double> &v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Adds readings to a summary. A summary that already counts readings (a folded hour
// that a late recording adds to) keeps its median as that many readings of the median:
// near enough for an hour's middle, and the single readings behind it are gone.
void addReadings(HourSummary &s, const std::vector<HourReading> &rows)
{
    const int before = s.heard;
    for (int d = 0; d < BeaconKeying::DashCount; ++d) {
        std::vector<double> values;
        if (std::isfinite(s.median[std::size_t(d)]))
            values.assign(std::size_t(before), s.median[std::size_t(d)]);
        for (const HourReading &r : rows) {
            const double v = r.snr[std::size_t(d)];
            if (r.dashes > d && std::isfinite(v)) {
                values.push_back(v);
                if (!(s.best[std::size_t(d)] >= v))
                    s.best[std::size_t(d)] = v;
                if (d == 0 && !(s.worst100w <= v))
                    s.worst100w = v;
            }
        }
        s.median[std::size_t(d)] = medianOf(values);
    }
    for (const HourReading &r : rows) {
        ++s.measured;
        s.heard += r.dashes > 0 ? 1 : 0;
        s.mostDashes = std::max(s.mostDashes, r.dashes);
    }
}

SlotMeasurement fromQuery(const QSqlQuery &q)
{
    SlotMeasurement m;
    m.slotNumber = q.value(0).toLongLong();
    m.band = q.value(1).toInt();
    m.expected = q.value(2).toInt();
    m.identified = q.value(3).isNull() ? -1 : q.value(3).toInt();
    m.identityScore = q.value(4).toDouble();
    m.toneHz = q.value(5).toDouble();
    m.offsetSeconds = q.value(6).toDouble();
    for (int d = 0; d < BeaconKeying::DashCount; ++d)
        m.dashSnrDb[std::size_t(d)] = real(q.value(7 + d));
    m.dashesHeard = q.value(11).toInt();
    m.noiseDb = real(q.value(12));
    // `station` is the station the reading belongs to; `scheduled` the one the schedule
    // put in the slot, when it was another (rows written before it was kept have none).
    if (!q.value(13).isNull())
        m.expected = q.value(13).toInt();
    m.callsign = q.value(14).toString().toStdString();
    m.input = q.value(15).isNull() ? -1 : q.value(15).toInt();
    m.flutterHz = real(q.value(16));
    return m;
}

// Writers of measurements in this process waiting for the log's write lock. SQLite's
// busy wait polls with sleeps of up to 100 ms, so a writer could miss the moment between
// two of the folding's transactions again and again: the folding lets it in first.
std::atomic<int> writersWaiting{0};
// Exports under way. An export reads the whole log in one read transaction, and every
// page written meanwhile stays in the write-ahead log until it ends: folding during a
// year's export (a minute and a half) grew the write-ahead log beside a 1.5-GB file to
// 8 GB. The upkeep waits for them; measurements, a few pages a slot, do not.
std::atomic<int> exportsReading{0};

// Before each of the upkeep's transactions: a waiting measurement goes first, and an
// export ends first.
void letOthersIn(const std::atomic<bool> *cancel)
{
    // A writer waits 2 s at most (its busy timeout), and an export ends or is cancelled,
    // so this ends.
    while (!(cancel && cancel->load())) {
        if (exportsReading.load() > 0)
            QThread::msleep(50);
        else if (writersWaiting.load() > 0)
            QThread::msleep(1);
        else
            break;
    }
}

QString csvNumber(double v, int decimals) { return std::isfinite(v) ? QString::number(v, 'f', decimals) : QString(); }

} // namespace

MonitorLog::MonitorLog() : file_(QStringLiteral("monitor log")) {}

QString MonitorLog::defaultPath() { return SqliteFile::defaultPath(); }

bool MonitorLog::open(const QString &path)
{
    path_ = path;
    // Another connection (the results window's reader, the spot feed) may hold the write
    // lock for a short transaction: wait for it rather than lose a measurement.
    if (!file_.open(path, {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        // The write-ahead log is cut back to this once its pages are in the file: folding
        // and giving space back write many pages, which should not stay beside the file.
        "PRAGMA journal_size_limit=4194304",
        "CREATE TABLE IF NOT EXISTS slot_measurements ("
        " slot INTEGER NOT NULL, band INTEGER NOT NULL, station INTEGER NOT NULL,"
        " identified INTEGER, identity_score REAL, tone_hz REAL, offset_s REAL,"
        " snr_100w REAL, snr_10w REAL, snr_1w REAL, snr_01w REAL,"
        " dashes_heard INTEGER NOT NULL, noise_db REAL, source TEXT,"
        " PRIMARY KEY (slot, band))",
        "CREATE INDEX IF NOT EXISTS slot_measurements_pair ON slot_measurements (station, band, slot)",
        "CREATE TABLE IF NOT EXISTS log_meta (key TEXT PRIMARY KEY, value TEXT)",
    }, 2000, error_))
        return false;
    // Columns added since the first logs were written.
    QSqlDatabase db = file_.database();
    QSqlQuery q(db);
    QStringList have;
    if (q.exec(QStringLiteral("PRAGMA table_info(slot_measurements)")))
        while (q.next())
            have << q.value(1).toString();
    for (const auto &[name, type] : {std::pair{"scheduled", "INTEGER"}, std::pair{"callsign", "TEXT"},
                                     std::pair{"input", "INTEGER"}, std::pair{"flutter_hz", "REAL"}}) {
        if (have.contains(QLatin1String(name)))
            continue;
        if (!q.exec(QStringLiteral("ALTER TABLE slot_measurements ADD COLUMN %1 %2").arg(QLatin1String(name), QLatin1String(type)))) {
            error_ = SqliteFile::problemText(QStringLiteral("monitor log"), path, q.lastError());
            db.close();
            return false;
        }
    }
    // The newest row, read through the table's own pages: a damaged file is told here,
    // not on the first question a window asks.
    if (!q.exec(QStringLiteral("SELECT slot FROM slot_measurements ORDER BY slot DESC LIMIT 1"))) {
        error_ = SqliteFile::problemText(QStringLiteral("monitor log"), path, q.lastError());
        db.close();
        return false;
    }
    q.finish();
    // The hourly summaries: a log that has rows but no summaries yet (written by an
    // earlier version) has them made in the background by summariseOldRows().
    bool hadSummaries = false;
    if (q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'pair_hours'")))
        hadSummaries = q.next();
    q.finish();
    auto failed = [&] {
        error_ = SqliteFile::problemText(QStringLiteral("monitor log"), path, q.lastError());
        db.close();
        return false;
    };
    if (!hadSummaries) {
        bool empty = true;
        if (q.exec(QStringLiteral("SELECT 1 FROM slot_measurements LIMIT 1")))
            empty = !q.next();
        q.finish();
        if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pair_hours ("
                                   " station INTEGER NOT NULL, band INTEGER NOT NULL, hour INTEGER NOT NULL,"
                                   " measured INTEGER NOT NULL, heard INTEGER NOT NULL, best_100w REAL, worst_100w REAL,"
                                   " most_dashes INTEGER NOT NULL, best_10w REAL, best_1w REAL, best_01w REAL,"
                                   " median_100w REAL, median_10w REAL, median_1w REAL, median_01w REAL,"
                                   " folded INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (station, band, hour)) WITHOUT ROWID"))
            || !q.exec(QStringLiteral("INSERT OR REPLACE INTO log_meta (key, value) VALUES ('summaries', '%1')")
                           .arg(empty ? QLatin1String(SummariesDone) : QLatin1String("pending"))))
            return failed();
    } else {
        // Summaries of an earlier version: the best of the weaker dashes, the medians and
        // whether the hour is folded came later. Its hours all still have their rows, so
        // the new columns are filled in when each hour is folded.
        QStringList columns;
        if (q.exec(QStringLiteral("PRAGMA table_info(pair_hours)")))
            while (q.next())
                columns << q.value(1).toString();
        q.finish();
        for (const char *name : {"best_10w", "best_1w", "best_01w", "median_100w", "median_10w", "median_1w", "median_01w"})
            if (!columns.contains(QLatin1String(name))
                && !q.exec(QStringLiteral("ALTER TABLE pair_hours ADD COLUMN %1 REAL").arg(QLatin1String(name))))
                return failed();
        if (!columns.contains(QLatin1String("folded"))
            && !q.exec(QStringLiteral("ALTER TABLE pair_hours ADD COLUMN folded INTEGER NOT NULL DEFAULT 0")))
            return failed();
    }
    error_.clear();
    return true;
}

bool MonitorLog::isOpen() const
{
    return file_.isOpen();
}

bool MonitorLog::append(const SlotMeasurement &m, const QString &source)
{
    return append(std::vector<SlotMeasurement>{m}, source);
}

bool MonitorLog::append(const std::vector<SlotMeasurement> &rows, const QString &source)
{
    // Rows that could not be written (the file locked by another program, a full disk)
    // wait here and go in first with the next write: a passing problem loses nothing.
    for (const SlotMeasurement &m : rows)
        waiting_.push_back({m, source});
    if (waiting_.size() > MaxWaiting)
        waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(waiting_.size() - MaxWaiting));
    if (!isOpen()) {
        error_ = QStringLiteral("The monitor log is not open.");
        return false;
    }
    QSqlDatabase db = file_.database();
    QSqlQuery q(db);
    auto fail = [&](const QSqlError &error, bool rollBack) {
        error_ = SqliteFile::problemText(QStringLiteral("monitor log"), path_, error)
                 + QStringLiteral(" %1 measurement(s) are kept and written as soon as it can be.").arg(waiting_.size());
        if (rollBack)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    // Immediate: the write lock is taken before the first read, so no other writer can
    // slip in between and make this transaction's reading stale.
    ++writersWaiting;
    const bool locked = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    --writersWaiting;
    if (!locked)
        return fail(q.lastError(), false);
    // The hours whose summaries change: the new rows' and those of the rows they replace.
    std::set<std::pair<qint64, qint64>> touched;
    QSqlQuery before(db);
    before.prepare(QStringLiteral("SELECT station FROM slot_measurements WHERE slot = ? AND band = ?"));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO slot_measurements (%1, source) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                  .arg(QLatin1String(Columns)));
    for (const auto &[m, from] : waiting_) {
        before.addBindValue(m.slotNumber);
        before.addBindValue(m.band);
        if (!before.exec())
            return fail(before.lastError(), true);
        if (before.next())
            touched.insert({qint64(before.value(0).toInt()) * BandCount + m.band, m.slotNumber / SlotsPerHour});
        before.finish();
        touched.insert({qint64(m.station()) * BandCount + m.band, m.slotNumber / SlotsPerHour});
        q.addBindValue(m.slotNumber);
        q.addBindValue(m.band);
        q.addBindValue(m.station());
        q.addBindValue(m.identified >= 0 ? QVariant(m.identified) : QVariant());
        q.addBindValue(real(m.identityScore));
        q.addBindValue(real(m.toneHz));
        q.addBindValue(real(m.offsetSeconds));
        for (double snr : m.dashSnrDb)
            q.addBindValue(real(snr));
        q.addBindValue(m.dashesHeard);
        q.addBindValue(real(m.noiseDb));
        q.addBindValue(m.otherStation() ? QVariant(m.expected) : QVariant());
        q.addBindValue(m.callsign.empty() ? QVariant() : QVariant(QString::fromStdString(m.callsign)));
        q.addBindValue(m.input >= 0 ? QVariant(m.input) : QVariant());
        q.addBindValue(real(m.flutterHz));
        q.addBindValue(from);
        if (!q.exec())
            return fail(q.lastError(), true);
    }
    std::vector<const SlotMeasurement *> written;
    written.reserve(waiting_.size());
    for (const auto &row : waiting_)
        written.push_back(&row.first);
    const QSqlError summaryError =
        updateSummaries(std::vector<std::pair<qint64, qint64>>(touched.begin(), touched.end()), written);
    if (summaryError.isValid())
        return fail(summaryError, true);
    if (!q.exec(QStringLiteral("COMMIT")))
        return fail(q.lastError(), true);
    waiting_.clear();
    error_.clear();
    return true;
}

namespace {

HourSummary summaryFromQuery(const QSqlQuery &q)
{
    HourSummary s;
    s.station = q.value(0).toInt();
    s.band = q.value(1).toInt();
    s.hour = q.value(2).toLongLong();
    s.measured = q.value(3).toInt();
    s.heard = q.value(4).toInt();
    s.best[0] = real(q.value(5));
    s.worst100w = real(q.value(6));
    s.mostDashes = q.value(7).toInt();
    for (int d = 1; d < BeaconKeying::DashCount; ++d)
        s.best[std::size_t(d)] = real(q.value(7 + d));
    for (int d = 0; d < BeaconKeying::DashCount; ++d)
        s.median[std::size_t(d)] = real(q.value(11 + d));
    s.folded = q.value(15).toInt() != 0;
    return s;
}

bool writeSummary(QSqlQuery &q, const HourSummary &s)
{
    q.addBindValue(s.station);
    q.addBindValue(s.band);
    q.addBindValue(s.hour);
    q.addBindValue(s.measured);
    q.addBindValue(s.heard);
    q.addBindValue(real(s.best[0]));
    q.addBindValue(real(s.worst100w));
    q.addBindValue(s.mostDashes);
    for (int d = 1; d < BeaconKeying::DashCount; ++d)
        q.addBindValue(real(s.best[std::size_t(d)]));
    for (int d = 0; d < BeaconKeying::DashCount; ++d)
        q.addBindValue(real(s.median[std::size_t(d)]));
    q.addBindValue(s.folded ? 1 : 0);
    return q.exec();
}

QString insertSummary()
{
    return QStringLiteral("INSERT OR REPLACE INTO pair_hours (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .arg(QLatin1String(AllSummaryColumns));
}

} // namespace

QSqlError MonitorLog::updateSummaries(const std::vector<std::pair<qint64, qint64>> &pairHours,
                                      const std::vector<const SlotMeasurement *> &written)
{
    QSqlDatabase db = file_.database();
    QSqlQuery state(db), drop(db), make(db), put(db);
    state.prepare(QStringLiteral("SELECT %1 FROM pair_hours WHERE station = ? AND band = ? AND hour = ?")
                      .arg(QLatin1String(AllSummaryColumns)));
    drop.prepare(QStringLiteral("DELETE FROM pair_hours WHERE station = ? AND band = ? AND hour = ?"));
    make.prepare(QStringLiteral("INSERT INTO pair_hours (%1) %2 WHERE station = ? AND band = ? AND slot >= ? AND slot < ? "
                                "GROUP BY station, band")
                     .arg(QLatin1String(SummaryColumns), QLatin1String(SummariseHours)));
    put.prepare(insertSummary());
    for (const auto &[pair, hour] : pairHours) {
        const qint64 station = pair / BandCount, band = pair % BandCount;
        state.addBindValue(station);
        state.addBindValue(band);
        state.addBindValue(hour);
        if (!state.exec())
            return state.lastError();
        std::optional<HourSummary> folded;
        if (state.next())
            if (HourSummary s = summaryFromQuery(state); s.folded)
                folded = s;
        state.finish();
        if (folded) {
            // The hour's earlier readings are folded into its summary and gone: the rows
            // written now are added to it (the next folding removes them).
            std::vector<HourReading> rows;
            for (const SlotMeasurement *m : written)
                if (m->station() == station && m->band == band && m->slotNumber / SlotsPerHour == hour)
                    rows.push_back({m->dashSnrDb, m->dashesHeard});
            addReadings(*folded, rows);
            if (!writeSummary(put, *folded))
                return put.lastError();
            continue;
        }
        drop.addBindValue(station);
        drop.addBindValue(band);
        drop.addBindValue(hour);
        make.addBindValue(station);
        make.addBindValue(band);
        make.addBindValue(hour * SlotsPerHour);
        make.addBindValue((hour + 1) * SlotsPerHour);
        if (!drop.exec())
            return drop.lastError();
        if (!make.exec())
            return make.lastError();
    }
    return {};
}

std::vector<HourSummary> MonitorLog::summaries(BeaconIndex station, BandIndex band, qint64 fromHour, qint64 toHour) const
{
    std::vector<HourSummary> out;
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM pair_hours WHERE station = ? AND band = ? AND hour >= ? AND hour <= ? ORDER BY hour")
                  .arg(QLatin1String(AllSummaryColumns)));
    q.addBindValue(station);
    q.addBindValue(band);
    q.addBindValue(fromHour);
    q.addBindValue(toHour);
    if (q.exec())
        while (q.next())
            out.push_back(summaryFromQuery(q));
    return out;
}

bool MonitorLog::fold(qint64 beforeUtcMs, const std::atomic<bool> *cancel, qint64 *folded)
{
    if (folded)
        *folded = 0;
    if (!isOpen()) {
        error_ = QStringLiteral("The monitor log is not open.");
        return false;
    }
    if (!summariesComplete()) {
        error_ = QStringLiteral("The monitor log %1 is still having its summaries made; nothing was folded.").arg(path_);
        return false;
    }
    // Hours that ended by then: a reading of the hour still under way is never folded
    // before the hour is whole.
    const qint64 endHour = beforeUtcMs <= 0 ? 0 : beforeUtcMs / 10000 / SlotsPerHour;
    QSqlDatabase db = file_.database();
    QSqlQuery q(db), rows(db), state(db), put(db), drop(db);
    q.setForwardOnly(true);
    rows.setForwardOnly(true);
    rows.prepare(QStringLiteral("SELECT station, band, snr_100w, snr_10w, snr_1w, snr_01w, dashes_heard "
                                "FROM slot_measurements WHERE slot >= ? AND slot < ? AND band = ?"));
    state.prepare(QStringLiteral("SELECT folded FROM pair_hours WHERE station = ? AND band = ? AND hour = ?"));
    put.prepare(insertSummary());
    drop.prepare(QStringLiteral("DELETE FROM slot_measurements WHERE slot >= ? AND slot < ? AND band = ?"));
    auto failed = [&](const QSqlError &error) {
        error_ = SqliteFile::problemText(QStringLiteral("monitor log"), path_, error);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    for (;;) {
        if (cancel && cancel->load()) {
            error_ = QStringLiteral("Folding the monitor log was stopped; it goes on next time.");
            return false;
        }
        // The oldest hour that still has single readings: one seek on the table's key.
        if (!q.exec(QStringLiteral("SELECT MIN(slot) FROM slot_measurements")) || !q.next())
            return failed(q.lastError());
        const bool done = q.value(0).isNull() || q.value(0).toLongLong() / SlotsPerHour >= endHour;
        const qint64 hour = q.value(0).toLongLong() / SlotsPerHour;
        q.finish(); // no read left open: it would keep the file from shrinking
        if (done)
            break;
        // The bands the hour has readings on.
        std::vector<int> bands;
        if (!q.exec(QStringLiteral("SELECT DISTINCT band FROM slot_measurements WHERE slot >= %1 AND slot < %2")
                        .arg(hour * SlotsPerHour)
                        .arg((hour + 1) * SlotsPerHour)))
            return failed(q.lastError());
        while (q.next())
            bands.push_back(q.value(0).toInt());
        q.finish();
        // One hour of one band, one transaction: a few hundred rows, so a measurement
        // that comes meanwhile waits some milliseconds for the lock, never its busy timeout.
        for (const int band : bands) {
            letOthersIn(cancel);
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                return failed(q.lastError());
            rows.addBindValue(hour * SlotsPerHour);
            rows.addBindValue((hour + 1) * SlotsPerHour);
            rows.addBindValue(band);
            if (!rows.exec())
                return failed(rows.lastError());
            std::map<std::pair<int, int>, std::vector<HourReading>> byPair;
            qint64 count = 0;
            while (rows.next()) {
                HourReading r;
                for (int d = 0; d < BeaconKeying::DashCount; ++d)
                    r.snr[std::size_t(d)] = real(rows.value(2 + d));
                r.dashes = rows.value(6).toInt();
                byPair[{rows.value(0).toInt(), rows.value(1).toInt()}].push_back(r);
                ++count;
            }
            if (rows.lastError().isValid())
                return failed(rows.lastError());
            rows.finish();
            for (const auto &[pair, readings] : byPair) {
                state.addBindValue(pair.first);
                state.addBindValue(pair.second);
                state.addBindValue(hour);
                if (!state.exec())
                    return failed(state.lastError());
                const bool already = state.next() && state.value(0).toInt() != 0;
                state.finish();
                if (already)
                    continue; // rows written after the hour was folded: added to it when written
                HourSummary s;
                s.station = pair.first;
                s.band = pair.second;
                s.hour = hour;
                s.folded = true;
                addReadings(s, readings);
                if (!writeSummary(put, s))
                    return failed(put.lastError());
            }
            drop.addBindValue(hour * SlotsPerHour);
            drop.addBindValue((hour + 1) * SlotsPerHour);
            drop.addBindValue(band);
            if (!drop.exec())
                return failed(drop.lastError());
            if (!q.exec(QStringLiteral("COMMIT")))
                return failed(q.lastError());
            if (folded)
                *folded += count;
        }
    }
    return releaseFreeSpace(cancel);
}

bool MonitorLog::releaseFreeSpace(const std::atomic<bool> *cancel)
{
    QSqlDatabase db = file_.database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A file made by an earlier version has no room kept for the bookkeeping this needs
    // and would have to be rewritten whole (VACUUM, minutes with every writer waiting,
    // the spot log's too): its free pages are used again by new rows instead.
    if (!q.exec(QStringLiteral("PRAGMA auto_vacuum")) || !q.next() || q.value(0).toInt() != 2)
        return true;
    q.finish();
    for (qint64 lastFree = -1;;) {
        if (cancel && cancel->load())
            return true; // what is free stays free, and goes back next time
        if (!q.exec(QStringLiteral("PRAGMA freelist_count")) || !q.next()) {
            error_ = SqliteFile::problemText(QStringLiteral("monitor log"), path_, q.lastError());
            return false;
        }
        const qint64 free = q.value(0).toLongLong();
        q.finish();
        if (free == 0 || free == lastFree)
            break; // all given back (or nothing more can be)
        lastFree = free;
        // The statement gives back one page each time it is run: 512 pages (2 MB) a
        // transaction, so a measurement written meanwhile waits a few milliseconds.
        letOthersIn(cancel);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            error_ = SqliteFile::problemText(QStringLiteral("monitor log"), path_, q.lastError());
            return false;
        }
        for (qint64 i = 0; i < std::min<qint64>(free, 512); ++i) {
            if (!q.exec(QStringLiteral("PRAGMA incremental_vacuum(1)"))) {
                error_ = SqliteFile::problemText(QStringLiteral("monitor log"), path_, q.lastError());
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                return false;
            }
            q.finish();
        }
        if (!q.exec(QStringLiteral("COMMIT"))) {
            error_ = SqliteFile::problemText(QStringLiteral("monitor log"), path_, q.lastError());
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")); // the file shrinks as it goes
        q.finish();
    }
    // The write-ahead log's pages go into the file, which then ends where its data ends.
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    q.finish();
    return true;
}

qint64 MonitorLog::count() const
{
    QSqlQuery q(file_.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM slot_measurements")) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

std::vector<SlotMeasurement> MonitorLog::latestPerPair() const
{
    // One seek on the pair's index for each of the 90 pairs: the same cost for a log of a
    // day as of a year.
    std::vector<SlotMeasurement> out;
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM slot_measurements WHERE station = ? AND band = ? ORDER BY slot DESC LIMIT 1")
                  .arg(QLatin1String(Columns)));
    for (BeaconIndex s = 0; s < BeaconCount; ++s)
        for (BandIndex b = 0; b < BandCount; ++b) {
            q.addBindValue(s);
            q.addBindValue(b);
            if (q.exec() && q.next())
                out.push_back(fromQuery(q));
            else if (auto folded = newestSummary(s, b))
                out.push_back(*folded);
            q.finish();
        }
    return out;
}

std::optional<SlotMeasurement> MonitorLog::newestSummary(BeaconIndex station, BandIndex band) const
{
    // A pair not measured in the days the single readings are kept: its newest hour, as
    // one reading of that hour's best.
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM pair_hours WHERE station = ? AND band = ? ORDER BY hour DESC LIMIT 1")
                  .arg(QLatin1String(AllSummaryColumns)));
    q.addBindValue(station);
    q.addBindValue(band);
    if (!q.exec() || !q.next())
        return std::nullopt;
    const HourSummary h = summaryFromQuery(q);
    SlotMeasurement m;
    m.band = band;
    m.expected = station;
    const qint64 first = h.hour * SlotsPerHour;
    m.slotNumber = first;
    for (qint64 slot = first; slot < first + SlotsPerHour; ++slot)
        if (SlotTiming::expectedStation(slot, band) == station)
            m.slotNumber = slot; // the pair's last slot of the hour
    if (h.heard > 0) {
        m.identified = station;
        m.dashesHeard = h.mostDashes;
        m.dashSnrDb = h.best;
    }
    return m;
}

std::optional<SlotMeasurement> MonitorLog::latest(BeaconIndex station, BandIndex band) const
{
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM slot_measurements WHERE station = ? AND band = ? ORDER BY slot DESC LIMIT 1")
                  .arg(QLatin1String(Columns)));
    q.addBindValue(station);
    q.addBindValue(band);
    if (q.exec() && q.next())
        return fromQuery(q);
    return newestSummary(station, band);
}

std::vector<SlotMeasurement> MonitorLog::latestCycle() const
{
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT MAX(slot) FROM slot_measurements")) || !q.next() || q.value(0).isNull())
        return {};
    const qint64 newest = q.value(0).toLongLong();
    const qint64 first = newest - (BeaconCount - 1); // one cycle: every station once on every band
    // history() is oldest first: a later row of the same pair (an "other station" reading
    // landing on a pair twice) replaces the earlier one.
    std::vector<SlotMeasurement> out;
    for (const SlotMeasurement &m : history(first * 10000, -1, -1)) {
        if (m.slotNumber > newest)
            continue;
        const auto same = std::find_if(out.begin(), out.end(), [&m](const SlotMeasurement &o) {
            return o.station() == m.station() && o.band == m.band;
        });
        if (same != out.end())
            *same = m;
        else
            out.push_back(m);
    }
    return out;
}

bool MonitorLog::summariesComplete() const
{
    QSqlQuery q(file_.database());
    return q.exec(QStringLiteral("SELECT value FROM log_meta WHERE key = 'summaries'")) && q.next()
        && q.value(0).toString() == QLatin1String(SummariesDone);
}

bool MonitorLog::summariseOldRows(const std::atomic<bool> *cancel)
{
    if (summariesComplete())
        return true;
    QSqlDatabase db = file_.database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT MIN(slot), MAX(slot) FROM slot_measurements")) || !q.next()) {
        error_ = QStringLiteral("The monitor log %1 cannot be read: %2").arg(path_, q.lastError().text());
        return false;
    }
    const qint64 first = q.value(0).toLongLong() / SlotsPerHour * SlotsPerHour, last = q.value(1).toLongLong();
    q.finish();
    // Two hours a transaction: a measurement written meanwhile waits a few milliseconds at most.
    constexpr qint64 Step = 2 * SlotsPerHour;
    QSqlQuery make(db);
    make.prepare(QStringLiteral("INSERT OR REPLACE INTO pair_hours (%1) %2 WHERE slot >= ? AND slot < ? "
                                "GROUP BY station, band, slot / 360")
                     .arg(QLatin1String(SummaryColumns), QLatin1String(SummariseHours)));
    for (qint64 from = first; from <= last; from += Step) {
        letOthersIn(cancel);
        if (cancel && cancel->load())
            return false;
        make.addBindValue(from);
        make.addBindValue(from + Step);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")) || !make.exec() || !q.exec(QStringLiteral("COMMIT"))) {
            error_ = QStringLiteral("The monitor log %1 could not be summarised: %2")
                         .arg(path_, (make.lastError().isValid() ? make.lastError() : q.lastError()).text());
            q.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    if (!q.exec(QStringLiteral("INSERT OR REPLACE INTO log_meta (key, value) VALUES ('summaries', '%1')")
                    .arg(QLatin1String(SummariesDone)))) {
        error_ = QStringLiteral("The monitor log %1 could not be written: %2").arg(path_, q.lastError().text());
        return false;
    }
    return true;
}

std::optional<std::pair<qint64, qint64>> MonitorLog::heardSpan(BeaconIndex station, BandIndex band) const
{
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    // The first and the last hour heard from the summaries, then the slot within each;
    // a log still without summaries is searched whole.
    qint64 firstHour = 0, lastHour = std::numeric_limits<qint64>::max() / SlotsPerHour - 1;
    bool whole = true;
    if (summariesComplete()) {
        q.prepare(QStringLiteral("SELECT MIN(hour), MAX(hour) FROM pair_hours WHERE station = ? AND band = ? AND heard > 0"));
        q.addBindValue(station);
        q.addBindValue(band);
        if (!q.exec() || !q.next() || q.value(0).isNull())
            return std::nullopt;
        firstHour = q.value(0).toLongLong();
        lastHour = q.value(1).toLongLong();
        whole = false;
        q.finish();
    }
    auto slot = [&](const char *which, qint64 from, qint64 to) -> std::optional<qint64> {
        q.prepare(QStringLiteral("SELECT %1(slot) FROM slot_measurements WHERE station = ? AND band = ? AND slot >= ? "
                                 "AND slot <= ? AND dashes_heard > 0")
                      .arg(QLatin1String(which)));
        q.addBindValue(station);
        q.addBindValue(band);
        q.addBindValue(from);
        q.addBindValue(to);
        if (!q.exec() || !q.next() || q.value(0).isNull())
            return std::nullopt;
        const qint64 found = q.value(0).toLongLong();
        q.finish();
        return found;
    };
    const qint64 end = (lastHour + 1) * SlotsPerHour - 1;
    const auto first = slot("MIN", firstHour * SlotsPerHour, whole ? end : (firstHour + 1) * SlotsPerHour - 1);
    const auto last = slot("MAX", whole ? firstHour * SlotsPerHour : lastHour * SlotsPerHour, end);
    if (whole && (!first || !last))
        return std::nullopt;
    // An hour whose single readings are gone is known by its summary alone.
    return std::pair{first.value_or(firstHour * SlotsPerHour) * 10000, last.value_or(lastHour * SlotsPerHour) * 10000};
}

std::vector<ChartPoint> MonitorLog::chart(BeaconIndex station, BandIndex band, qint64 fromUtcMs, qint64 toUtcMs,
                                          int buckets) const
{
    std::vector<ChartPoint> out;
    const qint64 fromSlot = fromUtcMs <= 0 ? 0 : (fromUtcMs + 9999) / 10000, toSlot = toUtcMs / 10000;
    if (toSlot < fromSlot || buckets < 1)
        return out;
    const qint64 bucketSlots = std::max<qint64>(1, (toSlot - fromSlot + buckets) / buckets);
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    // Best and worst of each bucket, and where the bucket's readings lie on average.
    const bool hourly = bucketSlots >= SlotsPerHour && summariesComplete();
    if (hourly) {
        const qint64 bucketHours = (bucketSlots + SlotsPerHour - 1) / SlotsPerHour;
        q.prepare(QStringLiteral("SELECT MAX(best_100w), MIN(worst_100w), AVG(hour) * 360 + 180 FROM pair_hours "
                                 "WHERE station = ? AND band = ? AND hour >= ? AND hour <= ? AND best_100w IS NOT NULL "
                                 "GROUP BY (hour - ?) / ? ORDER BY 3"));
        q.addBindValue(station);
        q.addBindValue(band);
        q.addBindValue(fromSlot / SlotsPerHour);
        q.addBindValue(toSlot / SlotsPerHour);
        q.addBindValue(fromSlot / SlotsPerHour);
        q.addBindValue(bucketHours);
    } else {
        // The single readings, and the summaries of hours whose readings were folded.
        q.prepare(QStringLiteral("SELECT MAX(b), MIN(w), AVG(t) FROM ("
                                 "SELECT snr_100w AS b, snr_100w AS w, slot AS t FROM slot_measurements "
                                 "WHERE station = ? AND band = ? AND slot >= ? AND slot <= ? AND dashes_heard > 0 "
                                 "AND snr_100w IS NOT NULL UNION ALL "
                                 "SELECT best_100w, worst_100w, hour * 360 + 180 FROM pair_hours "
                                 "WHERE station = ? AND band = ? AND hour >= ? AND hour <= ? AND folded = 1 "
                                 "AND best_100w IS NOT NULL) GROUP BY (t - ?) / ? ORDER BY 3"));
        q.addBindValue(station);
        q.addBindValue(band);
        q.addBindValue(fromSlot);
        q.addBindValue(toSlot);
        q.addBindValue(station);
        q.addBindValue(band);
        q.addBindValue(fromSlot / SlotsPerHour);
        q.addBindValue(toSlot / SlotsPerHour);
        q.addBindValue(fromSlot);
        q.addBindValue(bucketSlots);
    }
    if (!q.exec())
        return out;
    while (q.next()) {
        const qint64 at = qint64(std::llround(q.value(2).toDouble() * 10000));
        const double best = q.value(0).toDouble(), worst = q.value(1).toDouble();
        out.push_back({at, best});
        if (worst != best)
            out.push_back({at, worst});
    }
    return out;
}

std::vector<SlotMeasurement> MonitorLog::history(qint64 sinceUtcMs, BeaconIndex station, BandIndex band) const
{
    std::vector<SlotMeasurement> out;
    QSqlQuery q(file_.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM slot_measurements WHERE slot >= ? AND (? < 0 OR station = ?) "
                             "AND (? < 0 OR band = ?) ORDER BY slot, band")
                  .arg(QLatin1String(Columns)));
    q.addBindValue(sinceUtcMs / 10000);
    q.addBindValue(station);
    q.addBindValue(station);
    q.addBindValue(band);
    q.addBindValue(band);
    q.exec();
    while (q.next())
        out.push_back(fromQuery(q));
    return out;
}

bool MonitorLog::exportCsv(const QString &path, const std::function<void(int)> &progress,
                           const std::atomic<bool> *cancel)
{
    if (!isOpen()) {
        error_ = QStringLiteral("The monitor log is not open.");
        return false;
    }
    // Written beside the target and put in its place only when whole: a failed or
    // cancelled export leaves no file behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        error_ = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    ++exportsReading;
    const auto exported = qScopeGuard([] { --exportsReading; });
    const qint64 total = std::max<qint64>(1, count());
    file.write("utc,band_m,frequency_mhz,station,identified,identity_score,tone_hz,offset_s,"
               "snr_100w_db,snr_10w_db,snr_1w_db,snr_01w_db,heard_at,noise_db,source,input,flutter_hz\n");
    QSqlQuery q(file_.database());
    q.setForwardOnly(true); // row by row, never the whole log in memory
    if (!q.exec(QStringLiteral("SELECT %1, source FROM slot_measurements ORDER BY slot, band").arg(QLatin1String(Columns)))) {
        error_ = QStringLiteral("The monitor log %1 cannot be read: %2").arg(path_, q.lastError().text());
        file.cancelWriting();
        return false;
    }
    qint64 done = 0;
    int shown = -1;
    while (q.next()) {
        const SlotMeasurement m = fromQuery(q);
        const Band &band = BeaconCatalogue::band(m.band);
        QStringList f;
        f << QDateTime::fromMSecsSinceEpoch(m.slotStartUtcMs(), Qt::UTC).toString(Qt::ISODate)
          << QString::fromLatin1(band.bandLabel.data(), qsizetype(band.bandLabel.size()))
          << QString::fromLatin1(band.frequencyText.data(), qsizetype(band.frequencyText.size()))
          << QString::fromLatin1(BeaconCatalogue::beacon(m.station()).callsign.data())
          << (!m.callsign.empty()     ? QString::fromStdString(m.callsign)
              : m.identified >= 0     ? QString::fromLatin1(BeaconCatalogue::beacon(m.identified).callsign.data())
                                      : QString())
          << csvNumber(m.identityScore, 3) << csvNumber(m.toneHz, 1) << csvNumber(m.offsetSeconds, 3);
        for (double snr : m.dashSnrDb)
            f << csvNumber(snr, 1);
        f << QString::fromLatin1(m.heardAtText()) << csvNumber(m.noiseDb, 1) << q.value(SourceColumn).toString()
          << (m.input >= 0 ? QString::number(m.input + 1) : QString()) << csvNumber(m.flutterHz, 1);
        if (file.write(f.join(QLatin1Char(',')).toUtf8() + '\n') < 0)
            break; // the error is the file's, told below
        if (++done % 4096 == 0) {
            if (cancel && cancel->load()) {
                error_ = QStringLiteral("The export to %1 was cancelled; no file was written.").arg(path);
                file.cancelWriting();
                return false;
            }
            const int percent = int(std::min<qint64>(99, done * 100 / total));
            if (progress && percent != shown)
                progress(shown = percent);
        }
    }
    if (q.lastError().isValid()) {
        error_ = QStringLiteral("The monitor log %1 could not be read to the end: %2").arg(path_, q.lastError().text());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error_ = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    if (progress)
        progress(100);
    return true;
}

} // namespace halvion
