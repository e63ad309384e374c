// The monitor's log at the scale it reaches in a year, on real SQLite files in a
// temporary folder: the newest reading per pair, charts read in buckets that keep an
// opening and a fade visible, the hourly summaries (kept on every write, made once for a
// log of an earlier version), the flutter column, the CSV export with its progress and
// Cancel, files that are damaged, locked or full, the folding of old readings into the
// summaries, and the results window reading all of it on its worker.

#include "frm_beacon_monitor.h"
#include "frm_monitor_results.h"
#include "log_worker.h"
#include "monitor_controller.h"
#include "monitor_log.h"
#include "monitor_signal.h"
#include "settings_file.h"
#include "slot_window.h"
#include "snr_chart.h"
#include "spot_log.h"
#include "spot_store.h"
#include "feed_clock.h"

#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <map>
#include <random>

using namespace halvion;

namespace ts = halvion::testsignal;

namespace {

constexpr qint64 HourSlots = 360;
constexpr qint64 DaySlots = 24 * HourSlots;
constexpr qint64 Now = 1'800'000'000'000; // 2027-01-15 08:00:00 UTC

SlotMeasurement reading(qint64 slot, BandIndex band, double snr100)
{
    SlotMeasurement m;
    m.slotNumber = slot;
    m.band = band;
    m.expected = SlotTiming::expectedStation(slot, band);
    m.noiseDb = -95;
    if (std::isfinite(snr100)) {
        m.identified = m.expected;
        m.dashSnrDb = {snr100, snr100 - 10, NAN, NAN};
        m.dashesHeard = 2;
    }
    return m;
}

// The slots in which a station is on a band, from `from` on, one per cycle of 18.
qint64 firstSlotOf(BeaconIndex station, BandIndex band, qint64 from)
{
    for (qint64 s = from;; ++s)
        if (SlotTiming::expectedStation(s, band) == station)
            return s;
}

// A raw connection of its own to a log file, as another program would have.
struct OtherConnection {
    QString name;
    explicit OtherConnection(const QString &path, const QString &tag) : name(QStringLiteral("other-") + tag)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    ~OtherConnection()
    {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        return q.exec(sql);
    }
};

double maxOf(const std::vector<ChartPoint> &p)
{
    double v = -1e9;
    for (const auto &x : p)
        v = std::max(v, x.snrDb);
    return v;
}

double minOf(const std::vector<ChartPoint> &p)
{
    double v = 1e9;
    for (const auto &x : p)
        v = std::min(v, x.snrDb);
    return v;
}

// What a pair's hour should come to, worked out from the readings written.
struct HourModel {
    int measured = 0, heard = 0, mostDashes = 0;
    std::array<std::vector<double>, BeaconKeying::DashCount> dash;
    double best(int d) const { return dash[std::size_t(d)].empty() ? NAN : *std::max_element(dash[std::size_t(d)].begin(), dash[std::size_t(d)].end()); }
    double worst() const { return dash[0].empty() ? NAN : *std::min_element(dash[0].begin(), dash[0].end()); }
    double median(int d) const
    {
        std::vector<double> v = dash[std::size_t(d)];
        if (v.empty())
            return NAN;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
};
using HourKey = std::tuple<int, int, qint64>; // station, band, hour

void addToModel(std::map<HourKey, HourModel> &model, const SlotMeasurement &m)
{
    HourModel &h = model[{m.station(), m.band, m.slotNumber / HourSlots}];
    ++h.measured;
    h.heard += m.heard() ? 1 : 0;
    h.mostDashes = std::max(h.mostDashes, m.dashesHeard);
    for (int d = 0; d < m.dashesHeard; ++d)
        if (std::isfinite(m.dashSnrDb[std::size_t(d)]))
            h.dash[std::size_t(d)].push_back(m.dashSnrDb[std::size_t(d)]);
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Every folded hour says what its readings said; returns what differs, empty when all agree.
QString compareFolded(const MonitorLog &log, const std::map<HourKey, HourModel> &model, qint64 endHour)
{
    for (const auto &[key, want] : model) {
        const auto [station, band, hour] = key;
        if (hour >= endHour)
            continue;
        const auto got = log.summaries(station, band, hour, hour);
        const QString where = QStringLiteral("station %1 band %2 hour %3: ").arg(station).arg(band).arg(hour);
        if (got.size() != 1)
            return where + QStringLiteral("no summary");
        const HourSummary &h = got[0];
        if (!h.folded || h.measured != want.measured || h.heard != want.heard || h.mostDashes != want.mostDashes
            || !same(h.worst100w, want.worst()))
            return where + QStringLiteral("counts %1/%2 want %3/%4").arg(h.measured).arg(h.heard).arg(want.measured).arg(want.heard);
        for (int d = 0; d < BeaconKeying::DashCount; ++d)
            if (!same(h.best[std::size_t(d)], want.best(d)) || !same(h.median[std::size_t(d)], want.median(d)))
                return where + QStringLiteral("dash %1: best %2 median %3, want %4 and %5")
                                   .arg(d).arg(h.best[std::size_t(d)]).arg(h.median[std::size_t(d)]).arg(want.best(d)).arg(want.median(d));
    }
    return {};
}

qint64 sizeOnDisk(const QString &path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

} // namespace

class TestMonitorLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void latestPerPairIsTheNewest();
    void chartKeepsOpeningAndFade_data();
    void chartKeepsOpeningAndFade();
    void summariesFollowReplacedRows();
    void earlierLogUpgradedInPlace();
    void flutterLoggedAndExported();
    void exportProgressAndCancel();
    void damagedFile_data();
    void damagedFile();
    void lockedFileLosesNothing();
    void readOnlyFolder();
    void windowFillsFromWorker();
    void windowSpanStartsAtTheFirstReading();
    void windowFollowsTheClockFromTheAir();
    void windowShowsFlutter();
    void windowExportsAndCancels();
    void spotArchiveAtStartUp();
    void foldingKeepsWhatTheSummariesPromise();
    void measurementsWrittenWhileFoldingAreKept();
    void foldingWaitsForAnExport();
    void keepDaysFromTheMonitorWindow();
    void fullDiskLosesNothing();
};

// Rows in random order, with slots measured again and readings of another station: the
// newest row of each pair, whatever was written when, is what latestPerPair() returns.
void TestMonitorLog::latestPerPairIsTheNewest()
{
    QTemporaryDir dir;
    MonitorLog log;
    QVERIFY(log.open(dir.filePath(QStringLiteral("monitor.sqlite"))));
    std::mt19937 rng(5);
    const qint64 start = Now / 10000 - 3 * DaySlots;
    std::vector<SlotMeasurement> rows;
    for (int i = 0; i < 4000; ++i) {
        SlotMeasurement m = reading(start + qint64(rng() % (3 * DaySlots)), BandIndex(rng() % BandCount),
                                    rng() % 3 ? double(int(rng() % 40) - 20) : NAN);
        if (m.heard() && rng() % 10 == 0)
            m.identified = (m.expected + 1 + int(rng() % 17)) % BeaconCount; // heard in another's slot
        rows.push_back(m);
    }
    std::shuffle(rows.begin(), rows.end(), rng);
    // Written in batches, some slots twice: the later write of a slot and band replaces the earlier.
    for (std::size_t i = 0; i < rows.size(); i += 500)
        QVERIFY(log.append(std::vector<SlotMeasurement>(rows.begin() + std::ptrdiff_t(i),
                                                        rows.begin() + std::ptrdiff_t(std::min(rows.size(), i + 500))),
                           QStringLiteral("live")));
    std::map<std::pair<qint64, int>, SlotMeasurement> kept; // slot, band -> the row the log holds
    for (const auto &m : rows)
        kept[{m.slotNumber, m.band}] = m;
    std::map<std::pair<int, int>, qint64> newest; // station, band -> newest slot
    for (const auto &[key, m] : kept)
        newest[{m.station(), m.band}] = std::max(newest[{m.station(), m.band}], m.slotNumber);
    const auto latest = log.latestPerPair();
    QCOMPARE(latest.size(), newest.size());
    for (const SlotMeasurement &m : latest) {
        QCOMPARE(m.slotNumber, (newest[{m.station(), m.band}]));
        const SlotMeasurement &want = kept[{m.slotNumber, m.band}];
        QCOMPARE(m.dashesHeard, want.dashesHeard);
        QCOMPARE(m.station(), want.station());
        const auto one = log.latest(m.station(), m.band);
        QVERIFY(one && one->slotNumber == m.slotNumber);
    }
}

void TestMonitorLog::chartKeepsOpeningAndFade_data()
{
    QTest::addColumn<qint64>("spanSlots");
    QTest::addColumn<bool>("everyReading"); // the span is short enough for every reading
    QTest::addColumn<bool>("folded");       // every whole hour folded into its summary
    QTest::newRow("a year") << 365 * DaySlots << false << false;
    QTest::newRow("a month") << 30 * DaySlots << false << false;
    QTest::newRow("six hours") << 6 * HourSlots << true << false;
    QTest::newRow("a year, folded") << 365 * DaySlots << false << true;
    QTest::newRow("six hours, folded") << 6 * HourSlots << false << true;
}

// One station on one band for a year, a reading every cycle but for the year's quiet
// hours: steady at -10 dB with one short opening to +25 dB and one short fade to
// -28 dB in the last six hours. At any span the chart shows both, in a few hundred
// points; over six hours, every reading. Folded into the hourly summaries, the year's
// chart still shows both, and so does six hours' (an hour a point).
void TestMonitorLog::chartKeepsOpeningAndFade()
{
    QFETCH(qint64, spanSlots);
    QFETCH(bool, everyReading);
    QFETCH(bool, folded);
    QTemporaryDir dir;
    MonitorLog log;
    QVERIFY(log.open(dir.filePath(QStringLiteral("monitor.sqlite"))));
    const BeaconIndex station = 3;
    const BandIndex band = 1;
    const qint64 end = Now / 10000;
    const qint64 opening = end - 5 * HourSlots, fade = end - 2 * HourSlots;
    std::vector<SlotMeasurement> rows;
    int inSpan = 0;
    // A year, a reading every cycle in the last two days, every fifth cycle before.
    for (qint64 slot = firstSlotOf(station, band, end - 365 * DaySlots); slot < end; slot += 18) {
        if (slot < end - 2 * DaySlots && (slot / 18) % 5 != 0)
            continue;
        double snr = -10 + double((slot / 18) % 3); // -10..-8
        if (slot >= opening && slot < opening + HourSlots / 4)
            snr = 25;
        if (slot >= fade && slot < fade + HourSlots / 6)
            snr = -28;
        rows.push_back(reading(slot, band, snr));
        inSpan += slot >= end - spanSlots ? 1 : 0;
    }
    QVERIFY(log.append(rows, QStringLiteral("live")));
    if (folded) {
        qint64 gone = 0;
        QVERIFY2(log.fold(end * 10000, nullptr, &gone), qPrintable(log.errorText()));
        QCOMPARE(gone, qint64(rows.size()));
        QCOMPARE(log.count(), qint64(0));
    }
    const auto points = log.chart(station, band, (end - spanSlots) * 10000, end * 10000, frmMonitorResults::ChartBuckets);
    QVERIFY2(points.size() <= std::size_t(2 * frmMonitorResults::ChartBuckets + 2), qPrintable(QString::number(points.size())));
    if (everyReading)
        QCOMPARE(int(points.size()), inSpan);
    QCOMPARE(maxOf(points), 25.0);
    QCOMPARE(minOf(points), -28.0);
    // The opening's point is where the opening was, within a bucket.
    const qint64 bucketMs = std::max<qint64>(10000, spanSlots * 10000 / frmMonitorResults::ChartBuckets) + 3600 * 1000;
    for (const ChartPoint &p : points)
        if (p.snrDb == 25.0)
            QVERIFY(std::abs(p.utcMs - opening * 10000) <= bucketMs);
    QVERIFY(std::is_sorted(points.begin(), points.end(), [](const ChartPoint &a, const ChartPoint &b) { return a.utcMs < b.utcMs; }));
    // What the data spans: the first and the last reading heard, to the slot.
    const auto heard = log.heardSpan(station, band);
    QVERIFY(heard);
    // Folded, the first and last reading are known to their hour.
    const qint64 toHour = folded ? HourSlots : 1;
    QCOMPARE(heard->first, rows.front().slotNumber / toHour * toHour * 10000);
    QCOMPARE(heard->second, rows.back().slotNumber / toHour * toHour * 10000);
}

// A slot measured again moves its reading to another station (heard in its slot after
// all): the hourly summaries of both pairs follow, so the long charts agree with the rows.
void TestMonitorLog::summariesFollowReplacedRows()
{
    QTemporaryDir dir;
    MonitorLog log;
    QVERIFY(log.open(dir.filePath(QStringLiteral("monitor.sqlite"))));
    const qint64 slot = firstSlotOf(4, 0, Now / 10000 - 30 * DaySlots);
    QVERIFY(log.append(reading(slot, 0, 12), QStringLiteral("recording")));
    SlotMeasurement again = reading(slot, 0, 7);
    again.identified = 9;
    QVERIFY(log.append(again, QStringLiteral("recording")));
    const qint64 from = (slot - 20 * DaySlots) * 10000, to = (slot + 20 * DaySlots) * 10000;
    QVERIFY(log.chart(4, 0, from, to, 50).empty());
    const auto moved = log.chart(9, 0, from, to, 50);
    QCOMPARE(int(moved.size()), 1);
    QCOMPARE(moved[0].snrDb, 7.0);
    QVERIFY(!log.heardSpan(4, 0));
    QCOMPARE(log.heardSpan(9, 0)->first, slot * 10000);
}

// A log written before the summaries and the flutter column: opened in place, its rows
// kept, the summaries made in the background, and from then on the same charts.
void TestMonitorLog::earlierLogUpgradedInPlace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitor.sqlite"));
    const qint64 first = firstSlotOf(2, 3, Now / 10000 - 20 * DaySlots);
    {
        OtherConnection old(path, QStringLiteral("old"));
        QVERIFY(old.exec(QStringLiteral(
            "CREATE TABLE slot_measurements (slot INTEGER NOT NULL, band INTEGER NOT NULL, station INTEGER NOT NULL,"
            " identified INTEGER, identity_score REAL, tone_hz REAL, offset_s REAL, snr_100w REAL, snr_10w REAL,"
            " snr_1w REAL, snr_01w REAL, dashes_heard INTEGER NOT NULL, noise_db REAL, source TEXT, scheduled INTEGER,"
            " callsign TEXT, input INTEGER, PRIMARY KEY (slot, band))")));
        QVERIFY(old.exec(QStringLiteral("BEGIN")));
        for (int i = 0; i < 20 * 80; ++i) // 20 days, a reading every fifth cycle
            QVERIFY(old.exec(QStringLiteral("INSERT INTO slot_measurements VALUES (%1, 3, 2, 2, 0.8, 600, 0, %2, NULL,"
                                            " NULL, NULL, 1, -95, 'live', NULL, NULL, 3)")
                                 .arg(first + 90 * i)
                                 .arg(i == 700 ? 30 : -(i % 20))));
        QVERIFY(old.exec(QStringLiteral("COMMIT")));
    }
    MonitorLog log;
    QVERIFY2(log.open(path), qPrintable(log.errorText()));
    QCOMPARE(log.count(), qint64(1600));
    QVERIFY(!log.summariesComplete());
    const qint64 from = (first - 1) * 10000, to = (first + 90 * 1600) * 10000;
    const auto before = log.chart(2, 3, from, to, 40); // from the rows while there are no summaries
    QCOMPARE(maxOf(before), 30.0);
    QVERIFY(log.summariseOldRows());
    QVERIFY(log.summariesComplete());
    const auto after = log.chart(2, 3, from, to, 40);
    QCOMPARE(maxOf(after), 30.0);
    QCOMPARE(minOf(after), -19.0);
    QCOMPARE(log.heardSpan(2, 3)->second, (first + 90 * 1599) * 10000);
    // The new column takes a flutter on the old rows' table.
    SlotMeasurement m = reading(first + 90 * 1600, 3, 5);
    m.flutterHz = 2.5;
    QVERIFY(log.append(m, QStringLiteral("live")));
    QCOMPARE(log.latest(m.station(), 3)->flutterHz, 2.5);
    QCOMPARE(log.count(), qint64(1601));
}

void TestMonitorLog::flutterLoggedAndExported()
{
    QTemporaryDir dir;
    MonitorLog log;
    QVERIFY(log.open(dir.filePath(QStringLiteral("monitor.sqlite"))));
    SlotMeasurement fluttering = reading(Now / 10000, 0, 4), steady = reading(Now / 10000, 1, 6);
    fluttering.flutterHz = 2.34;
    QVERIFY(log.append({fluttering, steady}, QStringLiteral("live")));
    QCOMPARE(log.latest(fluttering.station(), 0)->flutterHz, 2.34);
    QVERIFY(std::isnan(log.latest(steady.station(), 1)->flutterHz));
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(log.exportCsv(csv));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QVERIFY(lines[0].endsWith(",input,flutter_hz"));
    QVERIFY2(lines[1].endsWith(",live,,2.3"), lines[1].constData());
    QVERIFY2(lines[2].endsWith(",live,,"), lines[2].constData());
}

// The export tells its progress as it goes, and a cancelled one leaves no file, neither
// the target nor a half-written one beside it.
void TestMonitorLog::exportProgressAndCancel()
{
    QTemporaryDir dir;
    MonitorLog log;
    QVERIFY(log.open(dir.filePath(QStringLiteral("monitor.sqlite"))));
    std::vector<SlotMeasurement> rows;
    for (qint64 slot = Now / 10000 - 4000; slot < Now / 10000; ++slot)
        for (BandIndex b = 0; b < BandCount; ++b)
            rows.push_back(reading(slot, b, double(slot % 30 - 15)));
    QVERIFY(log.append(rows, QStringLiteral("live")));
    std::vector<int> seen;
    const QString csv = dir.filePath(QStringLiteral("all.csv"));
    QVERIFY(log.exportCsv(csv, [&seen](int p) { seen.push_back(p); }));
    QVERIFY(seen.size() >= 3);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(seen.back(), 100);
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().count('\n'), qsizetype(rows.size() + 1));

