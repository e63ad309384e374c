// The live path, live: a real PulseAudio server of its own (in a temporary folder, no
// system or user daemon touched) with a pipe source fed, in real time, with generated
// beacon audio on the slots of the clock; "Start Listening" on that source must log the
// stations the schedule puts there with their dashes, on time, through a stop and start
// of the stream. The README's recipe for an SDR program, word for word: a null sink
// made with pactl, played to by paplay, heard through "Monitor of Beacons". A source
// removed and added again while listening, and the server killed and started again:
// the window's lists follow without being opened again, the line or the status says
// what happened at once, the other inputs go on, and listening resumes once the sound
// is back. Skipped where pulseaudio is missing.

#include "beacon_feeder.h"
#include "monitor_controller.h"
#include "monitor_signal.h"
#include "pulse_server.h"
#include "settings_file.h"

#include "frm_beacon_monitor.h"

#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <memory>

using namespace halvion;

namespace {

constexpr int Rate = 8000;
constexpr BandIndex FedBand = 3; // 12 m
constexpr BandIndex SinkBand = 0; // 20 m, through the null sink
// The README's command, as a user types it.
const QString ReadmeSink =
    QStringLiteral("pactl load-module module-null-sink sink_name=beacons sink_properties=device.description=Beacons");

namespace ts = halvion::testsignal;

// A 16-bit mono WAV of generated beacons on `band`, `slots` slots from slot `first`.
QByteArray beaconWav(qint64 first, int slots, BandIndex band, std::uint64_t seed)
{
    std::vector<float> audio(std::size_t(Rate) * 10 * std::size_t(slots), 0.0f);
    ts::Noise noise(seed);
    for (qint64 slot = first; slot < first + slots; ++slot)
        ts::addBeacon(audio, Rate, double((first - slot) * 10), {SlotTiming::expectedStation(slot, band), 10.0, 640, 0.0});
    ts::addNoise(audio, Rate, noise);
    QByteArray data(qsizetype(audio.size() * 2), '\0');
    for (std::size_t i = 0; i < audio.size(); ++i)
        qToLittleEndian<qint16>(qint16(std::lround(std::clamp(audio[i], -1.0f, 1.0f) * 32767)), data.data() + 2 * i);
    const auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian<quint32>(v, b.data());
        return b;
    };
    const auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian<quint16>(v, b.data());
        return b;
    };
    return "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(Rate) +
           le32(Rate * 2) + le16(2) + le16(16) + "data" + le32(quint32(data.size())) + data;
}

// An SDR program playing to the "beacons" sink: paplay of generated beacons of one band
// for `slots` slots from the next slot but one, started as the first of them begins.
class SinkPlayer {
public:
    SinkPlayer(const QString &folder, BandIndex band, std::uint64_t seed, int slots = 3)
        : first(SlotTiming::slotNumberAt(QDateTime::currentMSecsSinceEpoch()) + 2)
    {
        const QString path = QDir(folder).filePath(QStringLiteral("played%1.wav").arg(seed));
        QFile wav(path);
        if (!wav.open(QIODevice::WriteOnly))
            return;
        wav.write(beaconWav(first, slots, band, seed));
        wav.close();
        if (!QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() >= first * 10000; }, 40000))
            return;
        paplay_.start(QStringLiteral("paplay"), {QStringLiteral("--device=beacons"), path});
        started_ = paplay_.waitForStarted();
    }
    ~SinkPlayer()
    {
        paplay_.kill();
        paplay_.waitForFinished();
    }
    bool ok() const { return started_; }
    const qint64 first; // the first slot played

private:
    QProcess paplay_;
    bool started_ = false;
};

QString row(const SlotMeasurement &m)
{
    return QStringLiteral("slot %1 band %2: %3 heard as %4, %5 dashes, offset %6 s")
        .arg(m.slotNumber)
        .arg(m.band)
        .arg(m.expected)
        .arg(m.identified)
        .arg(m.dashesHeard)
        .arg(m.offsetSeconds);
}

