// Reception reports end to end: the whole program with reporting on and five receivers
// heard live through a PulseAudio server of the test's own (three pipe sources and a
// two-channel one, as the five-receiver monitor test has them), reporting to a collector
// on 127.0.0.1. Once every band has logged its stations, the reporter's clock is moved
// past its first interval: the datagram that arrives must decode (ours, tshark,
// ipfixDump), carry the templates, and hold exactly the stations the monitor logged as
// heard, each with its band's frequency, its 100-W dash's SNR and its slot; nothing
// goes before the interval is over. Skipped where pulseaudio is missing.

#include "five_receivers.h"
#include "form1.h"
#include "ipfix_checks.h"
#include "monitor_controller.h"
#include "program.h"
#include "psk_reporter.h"
#include "pulse_server.h"
#include "radio_settings.h"
#include "settings_file.h"
#include "sound_server.h"

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <map>
#include <set>

using namespace halvion;
using namespace halvion::test;

namespace {

constexpr qint64 Minute = 60 * 1000;

} // namespace

class TestReportsLive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fiveReceiversReport();

private:
    QTemporaryDir dir_;
    test::PulseServer server_;
};

void TestReportsLive::initTestCase()
{
    if (test::PulseServer::program().isEmpty())
        QSKIP("pulseaudio is not installed (scripts/setup.sh installs it)");
    QVERIFY(dir_.isValid());
    std::signal(SIGPIPE, SIG_IGN);
    const QString configuration = five::configuration(dir_);
    const QString stereo = five::stereoFifo(dir_);
    QString why;
    QVERIFY2(server_.start(dir_.path(), configuration, stereo, &why), qPrintable(why));
}

void TestReportsLive::cleanupTestCase() { server_.stop(); }

