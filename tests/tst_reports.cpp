// Reception reports: which slots make one, the messages as IPFIX collectors read them
// (our own decoder and tshark), and the sender's schedule against a collector on
// 127.0.0.1 with the clock moved by the test: templates, intervals, each station's
// repeats, the size cap, and a server that cannot be found.

#include "ipfix_checks.h"
#include "psk_reporter.h"
#include "slot_reception.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace halvion;
using namespace halvion::test;

namespace {

constexpr qint64 Minute = 60 * 1000;
// A start that lies on no round minute.
constexpr qint64 Start = 1767225600000LL + 37 * Minute + 13 * 1000;

const ReceiverInfo Receiver{"DL1ABC", "JO62qm", "Halvion " HALVION_VERSION, "vertical, 5 m"};

// What the monitor heard, by callsign, frequency and slot start (s): the SNR.
using Heard = std::map<std::tuple<std::string, quint32, quint32>, int>;

Reception reception(const std::string &call, BandIndex band, int snr, qint64 slotStartMs)
{
    return Reception{call, quint32(beaconFrequencyHz(band)), snr, slotStartMs};
}

Reception fromRecord(const IpfixRecord &r)
{
    using namespace PskIpfix;
    Reception out;
    out.callsign = r.text(EnterpriseNumber, SenderCallsign).toStdString();
    out.frequencyHz = quint32(r.number(EnterpriseNumber, Frequency));
    out.snrDb = qint8(quint8(r.number(EnterpriseNumber, Snr)));
    out.slotStartUtcMs = qint64(r.number(0, FlowStartSeconds)) * 1000;
    return out;
}

// The reporter with a clock of the test's, sending to the test's collector.
struct Rig {
    qint64 now = Start;
    quint32 state = 12345;
    IpfixCollector collector;
    PskReporter reporter{[this] { return now; }, [this] { return state = state * 1664525u + 1013904223u; }};
    std::vector<qint64> sentAt; // when each datagram went
    std::vector<int> sentStations;
    Heard heard;

    explicit Rig(quint32 seed = 12345) : state(seed)
    {
        reporter.apply(Receiver, collector.server());
        QObject::connect(&reporter, &PskReporter::reported, &reporter, [this](int n) {
            sentAt.push_back(now);
            sentStations.push_back(n);
        });
    }
    void hear(const Reception &r)
    {
        heard[{r.callsign, r.frequencyHz, quint32(r.slotStartUtcMs / 1000)}] = r.snrDb;
        reporter.add(r);
    }
    // Moves the clock to `to`, waking the reporter whenever its timer would.
    void runTo(qint64 to)
    {
        while (reporter.schedule().nextDueUtcMs() <= to) {
            now = std::max(now, reporter.schedule().nextDueUtcMs());
            reporter.SendTimer_Timer();
            if (reporter.lookingUp() && !QTest::qWaitFor([this] { return !reporter.lookingUp(); }, 20000))
                return;
        }
        now = to;
    }
    // Every datagram sent has arrived.
    bool allArrived() { return collector.poll() == int(sentAt.size()); }
};

// Every beacon on every band in its slot, from `from` to `to`, with an SNR that depends
// on the station, the band and the hour.
void hearSchedule(Rig &rig, qint64 from, qint64 to, const std::function<int(int, BandIndex, qint64)> &snr)
{
    for (qint64 slot = from / 10000; slot * 10000 < to; ++slot) {
        rig.runTo(slot * 10000 + 9000);
        for (BandIndex b = 0; b < BandCount; ++b) {
            const int station = int(((slot - b) % BeaconCount + BeaconCount) % BeaconCount);
            rig.hear(reception(std::string(BeaconCatalogue::Beacons[std::size_t(station)].callsign), b, snr(station, b, slot * 10000), slot * 10000));
        }
    }
}

// Decodes every datagram in turn; the failure's reason in *why.
std::vector<IpfixMessage> decodeAll(const std::vector<QByteArray> &datagrams, QString *why)
{
    IpfixDecoder decoder;
    std::vector<IpfixMessage> out;
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        QString reason;
        const auto m = decoder.decode(datagrams[i], &reason);
        if (!m) {
            *why = QStringLiteral("datagram %1: %2").arg(i).arg(reason);
            return {};
        }
        out.push_back(*m);
    }
    return out;
}