// The texts of a list's entries.
QStringList entries(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// The longest the user-interface thread went without running its events, from a timer
// that should run every few ms; skip() after a blocking call of the test's own (pactl,
// killing a process), which is no wait of the program's.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 gap = since_.restart();
            const double cpu = threadCpuMs(), spent = cpu - cpuAt_;
            const double queued = runQueueMs(), waitedForCore = queued - queuedAt_;
            cpuAt_ = cpu;
            queuedAt_ = queued;
            // The thread's own processor time and its time waiting for a core tell its work
            // and a busy machine from a wait on something else.
            if (gap > 50)
                qInfo("the user-interface thread went %lld ms without its events (%.0f ms of them working, %.0f "
                      "waiting for a core), %lld ms into the case",
                      gap, spent, waitedForCore, begun_.elapsed());
            longest_ = std::max(longest_, gap);
        });
        schedStat_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        cpuAt_ = threadCpuMs();
        queuedAt_ = runQueueMs();
        since_.start();
        begun_.start();
        timer_.start();
    }
    void skip() { since_.restart(); }
    qint64 longestMs() const { return longest_; }

private:
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
    }
    // Time spent runnable but waiting for a core (the scheduler's own count), from the
    // file kept open: the probe reads it every few ms.
    double runQueueMs()
    {
        if (!schedStat_.isOpen() || !schedStat_.seek(0))
            return 0;
        const QList<QByteArray> fields = schedStat_.readAll().split(' ');
        return fields.size() > 1 ? fields[1].trimmed().toDouble() / 1e6 : 0;
    }

    QTimer timer_;
    QElapsedTimer since_, begun_;
    qint64 longest_ = 0;
    QFile schedStat_{QStringLiteral("/proc/thread-self/schedstat")};
    double cpuAt_ = 0, queuedAt_ = 0;
};

} // namespace

class TestMonitorLive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void listeningToAPulseAudioSource();
    void readmeRecipeForAnSdrProgram();
    void sourceRemovedAndAddedWhileListening();
    void serverKilledAndStartedAgain();

private:
    QTemporaryDir dir_;
    test::PulseServer server_;
};

void TestMonitorLive::initTestCase()
{
    if (test::PulseServer::program().isEmpty())
        QSKIP("pulseaudio is not installed (scripts/setup.sh installs it)");
    QVERIFY(dir_.isValid());
    std::signal(SIGPIPE, SIG_IGN); // a source removed under its writer is an error, not the end
    const QString fifo = dir_.filePath(QStringLiteral("beacons.fifo"));
    QString why;
    QVERIFY2(server_.start(dir_.path(),
                           QStringLiteral("load-module module-pipe-source source_name=halvion_beacons file=%1 format=s16le "
                                          "rate=%2 channels=1\n"
                                          "set-default-source halvion_beacons\n")
                               .arg(fifo)
                               .arg(Rate),
                           fifo, &why),
             qPrintable(why));
}

void TestMonitorLive::cleanupTestCase() { server_.stop(); }

void TestMonitorLive::listeningToAPulseAudioSource()
{
    test::BeaconFeeder feeder(dir_.filePath(QStringLiteral("beacons.fifo")), {FedBand}, 2027, Rate);
    QVERIFY(feeder.ok());
    AppState state;
    state.BandSelected[std::size_t(FedBand)] = true;
    SettingsFile settings{dir_.filePath(QStringLiteral("Halvion.ini")).toStdString()};
    RecordingMessageSink sink;
    MonitorController monitor{state, settings, dir_.filePath(QStringLiteral("data/monitor.sqlite")),
                              [] { return QDateTime::currentMSecsSinceEpoch(); }, sink};
    QVERIFY(monitor.ensureLog());

    const QByteArray source("halvion_beacons");
    QTRY_VERIFY2_WITH_TIMEOUT(SoundServer::instance().find(source), "the test server's pipe source is not offered as a sound input", 20000);
    QVERIFY2(monitor.startListening(source), sink.messages.empty() ? "" : qPrintable(sink.messages.back().text));
    QVERIFY(monitor.listening());

    const auto checkRows = [&](qint64 count) {
        QTRY_VERIFY_WITH_TIMEOUT(monitor.log().count() >= count, 60000);
        for (const SlotMeasurement &m : monitor.log().history(0, -1, -1)) {
            const QString row = QStringLiteral("slot %1: %2 heard as %3, %4 dashes, offset %5 s")
                                    .arg(m.slotNumber)
                                    .arg(m.expected)
                                    .arg(m.identified)
                                    .arg(m.dashesHeard)
                                    .arg(m.offsetSeconds);
            qInfo("  %s", qPrintable(row));
            QVERIFY2(m.band == FedBand && m.identityMatch() && !m.otherStation(), qPrintable(row));
            QVERIFY2(m.dashesHeard >= 3, qPrintable(row));
            QVERIFY2(qAbs(m.dashSnrDb[0] - 10.0) < 2.0, qPrintable(row));
            // The audio reaches the program through the server's and Qt's buffers: late
            // by those, never early.
            QVERIFY2(m.offsetSeconds > -0.05 && m.offsetSeconds < 0.6, qPrintable(row));
        }
    };
    checkRows(2);

    // The stream stopped and started again goes on logging.
    monitor.stopListening();
    QVERIFY(!monitor.listening());
    const qint64 before = monitor.log().count();
    QVERIFY(monitor.startListening(source));
    checkRows(before + 1);
    monitor.stopListening();
    QVERIFY(sink.messages.empty());
}

