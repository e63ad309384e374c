// Several receivers at once, live: a PulseAudio server of the test's own (in a temporary
// folder) with three pipe sources, each fed in real time with the beacons of one band on
// the slots of the clock, and a two-channel source at 48 kHz with 10 m on the left and
// 12 m on the right: five bands heard at once. Every band's line must log the stations
// the schedule puts there with their dashes, on time (the two-channel input split into
// its two bands); a source removed mid-run is shown on its line while the other four go
// on logging, even with the lines changed (and every input opened again) the moment it
// went; a source removed as it is being opened says so at once.
// Skipped where pulseaudio is missing.
//
// The audio comes through the sound server at the pace of the clock, so
// it cannot be fed faster than real time. Every pair of station and band being met in a
// cycle is the schedule's affair, tested without a sound server (tst_monitor); here a
// few slots per band show that five live streams run side by side and stay apart
// (about two minutes).

#include "five_receivers.h"
#include "monitor_controller.h"
#include "monitor_signal.h"
#include "pulse_server.h"
#include "settings_file.h"

#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace halvion;

class TestMonitorFive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fiveReceiversAtOnce();
    void sourceGoneBeforeItOpens();

private:
    QByteArray source(const QString &name) const;
    QTemporaryDir dir_;
    test::PulseServer server_;
};

void TestMonitorFive::initTestCase()
{
    if (test::PulseServer::program().isEmpty())
        QSKIP("pulseaudio is not installed (scripts/setup.sh installs it)");
    QVERIFY(dir_.isValid());
    std::signal(SIGPIPE, SIG_IGN); // a source unloaded under its writer is an error, not the end
    // halvion_gone is removed by sourceGoneBeforeItOpens.
    const QString configuration = test::five::configuration(
        dir_, test::five::pipeSource(QStringLiteral("halvion_gone"), dir_.filePath(QStringLiteral("gone.fifo")), test::five::Rate));
    const QString stereo = test::five::stereoFifo(dir_);
    QString why;
    QVERIFY2(server_.start(dir_.path(), configuration, stereo, &why), qPrintable(why));
}

void TestMonitorFive::cleanupTestCase() { server_.stop(); }

QByteArray TestMonitorFive::source(const QString &name) const
{
    const SoundSource *s = SoundServer::instance().find(name.toUtf8());
    return s ? s->name : QByteArray();
}