bool hasTemplates(const IpfixMessage &m)
{
    bool receiver = false, sender = false;
    for (const IpfixTemplate &t : m.templates) {
        receiver |= t.id == PskIpfix::ReceiverTemplateId && t.options && t.scopeCount == 1;
        sender |= t.id == PskIpfix::SenderTemplateId && !t.options;
    }
    return receiver && sender;
}

// The size of the smallest sender record the tests send.
constexpr std::size_t SmallestRecord = 1 + 4 + 4 + 1 + 3 + 1 + 4;

} // namespace

class TestReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whichSlotsAreReported_data();
    void whichSlotsAreReported();
    void messagesDecode_data();
    void messagesDecode();
    void scheduleOverHours();
    void stationHeardEveryCycle_data();
    void stationHeardEveryCycle();
    void fullDatagramsGoAtOnce();
    void serverNotFound();

private:
    QTemporaryDir dir_;
};

void TestReports::whichSlotsAreReported_data()
{
    QTest::addColumn<SlotMeasurement>("slot");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<int>("snr");

    SlotMeasurement heard;
    heard.slotNumber = 176722560; // 2026-01-01 00:00:00 UTC
    heard.band = 2;
    heard.expected = 5;
    heard.identified = 5;
    heard.callsign = "KH6RS";
    heard.keyingFound = true;
    heard.dashesHeard = 2;
    heard.dashSnrDb = {12.6, 2.4, NAN, NAN};
    heard.noiseDb = -60;
    heard.input = 3;
    QTest::newRow("heard live") << heard << true << 13;

    SlotMeasurement negative = heard;
    negative.dashSnrDb = {-7.5, NAN, NAN, NAN};
    negative.dashesHeard = 1;
    QTest::newRow("weak, rounded away from zero") << negative << true << -8;

    SlotMeasurement recording = heard;
    recording.input = -1;
    QTest::newRow("a recording") << recording << false << 0;

    SlotMeasurement notHeard = heard;
    notHeard.dashesHeard = 0;
    notHeard.keyingFound = false;
    QTest::newRow("not heard") << notHeard << false << 0;

    // Another station's callsign that matched, but without the confidence to credit it.
    SlotMeasurement unsure = heard;
    unsure.identified = 7;
    unsure.callsign = "4X6TU";
    unsure.keyingFound = false;
    QTest::newRow("another station, unsure") << unsure << false << 0;

    SlotMeasurement other = unsure;
    other.keyingFound = true;
    QTest::newRow("another station, confident") << other << true << 13;

    SlotMeasurement noSnr = heard;
    noSnr.dashSnrDb[0] = NAN;
    QTest::newRow("100-W dash unmeasured") << noSnr << false << 0;
}

void TestReports::whichSlotsAreReported()
{
    QFETCH(SlotMeasurement, slot);
    QFETCH(bool, reported);
    QFETCH(int, snr);
    const std::optional<Reception> r = liveReception(slot);
    QCOMPARE(r.has_value(), reported);
    if (!r)
        return;
    QCOMPARE(r->callsign, slot.callsign);
    QCOMPARE(r->frequencyHz, 21150000u); // 15 m's beacon frequency
    QCOMPARE(r->snrDb, snr);
    QCOMPARE(r->slotStartUtcMs, 1767225600000LL);
}