// The README's recipe word for word: the null sink made with its pactl line, a player
// on it, "Monitor of Beacons" offered among the monitors and heard from.
void TestMonitorLive::readmeRecipeForAnSdrProgram()
{
    QVERIFY(test::PulseServer::run(ReadmeSink));
    QTRY_VERIFY_WITH_TIMEOUT(SoundServer::instance().find("beacons.monitor"), 20000);
    const SoundSource monitorOfBeacons = *SoundServer::instance().find("beacons.monitor");
    QCOMPARE(monitorOfBeacons.description, QStringLiteral("Monitor of Beacons"));
    QVERIFY(monitorOfBeacons.monitor);

    AppState state;
    state.BandSelected[std::size_t(SinkBand)] = true;
    SettingsFile settings{dir_.filePath(QStringLiteral("recipe.ini")).toStdString()};
    RecordingMessageSink sink;
    MonitorController monitor{state, settings, dir_.filePath(QStringLiteral("recipe/monitor.sqlite")),
                              [] { return QDateTime::currentMSecsSinceEpoch(); }, sink};
    monitor.openMonitor();
    frmBeaconMonitor *w = monitor.monitorWindow();
    QVERIFY(w);
    // Default first, capture devices, then the monitors under their heading.
    const QStringList offered = entries(w->InputDevice);
    qInfo("offered: %s", qPrintable(offered.join(QStringLiteral(" | "))));
    QVERIFY2(offered.value(0).startsWith(QStringLiteral("Default input (")), qPrintable(offered.join(QLatin1Char('|'))));
    const qsizetype heading = offered.indexOf(QStringLiteral("Monitors of outputs:"));
    QVERIFY(heading > offered.indexOf(QStringLiteral("halvion_beacons")) || heading > 0);
    QVERIFY(offered.indexOf(QStringLiteral("Monitor of Beacons")) > heading);
    w->InputDevice->setCurrentIndex(offered.indexOf(QStringLiteral("Monitor of Beacons")));
    QCOMPARE(monitor.savedDeviceId(), QByteArray("beacons.monitor")); // the name, not a place in the list

    // paplay of a recording made for the slots ahead, started as its first slot begins.
    const qint64 first = SlotTiming::slotNumberAt(QDateTime::currentMSecsSinceEpoch()) + 2;
    const int slots = 3;
    QFile wav(dir_.filePath(QStringLiteral("beacons.wav")));
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.write(beaconWav(first, slots, SinkBand, 31));
    wav.close();
    w->StartButton_Click();
    QVERIFY2(monitor.listening(), sink.messages.empty() ? "" : qPrintable(sink.messages.back().text));
    QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() >= first * 10000; }, 40000));
    QProcess paplay;
    paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=beacons"), wav.fileName()});
    QVERIFY(paplay.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(monitor.log().history(first * 10000, -1, -1).size() >= slots, 150000);
    for (const SlotMeasurement &m : monitor.log().history(first * 10000, -1, -1))
        qInfo("  %s", qPrintable(row(m)));
    for (const SlotMeasurement &m : monitor.log().history(first * 10000, -1, -1)) {
        if (m.slotNumber >= first + slots)
            continue;
        QVERIFY2(m.band == SinkBand && m.identityMatch() && !m.otherStation() && m.dashesHeard >= 3, qPrintable(row(m)));
        // A sink fills its monitor a block ahead of its own clock (at most the quarter
        // second the input asks for), and paplay's buffer comes before the sink.
        QVERIFY2(m.offsetSeconds > -0.3 && m.offsetSeconds < 2.5, qPrintable(row(m)));
    }
    qInfo("input latency as last read: %.1f ms", monitor.audio().latencyMs());
    paplay.waitForFinished(60000);
    monitor.stopListening();
    QVERIFY(sink.messages.empty());
    QVERIFY(test::PulseServer::unloadSink(QStringLiteral("beacons")));
}