    std::atomic<bool> cancel{false};
    const QString cancelled = dir.filePath(QStringLiteral("cancelled.csv"));
    QVERIFY(!log.exportCsv(cancelled, [&cancel](int) { cancel = true; }, &cancel));
    QVERIFY(log.errorText().contains(QStringLiteral("cancelled")));
    QVERIFY(!QFile::exists(cancelled));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("cancelled*")}, QDir::Files), QStringList());
}

void TestMonitorLog::damagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("says");
    QTest::newRow("not a database") << QByteArray(8192, 'x') << "is damaged";
    QTest::newRow("a log's table overwritten") << QByteArray() << "is damaged";
}

// A damaged file is not opened, says so and what to do, and is left as it was.
void TestMonitorLog::damagedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitor.sqlite"));
    if (content.isEmpty()) {
        // A real log cut short: the header says more pages than the file holds.
        {
            MonitorLog full;
            QVERIFY(full.open(path));
            std::vector<SlotMeasurement> rows;
            for (qint64 slot = 0; slot < 3000; ++slot)
                rows.push_back(reading(Now / 10000 - slot, BandIndex(slot % 5), 3));
            QVERIFY(full.append(rows, QStringLiteral("live")));
        } // closed: the write-ahead log is folded into the file
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray head = f.read(4096);
        head.append(QByteArray(4096, '\xff')); // the second page (the table's root) is garbage
        QVERIFY(f.resize(0) && f.seek(0) && f.write(head) == head.size());
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    }
    const QByteArray before = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        MonitorLog log;
        QVERIFY(!log.open(path));
        QVERIFY2(log.errorText().contains(says), qPrintable(log.errorText()));
        QVERIFY(log.errorText().contains(path));
        QVERIFY(log.errorText().contains(QStringLiteral("move the file aside")));
        QVERIFY(!log.append(reading(Now / 10000, 0, 1), QStringLiteral("live")));
    }
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