void TestReports::messagesDecode_data()
{
    QTest::addColumn<ReceiverInfo>("receiver");
    QTest::addColumn<std::vector<Reception>>("senders");
    QTest::addColumn<bool>("templates");

    const qint64 t = Start;
    QTest::newRow("templates, one station") << Receiver << std::vector<Reception>{reception("4U1UN", 0, 14, t)} << true;
    QTest::newRow("no templates, five") << Receiver
                                        << std::vector<Reception>{reception("4U1UN", 0, 14, t), reception("VE8AT", 1, -3, t),
                                                                  reception("W6WX", 2, 0, t), reception("KH6RS", 3, 31, t),
                                                                  reception("ZL6B", 4, -20, t)}
                                        << false;
    // Strings of every length round the one-byte length's end, and none at all.
    QTest::newRow("empty antenna and no station") << ReceiverInfo{"DL1ABC", "JO62", "Halvion " HALVION_VERSION, ""}
                                                  << std::vector<Reception>{} << true;
    QTest::newRow("254-byte antenna") << ReceiverInfo{"DL1ABC", "JO62qm", "Halvion", std::string(254, 'a')}
                                      << std::vector<Reception>{reception("OH2B", 2, 5, t)} << true;
    QTest::newRow("255-byte antenna") << ReceiverInfo{"DL1ABC", "JO62qm", "Halvion", std::string(255, 'b')}
                                      << std::vector<Reception>{reception("OH2B", 2, 5, t)} << true;
    QTest::newRow("300-byte antenna") << ReceiverInfo{"DL1ABC", "JO62qm", "Halvion", std::string(300, 'c')}
                                      << std::vector<Reception>{reception("CS3B", 4, 127, t), reception("LU4AA", 0, -128, t)} << true;
    QTest::newRow("slashed callsigns") << ReceiverInfo{"VK2/DL1ABC/P", "QF56", "Halvion", "loop"}
                                       << std::vector<Reception>{reception("YV5B", 1, 7, t), reception("OA4B/B", 3, 2, t)} << true;
}

void TestReports::messagesDecode()
{
    QFETCH(ReceiverInfo, receiver);
    QFETCH(std::vector<Reception>, senders);
    QFETCH(bool, templates);

    std::vector<QByteArray> datagrams;
    if (!templates) // a collector needs the templates once before the data
        datagrams.push_back(IpfixWriter::message(receiver, {}, true, 1000, 0, 77));
    const quint32 sequence = templates ? 42 : 1;
    datagrams.push_back(IpfixWriter::message(receiver, senders, templates, quint32(Start / 1000), sequence, 77));
    const QByteArray &bytes = datagrams.back();
    QCOMPARE(std::size_t(bytes.size()), IpfixWriter::messageSize(receiver, [&] {
                 std::size_t n = 0;
                 for (const Reception &r : senders)
                     n += IpfixWriter::senderRecordSize(r);
                 return n;
             }(), templates));

    QString why;
    const std::vector<IpfixMessage> all = decodeAll(datagrams, &why);
    QVERIFY2(!all.empty(), qPrintable(why));
    const IpfixMessage &m = all.back();
    QCOMPARE(m.sequence, sequence);
    QCOMPARE(m.domain, 77u);
    QCOMPARE(m.exportSeconds, quint32(Start / 1000));
    QCOMPARE(hasTemplates(m), templates);
    if (templates) {
        // The enterprise's fields, each marked with its number and of variable length where text.
        for (const IpfixTemplate &tp : m.templates)
            for (const FieldSpec &f : tp.fields)
                if (f.id != PskIpfix::FlowStartSeconds)
                    QCOMPARE(f.enterprise, PskIpfix::EnterpriseNumber);
    }
    QCOMPARE(m.records.size(), senders.size() + 1);
    const IpfixRecord &r = m.records.front();
    QCOMPARE(r.templateId, PskIpfix::ReceiverTemplateId);
    using namespace PskIpfix;
    QCOMPARE(r.text(EnterpriseNumber, ReceiverCallsign).toStdString(), receiver.callsign);
    QCOMPARE(r.text(EnterpriseNumber, ReceiverLocator).toStdString(), receiver.locator);
    QCOMPARE(r.text(EnterpriseNumber, DecoderSoftware).toStdString(), receiver.software);
    QCOMPARE(r.text(EnterpriseNumber, AntennaInformation).toStdString(), receiver.antenna);
    for (std::size_t i = 0; i < senders.size(); ++i) {
        const IpfixRecord &s = m.records[i + 1];
        QCOMPARE(s.templateId, SenderTemplateId);
        QCOMPARE(fromRecord(s), Reception(senders[i].callsign, senders[i].frequencyHz, senders[i].snrDb,
                                          senders[i].slotStartUtcMs / 1000 * 1000));
        QCOMPARE(s.text(EnterpriseNumber, Mode), QStringLiteral("CW"));
        QCOMPARE(s.number(EnterpriseNumber, InformationSource), 1u);
    }
    checkWithTshark(dir_, datagrams, all);
    checkWithIpfixDump(dir_, datagrams, all);
}