void TestReportsLive::fiveReceiversReport()
{
    IpfixCollector collector;
    QVERIFY(collector.ok());
    const QString ini = dir_.filePath(QStringLiteral("Halvion.ini"));
    {
        SettingsFile settings{ini.toStdString()};
        QVERIFY(settings.write({{"PskReporterEnabled", "True"},
                                {"PskReporterCallsign", "DL1ABC"},
                                {"PskReporterAntenna", "five dipoles"},
                                {"PskReporterServer", collector.server().toStdString()},
                                {"MyLocator", "JO62qm"}}));
    }
    const auto feeders = five::feeders(dir_, 300);
    for (const auto &f : feeders)
        QVERIFY(f->ok());
    // At the end, even a failed one, the sources go first: a source the server no longer
    // reads would hold its feeder's writes (and the feeder's end) for ever.
    struct SourcesGone {
        ~SourcesGone()
        {
            for (const char *name : {"halvion_band0", "halvion_band1", "halvion_band2", "halvion_stereo"})
                test::PulseServer::unloadSource(QString::fromLatin1(name));
        }
    } sourcesGone;

    FakeClockSource clock{12, 0, 25};
    Program program{ini.toStdString(), clock};
    program.setMonitorLogPath(dir_.filePath(QStringLiteral("data/monitor.sqlite")));
    // The monitor dates its audio by the real clock; the reporter's runs with it, moved on
    // when the test wants its interval over.
    qint64 shift = 0;
    program.setReportClock([&shift] { return QDateTime::currentMSecsSinceEpoch() + shift; });
    program.start();
    PskReporter *reporter = program.pskReporter();
    QVERIFY(reporter);

    MonitorController &monitor = program.monitor();
    monitor.setPerBandMode(true);
    const auto source = [](const QString &name) {
        const SoundSource *s = SoundServer::instance().find(name.toUtf8());
        return s ? s->name : QByteArray();
    };
    // The server's source list arrives on its own thread, a moment after the sources are made.
    QTRY_VERIFY_WITH_TIMEOUT(!source(QStringLiteral("halvion_stereo")).isEmpty(), 20000);
    for (BandIndex b = 0; b < 3; ++b) {
        const QByteArray id = source(QStringLiteral("halvion_band%1").arg(b));
        QVERIFY(!id.isEmpty());
        monitor.setBandLine(b, {id, 0, 640});
    }
    const QByteArray stereo = source(QStringLiteral("halvion_stereo"));
    QVERIFY(!stereo.isEmpty());
    monitor.setBandLine(4, {stereo, 1, 640});
    monitor.setBandLine(3, {stereo, 2, 640});
    QVERIFY(monitor.startListening({}));

    // Every band has logged two of its stations heard.
    const auto heardRows = [&] {
        std::vector<SlotMeasurement> rows;
        for (const SlotMeasurement &m : monitor.log().history(0, -1, -1))
            if (m.heard() && m.input >= 0)
                rows.push_back(m);
        return rows;
    };
    const auto everyBandHeard = [&] {
        std::map<BandIndex, int> perBand;
        for (const SlotMeasurement &m : heardRows())
            ++perBand[m.band];
        return perBand.size() == std::size_t(BandCount)
               && std::all_of(perBand.begin(), perBand.end(), [](const auto &p) { return p.second >= 2; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(everyBandHeard(), 90000);
    QCOMPARE(collector.poll(), 0); // the interval is not over
    monitor.stopListening();
    monitor.engine().waitForIdle(); // every slot cut before the stop is measured, logged and reported
    const std::vector<SlotMeasurement> rows = heardRows();

    shift = ReportSchedule::IntervalMs + ReportSchedule::JitterMs;
    reporter->SendTimer_Timer();
    QTRY_COMPARE(collector.poll(), 1);
    QString why;
    IpfixDecoder decoder;
    const auto m = decoder.decode(collector.datagrams[0], &why);
    QVERIFY2(m, qPrintable(why));
    QCOMPARE(m->sequence, 0u);
    QCOMPARE(m->templates.size(), std::size_t(2));
    using namespace PskIpfix;
    const IpfixRecord &receiver = m->records.front();
    QCOMPARE(receiver.text(EnterpriseNumber, ReceiverCallsign), QStringLiteral("DL1ABC"));
    QCOMPARE(receiver.text(EnterpriseNumber, ReceiverLocator), QStringLiteral("JO62qm"));
    QCOMPARE(receiver.text(EnterpriseNumber, DecoderSoftware), QStringLiteral("Halvion " HALVION_VERSION));
    QCOMPARE(receiver.text(EnterpriseNumber, AntennaInformation), QStringLiteral("five dipoles"));

    // The stations heard, the latest reading of each on each band; one band per callsign
    // in a datagram.
    std::map<std::pair<QString, quint32>, const SlotMeasurement *> latest;
    for (const SlotMeasurement &row : rows) {
        const auto key = std::make_pair(QString::fromStdString(row.callsign), quint32(beaconFrequencyHz(row.band)));
        if (!latest.count(key) || latest[key]->slotNumber < row.slotNumber)
            latest[key] = &row;
    }
    std::set<QString> callsigns;
    for (const auto &[key, row] : latest)
        callsigns.insert(key.first);
    QCOMPARE(m->records.size(), callsigns.size() + 1);
    std::set<QString> reported;
    for (std::size_t i = 1; i < m->records.size(); ++i) {
        const IpfixRecord &r = m->records[i];
        const QString call = r.text(EnterpriseNumber, SenderCallsign);
        QVERIFY2(reported.insert(call).second, qPrintable(call));
        const auto it = latest.find({call, quint32(r.number(EnterpriseNumber, Frequency))});
        QVERIFY2(it != latest.end(), qPrintable(call));
        const SlotMeasurement &row = *it->second;
        QCOMPARE(qint8(quint8(r.number(EnterpriseNumber, Snr))), qint8(std::lround(row.dashSnrDb[0])));
        QCOMPARE(r.number(0, FlowStartSeconds), quint64(row.slotStartUtcMs() / 1000));
        QCOMPARE(r.text(EnterpriseNumber, Mode), QStringLiteral("CW"));
        QCOMPARE(r.number(EnterpriseNumber, InformationSource), 1u);
    }
    checkWithTshark(dir_, collector.datagrams, {*m});
    checkWithIpfixDump(dir_, collector.datagrams, {*m});
    program.mainWindow()->close();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestReportsLive test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reports_live.moc"