// Another program holds the write lock: the measurement is not lost but kept, the error
// says who to blame, and it is written with the next measurement once the lock is gone.
void TestMonitorLog::lockedFileLosesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitor.sqlite"));
    MonitorLog log;
    QVERIFY(log.open(path));
    QVERIFY(log.append(reading(Now / 10000 - 100, 0, 1), QStringLiteral("live")));
    {
        OtherConnection other(path, QStringLiteral("lock"));
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(!log.append(reading(Now / 10000 - 99, 1, 2), QStringLiteral("live")));
        QVERIFY2(log.errorText().contains(QStringLiteral("locked by another program")), qPrintable(log.errorText()));
        QCOMPARE(log.waitingRows(), std::size_t(1));
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    }
    QVERIFY(log.append(reading(Now / 10000 - 98, 2, 3), QStringLiteral("live")));
    QCOMPARE(log.count(), qint64(3));
    QCOMPARE(log.waitingRows(), std::size_t(0));
}

// A log in a folder the user may not write: not opened, told in words, left as it was.
void TestMonitorLog::readOnlyFolder()
{
    if (geteuid() == 0)
        QSKIP("permissions do not hold for root");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/monitor.sqlite");
    {
        MonitorLog log;
        QVERIFY(log.open(path));
        QVERIFY(log.append(reading(Now / 10000, 0, 4), QStringLiteral("live")));
    } // closed: no write-ahead files left beside it
    QFile::setPermissions(path, QFile::ReadOwner);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    MonitorLog log;
    const bool opened = log.open(path);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!opened);
    QVERIFY2(log.errorText().contains(QStringLiteral("read-only")), qPrintable(log.errorText()));
    QVERIFY(log.errorText().contains(path));
    MonitorLog again;
    QVERIFY(again.open(path));
    QCOMPARE(again.count(), qint64(1));
}

