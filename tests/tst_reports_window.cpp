// Reception reports in the program: the dialog refuses what cannot be used and saves
// nothing then, writes only the keys the user changed; with reporting off there is no
// reporter and no UDP socket, even while the monitor hears; turned on, a slot heard live
// reaches a collector on 127.0.0.1 through the monitor's module, a recording's does not,
// and the Beacon Monitor window and the dialog say what went.

#include "form1.h"
#include "frm_beacon_monitor.h"
#include "frm_psk_reporter.h"
#include "ipfix_collector.h"
#include "monitor_controller.h"
#include "program.h"
#include "psk_reporter.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace halvion;
using namespace halvion::test;

namespace {

constexpr qint64 Minute = 60 * 1000;

QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The inodes of this process's open UDP sockets (IPv4 and IPv6).
std::set<QString> udpSockets()
{
    std::set<QString> udp;
    for (const char *table : {"/proc/self/net/udp", "/proc/self/net/udp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n').mid(1)) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() > 9)
                udp.insert(QString::fromLatin1(cols[9]));
        }
    }
    std::set<QString> mine;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        static const QRegularExpression socket(QStringLiteral("socket:\\[(\\d+)\\]"));
        if (const auto m = socket.match(target); m.hasMatch() && udp.count(m.captured(1)))
            mine.insert(m.captured(1));
    }
    return mine;
}

// A slot heard live on 15 m and credited to its station.
SlotMeasurement heardSlot(qint64 slotNumber, int input)
{
    SlotMeasurement m;
    m.slotNumber = slotNumber;
    m.band = 2;
    m.expected = 4;
    m.identified = 4;
    m.callsign = "W6WX";
    m.keyingFound = true;
    m.dashesHeard = 3;
    m.dashSnrDb = {17.4, 7.6, -2.0, NAN};
    m.noiseDb = -50;
    m.input = input;
    return m;
}

struct ProgramRig {
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("Halvion.ini"));
    FakeClockSource clock{12, 0, 25};
    qint64 utc = 1'800'000'000'000 + 25'000;
    Program program{ini.toStdString(), clock};
    ProgramRig()
    {
        program.setMonitorLogPath(dir.filePath(QStringLiteral("data/monitor.sqlite")));
        program.setUtcClock([this] { return utc; });
        program.setReportRandom([] { return 4242u; });
    }
    frmPskReporter *openDialog()
    {
        program.mainWindow()->ReportToPskReporter->trigger();
        return program.pskReporterDialog();
    }
};

} // namespace

class TestReportsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedWithTheReason_data();
    void refusedWithTheReason();
    void onlyChangedKeysWritten();
    void offMeansNoSocketOnMeansReports();
};

void TestReportsWindow::refusedWithTheReason_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<QString>("locator");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("reason");
    const QString server = QStringLiteral("report.pskreporter.info:4739");
    QTest::newRow("on without a callsign") << true << "" << "JO62qm" << server << "Your callsign is needed";
    QTest::newRow("not a callsign") << true << "HELLO" << "JO62qm" << server << "\"HELLO\" is not a callsign";
    QTest::newRow("not a callsign, off") << false << "DL1/" << "" << server << "\"DL1/\" is not a callsign";
    QTest::newRow("on without a locator") << true << "DL1ABC" << "" << server << "Your locator is needed";
    QTest::newRow("locator too short") << true << "DL1ABC" << "JO6" << server << "4 or 6 characters";
    QTest::newRow("locator outside the grid") << true << "DL1ABC" << "ZZ99" << server << "not a Maidenhead locator";
    QTest::newRow("server without a port") << true << "DL1ABC" << "JO62qm" << "report.pskreporter.info" << "host:port";
    QTest::newRow("port out of range") << true << "DL1ABC" << "JO62qm" << "report.pskreporter.info:65536" << "host:port";
}