void TestMonitorFive::fiveReceiversAtOnce()
{
    // The two-channel source: 10 m on the left, 12 m on the right.
    const auto feeders = test::five::feeders(dir_, 100);
    for (const auto &f : feeders)
        QVERIFY(f->ok());

    QTRY_VERIFY_WITH_TIMEOUT(!source(QStringLiteral("halvion_stereo")).isEmpty(), 20000);
    AppState state;
    SettingsFile settings{dir_.filePath(QStringLiteral("Halvion.ini")).toStdString()};
    RecordingMessageSink sink;
    MonitorController monitor{state, settings, dir_.filePath(QStringLiteral("data/monitor.sqlite")),
                              [] { return QDateTime::currentMSecsSinceEpoch(); }, sink};
    QVERIFY(monitor.ensureLog());
    monitor.setPerBandMode(true);
    for (BandIndex b = 0; b < 3; ++b) {
        const QByteArray id = source(QStringLiteral("halvion_band%1").arg(b));
        QVERIFY2(!id.isEmpty(), "a pipe source of the test server is not offered as a sound input");
        monitor.setBandLine(b, {id, 0, 640});
    }
    // One two-channel input split into two bands: 10 m from the left, 12 m from the right.
    const QByteArray stereo = source(QStringLiteral("halvion_stereo"));
    QVERIFY(!stereo.isEmpty());
    monitor.setBandLine(4, {stereo, 1, 640});
    monitor.setBandLine(3, {stereo, 2, 640});
    QVERIFY2(monitor.startListening({}), sink.messages.empty() ? "" : qPrintable(sink.messages.back().text));
    QVERIFY(monitor.listening());

    // Rows per band since a slot; every one must be the band's own station with its
    // dashes, from the band's own input (a wrong one is noted for the checks below).
    QStringList wrong;
    const auto rowsSince = [&](qint64 slot) {
        std::map<BandIndex, int> rows;
        for (const SlotMeasurement &m : monitor.log().history(slot * 10000, -1, -1)) {
            // The audio reaches the program through the server's buffers: late, never early.
            const bool onTime = m.offsetSeconds > -0.05 && m.offsetSeconds < 0.6;
            if (!(m.identityMatch() && !m.otherStation() && m.dashesHeard >= 3 && m.input == m.band && onTime))
                wrong << QStringLiteral("slot %1 band %2: %3 heard as %4, %5 dashes, input %6, offset %7 s")
                             .arg(m.slotNumber)
                             .arg(m.band)
                             .arg(m.expected)
                             .arg(m.identified)
                             .arg(m.dashesHeard)
                             .arg(m.input)
                             .arg(m.offsetSeconds);
            ++rows[m.band];
        }
        return rows;
    };
    // What each band has logged since a slot and what its line says, for a failure's message.
    const auto report = [&](qint64 slot) {
        QStringList out;
        const std::map<BandIndex, int> rows = rowsSince(slot);
        for (BandIndex b = 0; b < BandCount; ++b)
            out << QStringLiteral("band %1: %2 rows %3").arg(b).arg(rows.count(b) ? rows.at(b) : 0).arg(monitor.bandInputs().status(b));
        return out.join(QLatin1Char('\n')).toUtf8();
    };
    const auto allHave = [&](qint64 slot, const std::vector<BandIndex> &bands, int count) {
        const std::map<BandIndex, int> rows = rowsSince(slot);
        for (BandIndex b : bands)
            if (rows.count(b) == 0 || rows.at(b) < count)
                return false;
        return true;
    };
    const std::vector<BandIndex> all{0, 1, 2, 3, 4};
    QTRY_VERIFY2_WITH_TIMEOUT(allHave(0, all, 2), report(0).constData(), 80000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

    qInfo("all five bands logging");
    // 15 m's source is removed: its line says so, the other four go on logging.
    feeders[2]->stop();
    QVERIFY(test::PulseServer::unloadSource(QStringLiteral("halvion_band2")));
    qInfo("15 m's source removed");
    // A line changed as soon as the source is gone from the list, most likely before its
    // line has noticed: every input is opened again, the one just removed among them (channel 1 of
    // a one-channel input is the same sound, so 20 m goes on as before). A source still
    // in the list when it is opened is sourceGoneBeforeItOpens' affair.
    QTRY_VERIFY_WITH_TIMEOUT(source(QStringLiteral("halvion_band2")).isEmpty(), 20000);
    monitor.setBandLine(0, {source(QStringLiteral("halvion_band0")), 1, 640});
    qInfo("20 m's line changed");
    const qint64 removed = SlotTiming::slotNumberAt(QDateTime::currentMSecsSinceEpoch()) + 1;
    QTRY_VERIFY2_WITH_TIMEOUT(!monitor.bandInputs().status(2).isEmpty(), report(removed).constData(), 20000);
    // And again once the removal is known.
    monitor.setBandLine(1, {source(QStringLiteral("halvion_band1")), 1, 640});
    QVERIFY(!monitor.bandInputs().status(2).isEmpty());
    const std::vector<BandIndex> others{0, 1, 3, 4};
    QTRY_VERIFY2_WITH_TIMEOUT(allHave(removed, others, 2), report(removed).constData(), 80000);
    QCOMPARE(rowsSince(removed).count(2), std::size_t(0));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    QVERIFY(!monitor.bandInputs().status(2).isEmpty()); // still shown, still tried
    for (BandIndex b : others)
        QVERIFY2(monitor.bandInputs().status(b).isEmpty(), qPrintable(monitor.bandInputs().status(b)));

    monitor.stopListening();
    QVERIFY(!monitor.listening());
}

// An input found in the list that the sound server removes before it is opened, and one
// removed while it opens: either way the input says so at once and nothing waits.
void TestMonitorFive::sourceGoneBeforeItOpens()
{
    QTRY_VERIFY_WITH_TIMEOUT(!source(QStringLiteral("halvion_gone")).isEmpty(), 20000);
    AudioInput input;
    QSignalSpy failed(&input, &AudioInput::failed);
    QVERIFY(input.start("halvion_gone", true));
    QVERIFY(test::PulseServer::unloadSource(QStringLiteral("halvion_gone")));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    QVERIFY2(failed[0][0].toString().contains(QStringLiteral("Gone from the sound server")), qPrintable(failed[0][0].toString()));
    QVERIFY(!input.isRunning());
    // Once the list knows, it is refused at once.
    QTRY_VERIFY_WITH_TIMEOUT(source(QStringLiteral("halvion_gone")).isEmpty(), 5000);
    QVERIFY(!input.start("halvion_gone", true));
    QVERIFY(input.errorText().contains(QStringLiteral("not connected")));
}

QTEST_MAIN(TestMonitorFive)

#include "tst_monitor_five.moc"