namespace {

struct WindowFixture {
    QTemporaryDir dir;
    AppState state;
    SettingsFile settings{dir.filePath(QStringLiteral("Halvion.ini")).toStdString()};
    qint64 now = Now;
    RecordingMessageSink sink;
    MonitorController monitor{state, settings, dir.filePath(QStringLiteral("data/monitor.sqlite")), [this] { return now; }, sink};
};

} // namespace

// The window opens at once and fills in from its worker; a new measurement then changes
// its one cell and adds its one point without asking the log again.
void TestMonitorLog::windowFillsFromWorker()
{
    WindowFixture f;
    QVERIFY(f.monitor.ensureLog());
    std::vector<SlotMeasurement> rows;
    const qint64 end = f.now / 10000;
    for (qint64 slot = end - 2 * DaySlots; slot < end - 1; ++slot)
        for (BandIndex b = 0; b < BandCount; ++b)
            rows.push_back(reading(slot, b, double(slot % 25 - 12)));
    QVERIFY(f.monitor.log().append(rows, QStringLiteral("live")));
    f.monitor.openResults();
    frmMonitorResults *w = f.monitor.resultsWindow();
    QVERIFY(w->isVisible());
    QTRY_VERIFY(!w->isFilling());
    int filled = 0;
    for (int s = 0; s < BeaconCount; ++s)
        for (int b = 0; b < BandCount; ++b)
            filled += w->ResultsGrid->item(s, b)->text().startsWith(QStringLiteral("10 W "));
    QCOMPARE(filled, BeaconCount * BandCount);
    w->chooseStation(6);
    QTRY_VERIFY(!w->isFilling());
    QCOMPARE(w->HistoryChart->chart()->series().size(), BandCount);
    const int before = w->HistoryChart->pointCount();
    QVERIFY(before > 0 && before <= BandCount * 2 * frmMonitorResults::ChartBuckets);

    // Station 6 heard on 20 m in the newest slot at 1 W.
    const qint64 slot = firstSlotOf(6, 0, end - 1);
    f.now = slot * 10000 + 10000;
    SlotMeasurement m = reading(slot, 0, 21);
    m.dashSnrDb = {21, 11, 1, NAN};
    m.dashesHeard = 3;
    QVERIFY(f.monitor.log().append(m, QStringLiteral("live")));
    Q_EMIT f.monitor.engine().measured(m);
    QVERIFY(!w->isFilling()); // nothing asked of the log
    QVERIFY(w->ResultsGrid->item(6, 0)->text().startsWith(QStringLiteral("1 W ")));
    QCOMPARE(w->HistoryChart->pointCount(), before + 1);
    // Another station's measurement changes its cell, not this chart.
    const SlotMeasurement other = reading(slot, 1, 3);
    Q_EMIT f.monitor.engine().measured(other);
    QCOMPARE(w->HistoryChart->pointCount(), before + 1);
}