void TestReportsWindow::refusedWithTheReason()
{
    QFETCH(bool, on);
    QFETCH(QString, callsign);
    QFETCH(QString, locator);
    QFETCH(QString, server);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Halvion.ini"));
    SettingsFile settings{ini.toStdString()};
    frmPskReporter dialog{settings, QString()};
    dialog.Form_Load();
    dialog.PskReporterOn->setChecked(on);
    dialog.PskReporterOn_Click();
    dialog.PskReporterCallsign->setText(callsign);
    dialog.PskReporterLocator->setText(locator);
    dialog.PskReporterServer->setText(server);
    QSignalSpy saved(&dialog, &frmPskReporter::saved);
    QSignalSpy locatorChosen(&dialog, &frmPskReporter::locatorChosen);
    QVERIFY(!dialog.OkButton_Click());
    QVERIFY2(dialog.PskReporterMessage->text().contains(reason), qPrintable(dialog.PskReporterMessage->text()));
    QVERIFY(dialog.PskReporterMessage->text().contains(QStringLiteral("Nothing was saved")));
    QVERIFY(!dialog.PskReporterMessage->isHidden());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(locatorChosen.count(), 0);
    QVERIFY(!QFile::exists(ini));
}

void TestReportsWindow::onlyChangedKeysWritten()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Halvion.ini"));
    SettingsFile settings{ini.toStdString()};
    {
        frmPskReporter dialog{settings, QStringLiteral("JO62qm")};
        dialog.Form_Load();
        QCOMPARE(dialog.PskReporterLocator->text(), QStringLiteral("JO62qm")); // My Station's
        QVERIFY(!dialog.PskReporterCallsign->isEnabled());
        QVERIFY(dialog.OkButton_Click()); // nothing changed: nothing written
        QVERIFY(!QFile::exists(ini));
    }
    frmPskReporter dialog{settings, QStringLiteral("JO62qm")};
    dialog.Form_Load();
    dialog.PskReporterOn->setChecked(true);
    dialog.PskReporterOn_Click();
    dialog.PskReporterCallsign->setText(QStringLiteral(" dl1abc "));
    dialog.PskReporterLocator->setText(QStringLiteral("jo62QM"));
    QSignalSpy saved(&dialog, &frmPskReporter::saved);
    QSignalSpy locatorChosen(&dialog, &frmPskReporter::locatorChosen);
    QVERIFY(dialog.OkButton_Click());
    const QByteArray text = fileText(ini);
    QVERIFY2(text.contains("PskReporterEnabled=True") && text.contains("PskReporterCallsign=DL1ABC"), text.constData());
    // The server and the antenna were left as they were, the locator is My Station's own.
    QVERIFY2(!text.contains("PskReporterServer") && !text.contains("PskReporterAntenna") && !text.contains("Locator"), text.constData());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(locatorChosen.count(), 0); // the same locator, written the usual way
}