// One receiver per band, 12 m from the pipe source and 20 m from the null sink's monitor:
// the sink removed while listening is said on its line at once and gone from the lists of
// the open window, 12 m goes on; the sink made again is back in the lists and heard again.
void TestMonitorLive::sourceRemovedAndAddedWhileListening()
{
    test::BeaconFeeder pipe(dir_.filePath(QStringLiteral("beacons.fifo")), {FedBand}, 41, Rate);
    QVERIFY(pipe.ok());
    QVERIFY(test::PulseServer::run(ReadmeSink));
    QTRY_VERIFY_WITH_TIMEOUT(SoundServer::instance().find("beacons.monitor"), 20000);

    AppState state;
    SettingsFile settings{dir_.filePath(QStringLiteral("removed.ini")).toStdString()};
    RecordingMessageSink sink;
    MonitorController monitor{state, settings, dir_.filePath(QStringLiteral("removed/monitor.sqlite")),
                              [] { return QDateTime::currentMSecsSinceEpoch(); }, sink};
    monitor.setPerBandMode(true);
    monitor.setBandLine(FedBand, {"halvion_beacons", 0, 640});
    monitor.setBandLine(SinkBand, {"beacons.monitor", 0, 640});
    monitor.openMonitor();
    frmBeaconMonitor *w = monitor.monitorWindow();
    QVERIFY(w);
    QCOMPARE(w->BandInput[std::size_t(SinkBand)]->currentText(), QStringLiteral("Monitor of Beacons"));
    QVERIFY(monitor.startListening({}));
    auto player = std::make_unique<SinkPlayer>(dir_.path(), SinkBand, 42);
    QVERIFY(player->ok());

    // Rows of a band since a slot, each the band's own station with its dashes (a slot
    // the player started or stopped in is the player's affair, not counted).
    QStringList wrong;
    const auto rows = [&](BandIndex band, qint64 fromSlot) {
        int n = 0;
        for (const SlotMeasurement &m : monitor.log().history(fromSlot * 10000, -1, -1))
            if (m.band == band) {
                if (!(m.identityMatch() && m.dashesHeard >= 3)) {
                    if (band == FedBand && !wrong.contains(row(m)))
                        wrong << row(m);
                    continue;
                }
                ++n;
            }
        return n;
    };
    const auto both = [&](qint64 fromSlot) {
        return rows(FedBand, fromSlot) >= 1 && rows(SinkBand, fromSlot) >= 1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(both(player->first), 60000);

    // Removed: the line says so, the lists of the open window lose it. (Timed from
    // before pactl starts, so the figure holds pactl's own run as well.)
    QElapsedTimer sinceUnload;
    sinceUnload.start();
    StallProbe probe;
    QVERIFY(test::PulseServer::unloadSink(QStringLiteral("beacons")));
    probe.skip();
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.bandInputs().status(SinkBand).isEmpty(), 5000);
    qInfo("20 m's line after %lld ms: %s", sinceUnload.elapsed(), qPrintable(monitor.bandInputs().status(SinkBand)));
    QVERIFY(w->BandStatus[std::size_t(SinkBand)]->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!entries(w->InputDevice).contains(QStringLiteral("Monitor of Beacons")), 5000);
    QVERIFY(w->BandInput[std::size_t(SinkBand)]->currentText().contains(QStringLiteral("not connected")));
    player.reset();
    probe.skip();
    const qint64 removed = SlotTiming::slotNumberAt(QDateTime::currentMSecsSinceEpoch()) + 1;
    QTRY_VERIFY_WITH_TIMEOUT(rows(FedBand, removed) >= 1, 40000);
    QVERIFY(monitor.bandInputs().status(FedBand).isEmpty());

    // Made again: back in the lists, heard again.
    QVERIFY(test::PulseServer::run(ReadmeSink));
    probe.skip();
    QTRY_COMPARE_WITH_TIMEOUT(w->BandInput[std::size_t(SinkBand)]->currentText(), QStringLiteral("Monitor of Beacons"), 5000);
    QVERIFY(entries(w->InputDevice).contains(QStringLiteral("Monitor of Beacons")));
    QTRY_VERIFY_WITH_TIMEOUT(monitor.bandInputs().status(SinkBand).isEmpty(), 20000);
    player = std::make_unique<SinkPlayer>(dir_.path(), SinkBand, 43);
    probe.skip();
    QVERIFY(player->ok());
    const qint64 back = player->first;
    QTRY_VERIFY_WITH_TIMEOUT(both(back), 60000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    // The two paths side by side (the null sink's path also holds paplay's buffer).
    for (const SlotMeasurement &m : monitor.log().history(0, -1, -1))
        qInfo("  %s via %s", qPrintable(row(m)), m.band == SinkBand ? "Monitor of Beacons" : "the pipe source");
    monitor.stopListening();
    // Generous: the figure is for the report, the limit only catches a real hang.
    qInfo("longest wait of the user-interface thread: %lld ms", probe.longestMs());
    QVERIFY2(probe.longestMs() < 1000, qPrintable(QString::number(probe.longestMs())));
    player.reset();
    QVERIFY(test::PulseServer::unloadSink(QStringLiteral("beacons")));
    QVERIFY(sink.messages.empty());
}

// The sound server killed under a listening monitor: the window says so at once and keeps
// trying; the server started again, the monitor listens and logs again by itself.
void TestMonitorLive::serverKilledAndStartedAgain()
{
    auto feeder = std::make_unique<test::BeaconFeeder>(dir_.filePath(QStringLiteral("beacons.fifo")),
                                                       std::vector<BandIndex>{FedBand}, 51, Rate);
    QVERIFY(feeder->ok());
    AppState state;
    state.BandSelected[std::size_t(FedBand)] = true;
    SettingsFile settings{dir_.filePath(QStringLiteral("killed.ini")).toStdString()};
    RecordingMessageSink sink;
    MonitorController monitor{state, settings, dir_.filePath(QStringLiteral("killed/monitor.sqlite")),
                              [] { return QDateTime::currentMSecsSinceEpoch(); }, sink};
    monitor.openMonitor();
    frmBeaconMonitor *w = monitor.monitorWindow();
    QTRY_VERIFY_WITH_TIMEOUT(SoundServer::instance().find("halvion_beacons"), 20000);
    QVERIFY(monitor.startListening("halvion_beacons"));
    QTRY_VERIFY_WITH_TIMEOUT(monitor.log().count() >= 1, 40000);

    StallProbe probe;
    QElapsedTimer sinceKill;
    sinceKill.start();
    server_.kill();
    probe.skip();
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.audio().problem().isEmpty(), 5000);
    qInfo("the window told after %lld ms", sinceKill.elapsed());
    QVERIFY(monitor.listening());
    QVERIFY2(w->MonitorStatus->text().contains(QStringLiteral("Trying again")), qPrintable(w->MonitorStatus->text()));
    qInfo("status: %s", qPrintable(w->MonitorStatus->text()));
    QTRY_VERIFY_WITH_TIMEOUT(SoundServer::instance().state() == SoundServer::State::Absent, 5000);
    feeder.reset();
    probe.skip();

    QString why;
    qInfo("restarting the server %lld ms into the case", sinceKill.elapsed());
    QVERIFY2(server_.restart(&why), qPrintable(why));
    feeder = std::make_unique<test::BeaconFeeder>(dir_.filePath(QStringLiteral("beacons.fifo")),
                                                  std::vector<BandIndex>{FedBand}, 52, Rate);
    probe.skip();
    QVERIFY(feeder->ok());
    QTRY_VERIFY_WITH_TIMEOUT(monitor.audio().problem().isEmpty(), 20000);
    qInfo("listening again %lld ms into the case", sinceKill.elapsed());
    const auto listeningLine = [] {
        const SoundSource *s = SoundServer::instance().find("halvion_beacons");
        return QStringLiteral("Listening to %1.").arg(s ? s->description : QString());
    };
    QTRY_COMPARE_WITH_TIMEOUT(w->MonitorStatus->text(), listeningLine(), 5000);
    const qint64 back = SlotTiming::slotNumberAt(QDateTime::currentMSecsSinceEpoch()) + 1;
    QTRY_VERIFY_WITH_TIMEOUT(monitor.log().history(back * 10000, -1, -1).size() >= 1, 40000);
    for (const SlotMeasurement &m : monitor.log().history(back * 10000, -1, -1))
        QVERIFY2(m.identityMatch() && m.dashesHeard >= 3, qPrintable(row(m)));
    monitor.stopListening();
    qInfo("longest wait of the user-interface thread: %lld ms", probe.longestMs());
    QVERIFY2(probe.longestMs() < 1000, qPrintable(QString::number(probe.longestMs())));
    QVERIFY(sink.messages.empty());
}

QTEST_MAIN(TestMonitorLive)
#include "tst_monitor_live.moc"