// With nothing heard yet, "what the data spans" stands on a day's placeholder; the first
// reading heard while the window is open makes the span its own, not a dot at the right
// edge of a day.
void TestMonitorLog::windowSpanStartsAtTheFirstReading()
{
    WindowFixture f;
    QVERIFY(f.monitor.ensureLog());
    f.monitor.openResults();
    frmMonitorResults *w = f.monitor.resultsWindow();
    QTRY_VERIFY(!w->isFilling());
    QCOMPARE(w->ChartSpan->currentIndex(), 0);
    w->chooseStation(6);
    QTRY_VERIFY(!w->isFilling());
    QVERIFY(w->HistoryChart->isEmpty());

    const qint64 slot = firstSlotOf(6, 0, f.now / 10000 - 1);
    f.now = slot * 10000 + 10000;
    const SlotMeasurement m = reading(slot, 0, 12);
    QVERIFY(f.monitor.log().append(m, QStringLiteral("live")));
    Q_EMIT f.monitor.engine().measured(m);
    QTRY_VERIFY(!w->isFilling());
    QCOMPARE(w->HistoryChart->pointCount(), 1);
    const auto *time = qobject_cast<QDateTimeAxis *>(w->HistoryChart->chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(time);
    const qint64 shown = time->max().toMSecsSinceEpoch() - time->min().toMSecsSinceEpoch();
    QVERIFY2(shown <= 10 * 60 * 1000, qPrintable(QString::number(shown)));
    QVERIFY(time->min().toMSecsSinceEpoch() <= m.slotStartUtcMs() && m.slotStartUtcMs() <= time->max().toMSecsSinceEpoch());
}

// Live slots that settle the PC clock's offset show it in the open window as they come,
// without the window asking the log again.
void TestMonitorLog::windowFollowsTheClockFromTheAir()
{
    WindowFixture f;
    QVERIFY(f.monitor.ensureLog());
    f.monitor.openResults();
    frmMonitorResults *w = f.monitor.resultsWindow();
    QTRY_VERIFY(!w->isFilling());
    QVERIFY(w->ClockOffsetLabel->text().contains(QStringLiteral("not known yet")));

    // Ten slots of 15 m on the air, each transmission 0.6 s after its slot starts by the PC clock.
    const double rate = 8000;
    const int seconds = 100;
    const qint64 start = (f.now / 10000 - 12) * 10000 + 3000;
    std::vector<float> audio(std::size_t(rate * seconds), 0.0f);
    ts::Noise noise(77);
    for (qint64 slot = start / 10000; slot <= (start + seconds * 1000) / 10000; ++slot)
        ts::addBeacon(audio, rate, double(start - slot * 10000) / 1000.0,
                      {SlotTiming::expectedStation(slot, 2), 12.0, 640, 0.6});
    ts::addNoise(audio, rate, noise);
    MonitorEngine &engine = f.monitor.engine();
    engine.setBandForSlot([](qint64) { return BandIndex(2); });
    const int block = int(rate / 4);
    for (int b = 0; b < seconds * 4; ++b)
        engine.pushSamples(audio.data() + qsizetype(b) * block, block, rate, start + b * 250);
    const QRegularExpression ahead(QStringLiteral("PC clock from the air: 0\\.(5[5-9]|6[0-5]) s ahead - set the clock"));
    QTRY_VERIFY2_WITH_TIMEOUT(ahead.match(w->ClockOffsetLabel->text()).hasMatch(), qPrintable(w->ClockOffsetLabel->text()), 60000);
}

void TestMonitorLog::windowShowsFlutter()
{
    WindowFixture f;
    QVERIFY(f.monitor.ensureLog());
    const qint64 end = f.now / 10000;
    SlotMeasurement auroral = reading(end - 3, 0, 5), calm = reading(end - 3, 1, 5);
    auroral.flutterHz = 2.3;
    calm.flutterHz = 0.4;
    QVERIFY(f.monitor.log().append({auroral, calm}, QStringLiteral("live")));
    f.monitor.openResults();
    frmMonitorResults *w = f.monitor.resultsWindow();
    QTRY_VERIFY(!w->isFilling());
    QTableWidgetItem *a = w->ResultsGrid->item(auroral.station(), 0), *c = w->ResultsGrid->item(calm.station(), 1);
    QVERIFY2(a->toolTip().contains(QStringLiteral("flutter 2.3 Hz")), qPrintable(a->toolTip()));
    QVERIFY(a->text().startsWith(QStringLiteral("10 W~ ")));
    QVERIFY(c->toolTip().contains(QStringLiteral("flutter 0.4 Hz")));
    QVERIFY(c->text().startsWith(QStringLiteral("10 W ")));
}

// The export runs on the worker while the window goes on; Cancel leaves no file.
void TestMonitorLog::windowExportsAndCancels()
{
    WindowFixture f;
    QVERIFY(f.monitor.ensureLog());
    std::vector<SlotMeasurement> rows;
    for (qint64 slot = f.now / 10000 - 3 * DaySlots; slot < f.now / 10000; ++slot)
        for (BandIndex b = 0; b < BandCount; ++b)
            rows.push_back(reading(slot, b, 1));
    QVERIFY(f.monitor.log().append(rows, QStringLiteral("live")));
    f.monitor.openResults();
    frmMonitorResults *w = f.monitor.resultsWindow();
    QTRY_VERIFY(!w->isFilling());
    const QString done = f.dir.filePath(QStringLiteral("done.csv"));
    w->exportTo(done);
    QVERIFY(w->ExportProgress->isVisible() && !w->ExportCsv->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w->ExportCsv->isEnabled(), 60000);
    QVERIFY(!w->ExportProgress->isVisible());
    QVERIFY(QFile::exists(done));
    QVERIFY(f.sink.messages.empty());

    const QString cancelled = f.dir.filePath(QStringLiteral("cancelled.csv"));
    w->exportTo(cancelled);
    w->CancelExport_Click();
    QTRY_VERIFY_WITH_TIMEOUT(w->ExportCsv->isEnabled(), 60000);
    QVERIFY(!QFile::exists(cancelled));
    QVERIFY(f.sink.messages.empty()); // a cancel is no error
}

// A restart over a busy archive loads only what each station and band can hold; a span
// reaching back further is added up in the archive, watch list and all, and agrees
// with what was heard.
void TestMonitorLog::spotArchiveAtStartUp()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitor.sqlite"));
    FakeFeedClock clock(Now);
    constexpr qint64 Hour = 3600 * 1000;
    auto spot = [](BeaconIndex station, BandIndex band, const char *skimmer, int snr, qint64 heard) {
        BeaconSpot b;
        b.station = station;
        b.band = band;
        b.skimmer = skimmer;
        b.snrDb = snr;
        b.frequencyKhz = 18110;
        b.speedWpm = 22;
        b.minuteOfDay = int((heard / 60000) % (24 * 60));
        return std::pair{std::vector<BeaconSpot>{b}, heard};
    };
    {
        SpotStore first(clock, nullptr, 3);
        QVERIFY(openSpotLog(first, path));
        const char *names[] = {"SK0", "SK1", "SK2", "SK1-2", "SK4", "SK5", "SK6", "SK7", "SK8", "SK9"};
        for (int i = 0; i < 10; ++i) { // one an hour from 20 hours ago; the strongest, 30 dB, is SK2's
            const auto [spots, heard] = spot(2, 1, names[i], i == 2 ? 30 : i, Now - (20 - i) * Hour);
            first.add(spots, heard);
        }
        for (int i = 0; i < 2; ++i) {
            const auto [spots, heard] = spot(5, 0, "SK0", 7, Now - (3 - i) * Hour);
            first.add(spots, heard);
        }
    } // written as it closes
    SpotStore store(clock, nullptr, 3);
    QVERIFY(openSpotLog(store, path));
    QCOMPARE(store.spotsHeld(), std::size_t(5));
    const SpotSummary day = store.spottedOn(2, 1, Now - 21 * Hour);
    QCOMPARE(day.spots, 10);
    QCOMPARE(day.skimmers, 10);
    QCOMPARE(day.bestSnrDb, 30);
    QCOMPARE(day.bestSkimmer, QStringLiteral("SK2"));
    QCOMPARE(store.spottedOn(2, 1, Now - 12 * Hour).spots, 2);
    QCOMPARE(store.spottedOn(2, -1, Now - 21 * Hour).skimmers, 10);
    QVERIFY(store.heardSince(2, 1, Now - 21 * Hour));
    QVERIFY(store.heardSince(5, -1, Now - 21 * Hour));
    QVERIFY(!store.heardSince(7, -1, Now - 21 * Hour));
    // "SK1" stands for all its receivers.
    store.setWatchList({"SK1"});
    const SpotSummary watched = store.spottedOn(2, 1, Now - 21 * Hour);
    QCOMPARE(watched.spots, 2);
    QCOMPARE(watched.skimmers, 2);
    QCOMPARE(watched.bestSkimmer, QStringLiteral("SK1-2"));
    QVERIFY(!store.heardSince(2, 1, Now - 12 * Hour));
}