void TestReports::scheduleOverHours()
{
    Rig rig;
    const qint64 end = Start + 150 * Minute;
    hearSchedule(rig, Start, end, [](int station, BandIndex band, qint64) { return station + band - 10; });
    rig.runTo(end);
    QTRY_VERIFY(rig.allArrived());
    QString why;
    const std::vector<IpfixMessage> ms = decodeAll(rig.collector.datagrams, &why);
    QVERIFY2(!ms.empty(), qPrintable(why));
    // 90 stations and bands, at most 18 callsigns a datagram: five datagrams, then none
    // until the repeats an hour later.
    QVERIFY2(ms.size() >= 10, qPrintable(QString::number(ms.size())));

    // One source port, one domain, sequence numbers counting the records before.
    quint32 records = 0;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        QCOMPARE(rig.collector.senderPorts[i], rig.reporter.localPort());
        QCOMPARE(ms[i].domain, ms[0].domain);
        QCOMPARE(ms[i].sequence, records);
        records += quint32(ms[i].records.size());
    }
    // Templates in the first three, then only once an hour has passed since the last ones.
    qint64 lastTemplates = 0;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        const qint64 at = rig.sentAt[i];
        const bool expected = i < 3 || at - lastTemplates >= 60 * Minute;
        QVERIFY2(hasTemplates(ms[i]) == expected, qPrintable(QStringLiteral("datagram %1 at %2 min").arg(i).arg((at - Start) / Minute)));
        if (expected)
            lastTemplates = at;
    }
    QVERIFY(hasTemplates(ms[3]) == false);
    // None before five minutes, then at most one each five minutes (none is full here),
    // off any round time: the intervals are not all alike.
    QVERIFY(rig.sentAt[0] >= Start + 5 * Minute);
    std::set<qint64> gaps;
    for (std::size_t i = 1; i < ms.size(); ++i) {
        QVERIFY(rig.sentAt[i] - rig.sentAt[i - 1] >= 5 * Minute);
        gaps.insert(rig.sentAt[i] - rig.sentAt[i - 1]);
        QCOMPARE(ms[i].exportSeconds, quint32(rig.sentAt[i] / 1000));
    }
    QVERIFY(gaps.size() > 3);

    // Every record is something heard; each callsign at most once in five minutes, each
    // station on a band at most once an hour with the SNR as steady as here; every
    // station on every band reported.
    std::map<std::string, qint64> callsignAt;
    std::map<std::pair<std::string, quint32>, std::vector<qint64>> bandAt;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        const IpfixRecord &receiver = ms[i].records.front();
        QCOMPARE(receiver.text(PskIpfix::EnterpriseNumber, PskIpfix::ReceiverCallsign), QStringLiteral("DL1ABC"));
        QCOMPARE(receiver.text(PskIpfix::EnterpriseNumber, PskIpfix::DecoderSoftware), QStringLiteral("Halvion " HALVION_VERSION));
        for (std::size_t k = 1; k < ms[i].records.size(); ++k) {
            const Reception r = fromRecord(ms[i].records[k]);
            const auto heard = rig.heard.find({r.callsign, r.frequencyHz, quint32(r.slotStartUtcMs / 1000)});
            QVERIFY2(heard != rig.heard.end(), r.callsign.c_str());
            QCOMPARE(r.snrDb, heard->second);
            QVERIFY(r.slotStartUtcMs <= rig.sentAt[i] && r.slotStartUtcMs > rig.sentAt[i] - 60 * Minute);
            if (const auto last = callsignAt.find(r.callsign); last != callsignAt.end())
                QVERIFY2(rig.sentAt[i] - last->second >= 5 * Minute, r.callsign.c_str());
            callsignAt[r.callsign] = rig.sentAt[i];
            bandAt[{r.callsign, r.frequencyHz}].push_back(rig.sentAt[i]);
        }
    }
    QCOMPARE(bandAt.size(), std::size_t(BeaconCount * BandCount));
    for (const auto &[key, times] : bandAt) {
        QVERIFY2(times.size() >= 2 && times.size() <= 3, key.first.c_str());
        for (std::size_t i = 1; i < times.size(); ++i)
            QVERIFY2(times[i] - times[i - 1] >= 60 * Minute && times[i] - times[i - 1] <= 90 * Minute, key.first.c_str());
    }
    checkWithTshark(dir_, rig.collector.datagrams, ms);
    checkWithIpfixDump(dir_, rig.collector.datagrams, ms);
}

