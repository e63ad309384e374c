// Measures the Monitor Results window over a log (or a spot archive) of any size, as a
// user meets it: the window opened with the log already there, then the chart's
// station and span changed, then five receivers measuring with the window open, then
// the log exported. Prints one line per measurement:
//   open_log_ms          opening the log (and the spot archive) at start-up
//   first_paint_ms       "Monitor Results..." until the window first paints
//   complete_ms          ... until every part of it shows what the log holds
//   change_station_ms    a station chosen for the chart until it is drawn
//   change_span_ms       a span chosen until it is drawn
//   change_band_ms       then a band chosen (every station's points) until it is drawn
//   busy_opening_ms      the longest stretch the user-interface thread did not answer
//                        while the window was made and first painted
//   longest_busy_ms      the same from then on, over the steps above
//   ..._cpu_ms           the most processor time the thread spent in one such stretch
//                        (on a busy machine the stretch also holds time spent waiting)
//   cpu_per_slot_ms      processor time (all threads) per slot of five new measurements
//                        with the window open; cpu_share_pct: that over the slot's 10 s
//   export_ms            the whole log as CSV; rss after it
//   peak_rss_mb          the process's peak resident memory
//   db_mb                the database file with its write-ahead log
// A step that takes longer than --cap seconds ends the program with "> cap" for it.
//
// With --hold S the window stays open S seconds at the end, to be looked at. With
// BENCH_STRETCHES=1 in the environment each stretch of the user-interface thread over
// 50 ms is printed with the step it fell in.
// With --keep-days N single readings are kept N days (the upkeep that starts with the
// log folds older ones in the background; 3650 keeps a year as it is). With --fold the
// program measures that upkeep instead of the window, while five receivers go on
// measuring (a slot every 200 ms, written through the engine as live slots are), then
// ends:
//   fold_ms              the upkeep from start to end; folded_rows: readings folded
//   fold_busy_ms         the user-interface thread's longest stretch meanwhile (and _cpu_ms)
//   fold_write_max_ms    the longest time a measurement took to be written meanwhile
//   db_mb_before         the file before; db_mb (after) as above
//
// bench_monitor_results --now UTC_MS [--cap S] [--slots N] [--spots] [--no-export] [--hold S]
//                       [--keep-days N] [--fold] LOG.sqlite

#include "feed_clock.h"
#include "frm_monitor_results.h"
#include "log_worker.h"
#include "monitor_controller.h"
#include "settings_file.h"
#include "skimmer_results.h"
#include "spot_log.h"
#include "spot_status.h"
#include "spot_store.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace halvion;

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The step the bench is at, for the user-interface thread's long stretches
// (BENCH_STRETCHES=1 in the environment prints each over 50 ms with it).
const char *currentStep = "";