// Readings of three pairs over ten days, heard at every power and at none, written in
// random order with some slots measured again: folded at three days, each hour's summary
// says what its readings said (counts, best and median of each dash, worst, lowest
// power), the newer readings stay as they were, the file gives the space back, and the
// grid still shows a pair last heard before the kept days.
void TestMonitorLog::foldingKeepsWhatTheSummariesPromise()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitor.sqlite"));
    MonitorLog log;
    QVERIFY(log.open(path));
    std::mt19937 rng(21);
    const qint64 end = Now / 10000, start = end - 10 * DaySlots;
    std::vector<SlotMeasurement> rows;
    for (qint64 slot = start; slot < end; ++slot)
        for (BandIndex b : {0, 2, 4}) {
            if (rng() % 4 == 0)
                continue; // the receiver of that band was off
            SlotMeasurement m = reading(slot, b, NAN);
            const int dashes = int(rng() % 5); // 0: not heard ... 4: down to 0.1 W
            if (dashes > 0) {
                m.identified = m.expected;
                m.dashesHeard = dashes;
                for (int d = 0; d < 4; ++d) // a reading beyond the dashes heard is no reading of them
                    m.dashSnrDb[std::size_t(d)] = double(int(rng() % 400) - 200) / 10.0 - 10 * d;
            }
            rows.push_back(m);
        }
    // Band 4 goes quiet for good six days ago: its cells must still show what was heard.
    std::erase_if(rows, [&](const SlotMeasurement &m) { return m.band == 4 && m.slotNumber >= end - 6 * DaySlots; });
    std::shuffle(rows.begin(), rows.end(), rng);
    std::vector<SlotMeasurement> again(rows.begin(), rows.begin() + 500); // measured again, heard otherwise
    for (SlotMeasurement &m : again)
        m.dashSnrDb[0] += 3;
    QVERIFY(log.append(rows, QStringLiteral("live")));
    QVERIFY(log.append(again, QStringLiteral("recording")));
    std::map<std::pair<qint64, int>, SlotMeasurement> kept;
    for (const auto &m : rows)
        kept[{m.slotNumber, m.band}] = m;
    for (const auto &m : again)
        kept[{m.slotNumber, m.band}] = m;
    std::map<HourKey, HourModel> model;
    for (const auto &[key, m] : kept)
        addToModel(model, m);

    const qint64 keepFrom = end - 3 * DaySlots - 1234; // not on an hour: that hour stays whole
    const qint64 endHour = keepFrom / HourSlots;
    const qint64 sizeBefore = sizeOnDisk(path);
    qint64 folded = 0;
    QVERIFY2(log.fold(keepFrom * 10000, nullptr, &folded), qPrintable(log.errorText()));
    const auto older = std::count_if(kept.begin(), kept.end(), [&](const auto &k) { return k.first.first < endHour * HourSlots; });
    QCOMPARE(folded, qint64(older));
    QCOMPARE(log.count(), qint64(kept.size() - std::size_t(older)));
    QString differs = compareFolded(log, model, endHour);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    // The hours kept whole are as they were, reading by reading.
    for (const SlotMeasurement &m : log.history(endHour * HourSlots * 10000, -1, -1)) {
        const SlotMeasurement &want = kept.at({m.slotNumber, m.band});
        QCOMPARE(m.dashesHeard, want.dashesHeard);
        QVERIFY(same(m.dashSnrDb[0], want.dashSnrDb[0]));
    }
    QVERIFY(log.history(0, -1, -1).front().slotNumber >= endHour * HourSlots);
    // Folding again finds nothing more; the freed pages went back to the file system.
    QVERIFY(log.fold(keepFrom * 10000, nullptr, &folded));
    QCOMPARE(folded, qint64(0));
    QVERIFY2(sizeOnDisk(path) < sizeBefore * 2 / 3, qPrintable(QStringLiteral("%1 -> %2").arg(sizeBefore).arg(sizeOnDisk(path))));
    // A pair heard last before the kept days: its newest hour, at its best.
    for (BeaconIndex s = 0; s < BeaconCount; ++s) {
        const auto cell = log.latest(s, 4);
        QVERIFY(cell);
        QVERIFY(cell->slotNumber < end - 6 * DaySlots && cell->slotNumber >= end - 6 * DaySlots - HourSlots * 3);
        const auto hour = log.summaries(s, 4, cell->slotNumber / HourSlots, cell->slotNumber / HourSlots);
        QCOMPARE(hour.size(), std::size_t(1));
        QCOMPARE(cell->dashesHeard, hour[0].mostDashes);
    }
    // A late recording of a folded hour is added to the hour's summary, not put in its place.
    const qint64 late = firstSlotOf(5, 1, end - 8 * DaySlots);
    SlotMeasurement m = reading(late, 1, 4);
    QVERIFY(log.append(m, QStringLiteral("recording")));
    addToModel(model, m);
    QVERIFY(log.fold(keepFrom * 10000, nullptr, &folded));
    QCOMPARE(folded, qint64(1));
    differs = compareFolded(log, model, endHour);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// The upkeep folds on its worker while the user-interface thread goes on writing new
