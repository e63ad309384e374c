#include "frm_psk_reporter.h"

#include "locator.h"
#include "option_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace halvion {

frmPskReporter::frmPskReporter(SettingsFile &settings, const QString &myLocator, QWidget *parent)
    : QDialog(parent), settings_(settings), myLocator_(myLocator)
{
    setObjectName(QStringLiteral("frmPskReporter"));
    setWindowTitle(QStringLiteral("Halvion - Report To PSK Reporter"));

    PskReporterOn = new QCheckBox(QStringLiteral("Report The Beacons The Monitor Hears To PSK Reporter"), this);
    PskReporterOn->setObjectName(QStringLiteral("PskReporterOn"));
    auto *note = plainTextLine(QStringLiteral("PskReporterNote"), this);
    note->setText(QStringLiteral(
        "While the monitor listens, every few minutes the beacons it heard (callsign, frequency, the "
        "100-W dash's signal-to-noise ratio, the time) go to PSK Reporter with your callsign, locator "
        "and antenna, for its propagation map. Recordings analysed later are never reported. Nothing "
        "is sent until this is on."));
    PskReporterCallsign = optionField(QStringLiteral("PskReporterCallsign"), QStringLiteral("your callsign"), 20, this);
    PskReporterLocator = optionField(QStringLiteral("PskReporterLocator"),
                                     QStringLiteral("your locator, e.g. JO62qm (My Station)"), 16, this);
    PskReporterAntenna = optionField(QStringLiteral("PskReporterAntenna"),
                                     QStringLiteral("optional, e.g. vertical, 5 m above ground"),
                                     int(PskReporterKeys::MaxAntennaLength), this);
    PskReporterServer = optionField(QStringLiteral("PskReporterServer"),
                                    QString::fromLatin1(PskReporterKeys::DefaultServer), 0, this);
    PskReporterMessage = plainTextLine(QStringLiteral("PskReporterMessage"), this);
    PskReporterLast = plainTextLine(QStringLiteral("PskReporterLast"), this);
    PskReporterState = plainTextLine(QStringLiteral("PskReporterState"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Your callsign:"), PskReporterCallsign);
    form->addRow(QStringLiteral("Your locator:"), PskReporterLocator);
    form->addRow(QStringLiteral("Antenna:"), PskReporterAntenna);
    form->addRow(QStringLiteral("Server:"), PskReporterServer);
    form->addRow(QStringLiteral("Last report:"), PskReporterLast);
    form->addRow(QStringLiteral("Status:"), PskReporterState);
    layOutOptionDialog(this, PskReporterOn, note, form, PskReporterMessage, okCancelRow(this, OkButton, CancelButton));
    resize(500, 330);

    // The fields follow the box however it changes: a click, the Space key, or a screen
    // reader's Toggle action (which does not click).
    connect(PskReporterOn, &QCheckBox::toggled, this, &frmPskReporter::PskReporterOn_Click);
    connect(OkButton, &QPushButton::clicked, this, &frmPskReporter::OkButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &frmPskReporter::CancelButton_Click);
    showStatus(QStringLiteral("No report sent yet."), QStringLiteral("Off."));
}

void frmPskReporter::Form_Load()
{
    const PskReporterSettings s = readPskReporterSettings(settings_);
    PskReporterOn->setChecked(s.enabled);
    PskReporterCallsign->setText(QString::fromStdString(s.callsign));
    PskReporterLocator->setText(myLocator_);
    PskReporterAntenna->setText(QString::fromStdString(s.antenna));
    PskReporterServer->setText(QString::fromStdString(s.server));
    PskReporterOn_Click();
    showMessage(QString(), false);
    if (const auto problem = pskReporterProblem(s, myLocator_.toStdString()); problem && s.enabled)
        showMessage(QString::fromStdString(*problem), true);
}

PskReporterSettings frmPskReporter::chosenSettings() const
{
    PskReporterSettings s;
    s.enabled = PskReporterOn->isChecked();
    s.callsign = PskReporterCallsign->text().trimmed().toUpper().toStdString();
    s.antenna = PskReporterAntenna->text().trimmed().toStdString();
    s.server = PskReporterServer->text().trimmed().toStdString();
    if (s.server.empty())
        s.server = PskReporterKeys::DefaultServer;
    return s;
}

void frmPskReporter::PskReporterOn_Click()
{
    const bool on = PskReporterOn->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{PskReporterCallsign, PskReporterLocator, PskReporterAntenna, PskReporterServer})
        w->setEnabled(on);
}

bool frmPskReporter::OkButton_Click()
{
    const PskReporterSettings s = chosenSettings();
    const std::string locatorText = PskReporterLocator->text().trimmed().toStdString();
    if (const auto problem = pskReporterProblem(s, locatorText)) {
        showMessage(nothingSaved(*problem), true);
        return false;
    }
    savePskReporterSettings(settings_, s);
    const Locator locator = parseLocator(locatorText);
    if (locator.valid() && QString::fromStdString(locator.text) != myLocator_) {
        myLocator_ = QString::fromStdString(locator.text);
        Q_EMIT locatorChosen(myLocator_);
    }
    Q_EMIT saved(readPskReporterSettings(settings_));
    accept();
    return true;
}

void frmPskReporter::CancelButton_Click() { reject(); }

void frmPskReporter::showStatus(const QString &lastReport, const QString &state)
{
    PskReporterLast->setText(lastReport);
    PskReporterState->setText(state);
}

void frmPskReporter::showMessage(const QString &text, bool problem)
{
    showOptionMessage(PskReporterMessage, text, problem);
}

} // namespace halvion