// Ends the program when a step outlives the cap: the user-interface thread may be the
// one that is stuck, so it watches from a thread of its own.
class Watchdog {
public:
    explicit Watchdog(int capSeconds) : cap_(capSeconds), thread_([this] { run(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void step(const char *name)
    {
        std::lock_guard lock(mutex_);
        name_ = name;
        if (name)
            currentStep = name;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(cap_);
        wake_.notify_all();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (name_ && std::chrono::steady_clock::now() > deadline_) {
                std::printf("%s > %d s (capped; peak_rss_mb %.0f)\n", name_, cap_, peakRssMb());
                std::fflush(stdout);
                _exit(3);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(200));
        }
    }
    int cap_;
    std::mutex mutex_;
    std::condition_variable wake_;
    const char *name_ = nullptr;
    std::chrono::steady_clock::time_point deadline_;
    bool quit_ = false;
    std::thread thread_;
};

// The longest gap between two wakes of a 2-ms timer on the user-interface thread, and
// the most processor time that thread spent between two wakes: on a busy machine a gap
// also holds the time the thread waited for a core, which the processor time does not.
class Heartbeat : public QObject {
public:
    Heartbeat()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        connect(&timer_, &QTimer::timeout, this, &Heartbeat::beat);
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        lastCpu_ = threadCpuMs();
        longest_ = 0;
        longestCpu_ = 0;
        timer_.start();
    }
    void stop()
    {
        beat();
        timer_.stop();
    }
    qint64 longestMs() const { return longest_; }
    double longestCpuMs() const { return longestCpu_; }

private:
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
    }
    void beat()
    {
        const qint64 t = clock_.elapsed();
        const double cpu = threadCpuMs();
        longest_ = std::max(longest_, t - last_);
        if (t - last_ > 50 && std::getenv("BENCH_STRETCHES")) {
            timespec mono{};
            clock_gettime(CLOCK_MONOTONIC, &mono);
            std::fprintf(stderr, "stretch of %lld ms (%.1f ms processor) at %s, ending %lld.%06ld s\n", t - last_,
                         cpu - lastCpu_, currentStep, (long long)mono.tv_sec, mono.tv_nsec / 1000);
        }
        longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
        last_ = t;
        lastCpu_ = cpu;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    double lastCpu_ = 0;
    double longestCpu_ = 0;
};

// Whether a window still waits for answers from the log; a window that reads the log
// where it is asked has none.
bool filling(QObject *window)
{
    bool busy = false;
    if (window->metaObject()->indexOfMethod("isFilling()") < 0)
        return false;
    if (!QMetaObject::invokeMethod(window, "isFilling", Qt::DirectConnection, Q_RETURN_ARG(bool, busy)))
        return false;
    return busy;
}

void waitFilled(QObject *window)
{
    // Asleep between events: processEvents(flags, maxTime) drops WaitForMoreEvents and
    // returns at once when nothing is pending, and a loop around it kept the thread busy
    // polling, which the heartbeat then counted as the window's own time.
    QTimer wake;
    wake.start(5);
    QCoreApplication::processEvents();
    while (filling(window))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

class PaintSeen : public QObject {
public:
    explicit PaintSeen(QWidget *window) : window_(window) {}
    bool seen = false;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest)
            if (auto *w = qobject_cast<QWidget *>(o); w && w->window() == window_)
                seen = true;
        return false;
    }

private:
    QWidget *window_;
};

// What five live receivers write for one band's slot: the scheduled station heard at
// 100 and 10 W.
SlotMeasurement liveReading(qint64 slot, BandIndex band)
{
    SlotMeasurement m;
    m.slotNumber = slot;
    m.band = band;
    m.expected = SlotTiming::expectedStation(slot, band);
    m.identified = m.expected;
    m.dashSnrDb = {6, -4, NAN, NAN};
    m.dashesHeard = 2;
    m.noiseDb = -95;
    m.toneHz = 600;
    m.input = band;
    return m;
}