// measurements and late recordings of hours being folded: none is lost, and each late
// one is in its hour's summary.
void TestMonitorLog::measurementsWrittenWhileFoldingAreKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitor.sqlite"));
    MonitorLog log;
    QVERIFY(log.open(path));
    const qint64 end = Now / 10000, start = end - 3 * DaySlots;
    std::vector<SlotMeasurement> rows;
    std::map<HourKey, HourModel> model;
    for (qint64 slot = start; slot < end; ++slot)
        for (BandIndex b = 0; b < 4; ++b) // band 4 stays free for the late recordings
            rows.push_back(reading(slot, b, double(slot % 31 - 15)));
    for (const auto &m : rows)
        addToModel(model, m);
    QVERIFY(log.append(rows, QStringLiteral("live")));

    LogWorker keeper(path);
    bool done = false, ok = false;
    QString error;
    connect(&keeper, &LogWorker::maintained, this, [&](bool good, qint64, const QString &why) {
        done = true;
        ok = good;
        error = why;
    });
    const qint64 keepFrom = end - DaySlots;
    keeper.maintain(keepFrom * 10000);
    qint64 slot = end, late = start;
    int written = 0;
    while (!done) {
        SlotMeasurement live = reading(slot++, 0, 9), old = reading(late, 4, double(written % 20));
        late += 37;
        QVERIFY2(log.append({live, old}, QStringLiteral("live")), qPrintable(log.errorText()));
        addToModel(model, live);
        addToModel(model, old);
        ++written;
        QTest::qWait(5); // a writer, not a flood: the folding gets the lock between two writes
    }
    QVERIFY2(ok, qPrintable(error));
    QVERIFY(written > 0);
    // Late rows that came after their hour was folded are added to it as they come, and
    // removed by the next folding: fold once more so every old hour holds only summaries.
    qint64 folded = 0;
    QVERIFY(log.fold(keepFrom * 10000, nullptr, &folded));
    const QString differs = compareFolded(log, model, keepFrom / HourSlots);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    qint64 kept = 0;
    for (const auto &[key, h] : model)
        kept += std::get<2>(key) >= keepFrom / HourSlots ? h.measured : 0;
    QCOMPARE(log.count(), kept);
    QCOMPARE(log.latest(reading(slot - 1, 0, 9).station(), 0)->slotNumber, slot - 1);
}