void TestReports::stationHeardEveryCycle_data()
{
    QTest::addColumn<QList<int>>("snrByHalfHour");
    QTest::addColumn<int>("firstHour");
    QTest::addColumn<int>("threeHours");
    QTest::newRow("steady") << QList<int>{10, 10, 10, 10, 10, 10} << 1 << 3;
    QTest::newRow("a few dB either way") << QList<int>{10, 13, 8, 12, 15, 10} << 1 << 3;
    QTest::newRow("6 dB stronger after half an hour") << QList<int>{10, 16, 16, 16, 16, 16} << 2 << 4;
    QTest::newRow("fading in and out") << QList<int>{-5, 10, -5, 10, -5, 10} << 2 << 6;
}

void TestReports::stationHeardEveryCycle()
{
    QFETCH(QList<int>, snrByHalfHour);
    QFETCH(int, firstHour);
    QFETCH(int, threeHours);
    Rig rig;
    // 4U1UN on 20 m, heard every three minutes.
    const qint64 end = Start + 180 * Minute;
    for (qint64 t = Start + 10000; t < end; t += 3 * Minute) {
        rig.runTo(t + 9000);
        rig.hear(reception("4U1UN", 0, snrByHalfHour[qsizetype((t - Start) / (30 * Minute))], t));
    }
    rig.runTo(end);
    QTRY_VERIFY(rig.allArrived());
    QString why;
    const std::vector<IpfixMessage> ms = decodeAll(rig.collector.datagrams, &why);
    QVERIFY2(!ms.empty(), qPrintable(why));
    int inFirstHour = 0;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        QCOMPARE(ms[i].records.size(), std::size_t(2));
        if (rig.sentAt[i] < Start + 60 * Minute)
            ++inFirstHour;
    }
    QCOMPARE(inFirstHour, firstHour);
    QCOMPARE(int(ms.size()), threeHours);
}