void print(const char *name, double value, const char *unit = "")
{
    std::printf("%-20s %10.1f%s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&args](const char *name, qint64 fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i > 0 && i + 1 < args.size() ? args[i + 1].toLongLong() : fallback;
    };
    const qint64 nowMs = value("--now", 0);
    const int cap = int(value("--cap", 120));
    const int slots = int(value("--slots", 12));
    const bool spots = args.contains(QStringLiteral("--spots"));
    const bool exportToo = !args.contains(QStringLiteral("--no-export"));
    const QString path = args.last();
    if (nowMs <= 0 || !QFileInfo::exists(path)) {
        std::fprintf(stderr, "usage: bench_monitor_results --now UTC_MS [--cap S] [--slots N] [--spots] [--no-export] LOG.sqlite\n");
        return 2;
    }
    Watchdog watchdog(cap);
    QTemporaryDir dir;
    AppState state;
    SettingsFile settings{dir.filePath(QStringLiteral("Halvion.ini")).toStdString()};
    RecordingMessageSink sink;
    qint64 now = nowMs;
    MonitorController monitor{state, settings, path, [&now] { return now; }, sink};
    FakeFeedClock feedClock(nowMs);
    SpotStore store(feedClock);

    if (const qint64 days = value("--keep-days", 0); days > 0)
        monitor.setKeepDays(int(days));
    const bool fold = args.contains(QStringLiteral("--fold"));
    const double dbBefore = double(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) / 1e6;

    QElapsedTimer t;
    watchdog.step("open_log_ms");
    t.start();
    if (!monitor.ensureLog()) {
        std::fprintf(stderr, "cannot open the log\n");
        return 1;
    }
    if (spots) {
        if (!openSpotLog(store, path)) {
            std::fprintf(stderr, "cannot open the spot archive: %s\n", qPrintable(store.logError()));
            return 1;
        }
        monitor.setSpotSource([&store] { return &store; }, [] { return QStringLiteral("connected"); });
    }
    print("open_log_ms", double(t.nsecsElapsed()) / 1e6);
    if (fold) {
        // The upkeep started with the log; five receivers measure meanwhile.
        watchdog.step(nullptr);
        bool done = false, ok = false;
        qint64 folded = 0;
        QObject::connect(monitor.keeper(), &LogWorker::maintained, [&](bool good, qint64 rows, const QString &error) {
            done = true;
            ok = good;
            folded = rows;
            if (!good)
                std::fprintf(stderr, "upkeep: %s\n", qPrintable(error));
        });
        Heartbeat busy;
        busy.start();
        // Each measurement is written on the engine's writer thread and told once it is in
        // the log: the time between is the write's, waiting for the folding included.
        double longestWrite = 0;
        std::map<std::pair<qint64, int>, QElapsedTimer> sent;
        QObject::connect(&monitor.engine(), &MonitorEngine::measured, [&](const SlotMeasurement &m) {
            const auto it = sent.find({m.slotNumber, m.band});
            if (it != sent.end()) {
                longestWrite = std::max(longestWrite, double(it->second.nsecsElapsed()) / 1e6);
                sent.erase(it);
            }
        });
        QObject::connect(&monitor.engine(), &MonitorEngine::logError, [](const QString &error) {
            if (!error.isEmpty())
                std::fprintf(stderr, "write: %s\n", qPrintable(error));
        });
        // The program's own event loop, as the user's program runs it.
        qint64 slot = nowMs / 10000;
        QTimer nextSlot;
        nextSlot.setInterval(200);
        QObject::connect(&nextSlot, &QTimer::timeout, [&] {
            for (BandIndex b = 0; b < BandCount; ++b) {
                sent[{slot, b}].start();
                monitor.engine().logLive(liveReading(slot, b));
            }
            ++slot;
        });
        QEventLoop upkeep;
        QObject::connect(monitor.keeper(), &LogWorker::maintained, &upkeep, &QEventLoop::quit, Qt::QueuedConnection);
        nextSlot.start();
        if (!done)
            upkeep.exec();
        nextSlot.stop();
        monitor.engine().waitForIdle();
        busy.stop();
        print("fold_ms", double(t.nsecsElapsed()) / 1e6, ok ? "" : " (failed)");
        print("folded_rows", double(folded));
        print("slots_written", double(slot - nowMs / 10000));
        print("fold_busy_ms", double(busy.longestMs()));
        print("fold_busy_cpu_ms", busy.longestCpuMs());
        print("fold_write_max_ms", longestWrite);
        print("peak_rss_mb", peakRssMb());
        print("db_mb_before", dbBefore);
        print("db_mb", double(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) / 1e6);
        return ok ? 0 : 1;
    }

    Heartbeat heartbeat;
    heartbeat.start();
    watchdog.step("first_paint_ms");
    t.start();
    monitor.openResults();
    frmMonitorResults *w = monitor.resultsWindow();
    PaintSeen paint(w);
    app.installEventFilter(&paint);
    w->update();
    while (!paint.seen)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the heartbeat wakes it
    print("first_paint_ms", double(t.nsecsElapsed()) / 1e6);
    // The window's making and first paint apart from the filling in that follows.
    heartbeat.stop();
    print("busy_opening_ms", double(heartbeat.longestMs()));
    print("busy_opening_cpu_ms", heartbeat.longestCpuMs());
    heartbeat.start();
    watchdog.step("complete_ms");
    waitFilled(w);
    QObject *page = w;
    if (spots) {
        w->ResultsTabs->setCurrentWidget(w->Skimmers);
        page = w->Skimmers;
        waitFilled(page);
    }
    print("complete_ms", double(t.nsecsElapsed()) / 1e6);

    QComboBox *subject = spots ? w->Skimmers->SkimmerSubject : w->ChartSubject;
    QComboBox *span = spots ? w->Skimmers->SkimmerSpan : w->ChartSpan;
    watchdog.step("change_station_ms");
    t.start();
    subject->setCurrentIndex(7);
    if (spots)
        w->Skimmers->SkimmerSubject_Click(7);
    else
        w->ChartSubject_Click(7);
    waitFilled(page);
    print("change_station_ms", double(t.nsecsElapsed()) / 1e6);
    watchdog.step("change_span_ms");
    t.start();
    span->setCurrentIndex(spots ? 3 : 0);
    if (spots)
        w->Skimmers->SkimmerSpan_Click(3);
    else
        w->ChartSpan_Click(0);
    waitFilled(page);
    print("change_span_ms", double(t.nsecsElapsed()) / 1e6);
    if (!spots) {
        watchdog.step("change_band_ms");
        t.start();
        subject->setCurrentIndex(BeaconCount + 2);
        w->ChartSubject_Click(BeaconCount + 2);
        waitFilled(page);
        print("change_band_ms", double(t.nsecsElapsed()) / 1e6);
    }
    if (spots) {
        watchdog.step("suggest_ms");
        t.start();
        const StatusSuggestion s = suggestStatus(store, nowMs);
        Q_UNUSED(s);
        print("suggest_ms", double(t.nsecsElapsed()) / 1e6);
    }
    heartbeat.stop();
    print("longest_busy_ms", double(heartbeat.longestMs()));
    print("longest_busy_cpu_ms", heartbeat.longestCpuMs());

    if (!spots) {
        // Five receivers: five rows a slot, as the engine writes and announces them.
        watchdog.step("cpu_per_slot_ms");
        const double cpu0 = cpuSeconds();
        qint64 slot = nowMs / 10000;
        QElapsedTimer spent;
        spent.start();
        int done = 0;
        // Half the cap at most: a slow window is measured on the slots it got through.
        for (; done < slots && spent.elapsed() < cap * 500; ++done, ++slot) {
            now = slot * 10000 + 10000;
            for (BandIndex b = 0; b < BandCount; ++b)
                monitor.engine().logLive(liveReading(slot, b));
            monitor.engine().waitForIdle();
            waitFilled(w);
        }
        const double perSlot = (cpuSeconds() - cpu0) / std::max(1, done);
        print("slots_measured", done);
        print("cpu_per_slot_ms", perSlot * 1000);
        print("cpu_share_pct", perSlot / 10.0 * 100);
    }
    if (exportToo && !spots) {
        watchdog.step("export_ms");
        t.start();
        const bool ok = monitor.log().exportCsv(dir.filePath(QStringLiteral("export.csv")));
        print("export_ms", double(t.nsecsElapsed()) / 1e6, ok ? "" : " (failed)");
        print("export_mb", double(QFileInfo(dir.filePath(QStringLiteral("export.csv"))).size()) / 1e6);
    }
    watchdog.step(nullptr);
    print("rss_mb", rssMb());
    print("peak_rss_mb", peakRssMb());
    print("db_mb", double(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) / 1e6);
    if (const qint64 hold = value("--hold", 0); hold > 0) {
        QTimer::singleShot(std::chrono::seconds(hold), &app, &QCoreApplication::quit);
        app.exec();
    }
    return 0;
}