// An export reads the whole log in one read transaction, and every page written
// meanwhile stays beside the file until it ends (folding during a year's export grew it by
// 8 GB): the folding waits for the export, then folds what it was asked to.
void TestMonitorLog::foldingWaitsForAnExport()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitor.sqlite"));
    MonitorLog log;
    QVERIFY(log.open(path));
    const qint64 end = Now / 10000, start = end - DaySlots;
    std::vector<SlotMeasurement> rows;
    for (qint64 slot = start; slot < end; ++slot)
        for (BandIndex b = 0; b < BandCount; ++b)
            rows.push_back(reading(slot, b, double(slot % 29 - 14)));
    QVERIFY(log.append(rows, QStringLiteral("live")));

    LogWorker keeper(path);
    bool done = false, ok = false;
    qint64 folded = 0;
    connect(&keeper, &LogWorker::maintained, this, [&](bool good, qint64 n, const QString &) {
        done = true;
        ok = good;
        folded = n;
    });
    bool asked = false, doneDuringExport = false;
    const QString csv = dir.filePath(QStringLiteral("all.csv"));
    QVERIFY2(log.exportCsv(csv, [&](int) {
        if (asked)
            return;
        asked = true;
        keeper.maintain((end - 6 * HourSlots) * 10000);
        // Folding these rows takes well under this while nothing holds it back.
        QDeadlineTimer look(2000);
        while (!done && !look.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        doneDuringExport = done;
    }), qPrintable(log.errorText()));
    QVERIFY(asked);
    QVERIFY(!doneDuringExport);
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    QVERIFY(ok);
    QCOMPARE(folded, qint64(18 * HourSlots * BandCount));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().count('\n'), qsizetype(rows.size() + 1));
}

// The days kept are the Beacon Monitor window's to set: the setting is written only once
// the user changes it, and a change folds what is now older at once.
void TestMonitorLog::keepDaysFromTheMonitorWindow()
{
    WindowFixture f;
    QVERIFY(f.monitor.ensureLog());
    const qint64 end = f.now / 10000;
    std::vector<SlotMeasurement> rows;
    for (qint64 slot = end - 40 * DaySlots; slot < end; slot += 7)
        rows.push_back(reading(slot, BandIndex(slot % BandCount), 2));
    QVERIFY(f.monitor.log().append(rows, QStringLiteral("live")));
    QTRY_VERIFY(f.monitor.keeper() && f.monitor.keeper()->pending() == 0);
    const qint64 all = f.monitor.log().count();
    QCOMPARE(all, qint64(rows.size())); // 90 days: nothing to fold yet
    auto written = [&f] {
        QFile ini(f.dir.filePath(QStringLiteral("Halvion.ini")));
        return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    };
    f.monitor.openMonitor();
    frmBeaconMonitor *w = f.monitor.monitorWindow();
    QVERIFY(w);
    auto *days = w->findChild<QSpinBox *>(QStringLiteral("KeepDays"));
    QVERIFY(days);
    QCOMPARE(days->value(), MonitorLog::DefaultKeepDays);
    w->Form_Load();
    QVERIFY(!written().contains("MonitorKeepDays"));
    days->setValue(30);
    QVERIFY(written().contains("MonitorKeepDays=30"));
    QCOMPARE(f.monitor.keepDays(), 30);
    // Ten days' readings folded: what is left starts within the last 30 days.
    QTRY_VERIFY(f.monitor.keeper()->pending() == 0 && f.monitor.log().count() < all);
    QVERIFY(f.monitor.log().history(0, -1, -1).front().slotNumber >= end - 30 * DaySlots - HourSlots);
    QVERIFY(f.sink.messages.empty());
}

// A full disk, made with SQLite's own page limit on a real file: the writes fail and say
// so in words, in the results window too; nothing already logged is lost, and what came
// meanwhile is written once there is room again.
void TestMonitorLog::fullDiskLosesNothing()
{
    WindowFixture f;
    QVERIFY(f.monitor.ensureLog());
    const qint64 end = f.now / 10000;
    std::vector<SlotMeasurement> rows;
    for (qint64 slot = end - DaySlots; slot < end - 100; ++slot)
        rows.push_back(reading(slot, BandIndex(slot % BandCount), 1));
    QVERIFY(f.monitor.log().append(rows, QStringLiteral("live")));
    f.monitor.openResults();
    frmMonitorResults *w = f.monitor.resultsWindow();
    QTRY_VERIFY(!w->isFilling());
    // The log's own connection (the first made of those open: the workers' come later)
    // may grow the file no further.
    int first = std::numeric_limits<int>::max();
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.startsWith(QLatin1String("halvion-sqlite-")))
            first = std::min(first, name.mid(15).toInt());
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("halvion-sqlite-%1").arg(first), false);
    QVERIFY(db.isOpen());
    QCOMPARE(db.databaseName(), f.monitor.log().path());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
    const qint64 pages = q.value(0).toLongLong();
    q.finish();
    QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
    q.finish();
    std::vector<SlotMeasurement> more;
    for (qint64 slot = end - 100; slot < end; ++slot)
        for (BandIndex b = 0; b < BandCount; ++b)
            more.push_back(reading(slot, b, 5));
    MonitorEngine &engine = f.monitor.engine();
    bool full = false;
    for (const SlotMeasurement &m : more) {
        if (!f.monitor.log().append(m, QStringLiteral("live"))) {
            full = true;
            Q_EMIT engine.logError(f.monitor.log().errorText());
        }
        Q_EMIT engine.measured(m);
    }
    QVERIFY(full);
    QVERIFY2(f.monitor.log().errorText().contains(QStringLiteral("is full")), qPrintable(f.monitor.log().errorText()));
    QVERIFY(f.monitor.log().waitingRows() > 0);
    QVERIFY(w->LogProblem->isVisible());
    QVERIFY2(w->LogProblem->text().contains(QStringLiteral("Free some space")), qPrintable(w->LogProblem->text()));
    QVERIFY(w->LogProblem->text().contains(f.monitor.log().path()));
    QCOMPARE(f.monitor.log().count() + qint64(f.monitor.log().waitingRows()), qint64(rows.size() + more.size()));
    // Room again: the next write takes everything kept, and the window's warning goes.
    QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));
    q.finish();
    const SlotMeasurement last = reading(end, 0, 6);
    QVERIFY(f.monitor.log().append(last, QStringLiteral("live")));
    Q_EMIT engine.measured(last);
    QCOMPARE(f.monitor.log().waitingRows(), std::size_t(0));
    QCOMPARE(f.monitor.log().count(), qint64(rows.size() + more.size() + 1));
    QVERIFY(!w->LogProblem->isVisible());
}

QTEST_MAIN(TestMonitorLog)
#include "tst_monitor_log.moc"