void TestReportsWindow::offMeansNoSocketOnMeansReports()
{
    IpfixCollector collector;
    QVERIFY(collector.ok());
    const std::set<QString> before = udpSockets();
    ProgramRig rig;
    qint64 reportNow = rig.utc;
    rig.program.setReportClock([&reportNow] { return reportNow; });
    rig.program.start();
    Form1 *form = rig.program.mainWindow();
    QVERIFY(form->ReportToPskReporter);

    // Off: the monitor hears, nothing is made, no socket is opened.
    form->BeaconMonitorMenu->trigger();
    frmBeaconMonitor *window = rig.program.monitor().monitorWindow();
    QVERIFY(window);
    Q_EMIT rig.program.monitor().engine().measured(heardSlot(rig.utc / 10000, 0));
    QVERIFY(!rig.program.pskReporter());
    QCOMPARE(udpSockets(), before);
    QVERIFY(window->ReportStatus->isHidden());

    // On through the dialog, with a locator typed there: it becomes My Station.
    frmPskReporter *dialog = rig.openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->PskReporterState->text(), QStringLiteral("Off: nothing is sent."));
    dialog->PskReporterOn->setChecked(true);
    dialog->PskReporterOn_Click();
    dialog->PskReporterCallsign->setText(QStringLiteral("DL1ABC"));
    dialog->PskReporterLocator->setText(QStringLiteral("JO62qm"));
    dialog->PskReporterAntenna->setText(QStringLiteral("dipole"));
    dialog->PskReporterServer->setText(collector.server());
    QVERIFY(dialog->OkButton_Click());
    QCOMPARE(form->MyStation().text, std::string("JO62qm"));
    PskReporter *reporter = rig.program.pskReporter();
    QVERIFY(reporter);
    QCOMPARE(udpSockets().size(), before.size() + 1); // the count sees the socket it must not find above
    QVERIFY(!window->ReportStatus->isHidden());
    QVERIFY2(window->ReportStatus->text().contains(QStringLiteral("first report")), qPrintable(window->ReportStatus->text()));

    // A slot heard live goes, one from a recording does not; five minutes later they go.
    const qint64 slot = rig.utc / 10000;
    Q_EMIT rig.program.monitor().engine().measured(heardSlot(slot, 2));
    SlotMeasurement recorded = heardSlot(slot + 1, -1);
    recorded.callsign = "KH6RS";
    Q_EMIT rig.program.monitor().engine().measured(recorded);
    reportNow += 6 * Minute;
    reporter->SendTimer_Timer();
    QTRY_COMPARE(collector.poll(), 1);
    QCOMPARE(collector.senderPorts[0], reporter->localPort());
    IpfixDecoder decoder;
    QString why;
    const auto m = decoder.decode(collector.datagrams[0], &why);
    QVERIFY2(m, qPrintable(why));
    QCOMPARE(m->records.size(), std::size_t(2));
    const IpfixRecord &receiver = m->records[0];
    using namespace PskIpfix;
    QCOMPARE(receiver.text(EnterpriseNumber, ReceiverCallsign), QStringLiteral("DL1ABC"));
    QCOMPARE(receiver.text(EnterpriseNumber, ReceiverLocator), QStringLiteral("JO62qm"));
    QCOMPARE(receiver.text(EnterpriseNumber, DecoderSoftware), QStringLiteral("Halvion " HALVION_VERSION));
    QCOMPARE(receiver.text(EnterpriseNumber, AntennaInformation), QStringLiteral("dipole"));
    const IpfixRecord &sender = m->records[1];
    QCOMPARE(sender.text(EnterpriseNumber, SenderCallsign), QStringLiteral("W6WX"));
    QCOMPARE(sender.number(EnterpriseNumber, Frequency), 21150000u);
    QCOMPARE(sender.number(EnterpriseNumber, Snr), 17u);
    QCOMPARE(sender.number(0, FlowStartSeconds), quint64(slot * 10));

    // The window and the dialog say what went.
    QCOMPARE(window->ReportStatus->text(), QStringLiteral("Reported 1 station to PSK Reporter less than a minute ago"));
    reportNow += 2 * Minute + 5000;
    Q_EMIT rig.program.monitor().engine().measured(heardSlot(slot + 18, 2)); // a slot measured: the line moves on
    QCOMPARE(window->ReportStatus->text(), QStringLiteral("Reported 1 station to PSK Reporter 2 min ago"));
    dialog = rig.openDialog();
    QVERIFY(dialog->PskReporterLast->text().contains(QStringLiteral("1 station")));

    // Off again: the reporter and its socket are gone.
    dialog->PskReporterOn->setChecked(false);
    dialog->PskReporterOn_Click();
    QVERIFY(dialog->OkButton_Click());
    QVERIFY(!rig.program.pskReporter());
    QCOMPARE(udpSockets(), before);
    QVERIFY(window->ReportStatus->isHidden());
    form->close();
}

QTEST_MAIN(TestReportsWindow)
#include "tst_reports_window.moc"
