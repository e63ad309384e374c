// Not a test: the "Report To PSK Reporter..." dialog and the Beacon Monitor window with
// a report just sent to a collector on 127.0.0.1, to look at them
// (scripts/make_reports_shot.sh).

#include "frm_psk_reporter.h"
#include "ipfix_collector.h"
#include "monitor_controller.h"
#include "psk_reporter.h"
#include "radio_settings.h"
#include "settings_file.h"

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>

using namespace halvion;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SettingsFile settings{dir.filePath(QStringLiteral("Halvion.ini")).toStdString()};
    test::IpfixCollector collector;
    settings.write({{"PskReporterEnabled", "True"},
                    {"PskReporterCallsign", "DL1ABC"},
                    {"PskReporterAntenna", "vertical, 5 m above ground"},
                    {"PskReporterServer", collector.server().toStdString()}});

    qint64 now = QDateTime::currentMSecsSinceEpoch() - 8 * 60 * 1000;
    PskReporter reporter{[&now] { return now; }, [] { return 7u; }};
    reporter.apply({"DL1ABC", "JO62qm", "Halvion " HALVION_VERSION, "vertical, 5 m above ground"}, collector.server());
    for (int i = 0; i < 14; ++i)
        reporter.add({std::string(BeaconCatalogue::beacon(i).callsign), quint32(beaconFrequencyHz(i % BandCount)), 3 + i,
                      now - (14 - i) * 10000});
    now += 6 * 60 * 1000;
    reporter.SendTimer_Timer();
    now = QDateTime::currentMSecsSinceEpoch();

    frmPskReporter dialog{settings, QStringLiteral("JO62qm")};
    dialog.Form_Load();
    dialog.showStatus(reporter.lastReportText(), reporter.statusText());
    dialog.move(40, 40);
    dialog.show();

    AppState state;
    RecordingMessageSink sink;
    MonitorController monitor{state, settings, dir.filePath(QStringLiteral("monitor.sqlite")),
                              [] { return QDateTime::currentMSecsSinceEpoch(); }, sink};
    monitor.setReportStatusSource([&reporter] { return reporter.statusText(); });
    monitor.openMonitor();
    Q_EMIT monitor.reportsChanged();
    return app.exec();
}