void TestReports::fullDatagramsGoAtOnce()
{
    Rig rig;
    // 150 stations heard in the first minute: more than one datagram holds.
    std::set<std::string> calls;
    for (int i = 0; i < 150; ++i) {
        const std::string call = "K" + std::to_string(i % 10) + std::string(1, char('A' + i / 26 % 26)) + std::string(1, char('A' + i % 26)) + (i % 3 ? "X" : "");
        calls.insert(call);
        rig.hear(reception(call, BandIndex(i % BandCount), i % 40 - 20, Start + (i / 30) * 10000));
    }
    QCOMPARE(calls.size(), std::size_t(150));
    rig.runTo(Start + 4 * Minute);
    QTRY_VERIFY(rig.allArrived());
    QVERIFY(rig.sentAt.size() >= 2);
    rig.runTo(Start + 6 * Minute);
    QTRY_VERIFY(rig.allArrived());
    QString why;
    const std::vector<IpfixMessage> ms = decodeAll(rig.collector.datagrams, &why);
    QVERIFY2(!ms.empty(), qPrintable(why));
    std::multiset<std::string> reported;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        const std::size_t size = std::size_t(rig.collector.datagrams[i].size());
        QVERIFY(size <= ReportSchedule::MaxDatagramBytes);
        // Before its time only a datagram that had no room for one more station.
        if (rig.sentAt[i] < Start + 5 * Minute)
            QVERIFY2(size + SmallestRecord > ReportSchedule::MaxDatagramBytes, qPrintable(QString::number(size)));
        for (std::size_t k = 1; k < ms[i].records.size(); ++k)
            reported.insert(fromRecord(ms[i].records[k]).callsign);
    }
    QVERIFY(rig.sentAt.back() >= Start + 5 * Minute); // the rest waited
    QCOMPARE(reported, std::multiset<std::string>(calls.begin(), calls.end()));
    checkWithTshark(dir_, rig.collector.datagrams, ms);
    checkWithIpfixDump(dir_, rig.collector.datagrams, ms);
}

void TestReports::serverNotFound()
{
    Rig rig;
    // A name no resolver is asked about: a label longer than 63 characters is refused at once.
    const QString nowhere = QString(70, QLatin1Char('x')) + QStringLiteral(".example:4739");
    rig.reporter.apply(Receiver, nowhere);
    QSignalSpy status(&rig.reporter, &PskReporter::statusChanged);
    // Two hours of every beacon on 20 m, heard while the name cannot be found.
    const qint64 outage = Start + 120 * Minute;
    for (qint64 slot = Start / 10000 + 1; slot * 10000 < outage; ++slot) {
        rig.runTo(slot * 10000 + 9000);
        rig.hear(reception(std::string(BeaconCatalogue::Beacons[std::size_t(slot % BeaconCount)].callsign), 0, 5, slot * 10000));
        if (rig.now >= Start + 10 * Minute)
            QTRY_VERIFY(!rig.reporter.errorText().isEmpty()); // the look-up's answer, once asked
    }
    QVERIFY(rig.sentAt.empty());
    QVERIFY2(rig.reporter.statusText().contains(QStringLiteral("could not be found")), qPrintable(rig.reporter.statusText()));
    QVERIFY(rig.reporter.statusText().contains(QStringLiteral("listening goes on")));
    QVERIFY(rig.reporter.schedule().waiting() <= std::size_t(BeaconCount));

    // The server is back: what goes is the last hour's, nothing older.
    rig.reporter.apply(Receiver, rig.collector.server());
    rig.runTo(outage + 6 * Minute);
    QTRY_VERIFY(rig.allArrived());
    QCOMPARE(rig.sentAt.size(), std::size_t(1));
    QString why;
    const std::vector<IpfixMessage> ms = decodeAll(rig.collector.datagrams, &why);
    QVERIFY2(!ms.empty(), qPrintable(why));
    QVERIFY(hasTemplates(ms[0]));
    QCOMPARE(ms[0].records.size(), std::size_t(BeaconCount + 1));
    for (std::size_t k = 1; k < ms[0].records.size(); ++k)
        QVERIFY(fromRecord(ms[0].records[k]).slotStartUtcMs >= rig.sentAt[0] - 60 * Minute);
    QVERIFY(rig.reporter.errorText().isEmpty());
    QVERIFY(rig.reporter.statusText().startsWith(QStringLiteral("Reported 18 stations to PSK Reporter")));
}

QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
