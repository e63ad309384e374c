#include "frm_psk_reporter.h"

#include "locator.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvion {

namespace {

QLabel *textLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

frmPskReporter::frmPskReporter(SettingsFile &settings, const QString &myLocator, QWidget *parent)
    : QDialog(parent), settings_(settings), myLocator_(myLocator)
{
    setObjectName(QStringLiteral("frmPskReporter"));
    setWindowTitle(QStringLiteral("Halvion - Report To PSK Reporter"));

    PskReporterOn = new QCheckBox(QStringLiteral("Report The Beacons The Monitor Hears To PSK Reporter"), this);
    PskReporterOn->setObjectName(QStringLiteral("PskReporterOn"));
    auto *note = textLabel(QStringLiteral("PskReporterNote"), this);
    note->setText(QStringLiteral(
        "While the monitor listens, every few minutes the beacons it heard (callsign, frequency, the "
        "100-W dash's signal-to-noise ratio, the time) go to PSK Reporter with your callsign, locator "
        "and antenna, for its propagation map. Recordings analysed later are never reported. Nothing "
        "is sent until this is on."));
    PskReporterCallsign = new QLineEdit(this);
    PskReporterCallsign->setObjectName(QStringLiteral("PskReporterCallsign"));
    PskReporterCallsign->setPlaceholderText(QStringLiteral("your callsign"));
    PskReporterCallsign->setMaxLength(20);
    PskReporterLocator = new QLineEdit(this);
    PskReporterLocator->setObjectName(QStringLiteral("PskReporterLocator"));
    PskReporterLocator->setPlaceholderText(QStringLiteral("your locator, e.g. JO62qm (My Station)"));
    PskReporterLocator->setMaxLength(16);
    PskReporterAntenna = new QLineEdit(this);
    PskReporterAntenna->setObjectName(QStringLiteral("PskReporterAntenna"));
    PskReporterAntenna->setPlaceholderText(QStringLiteral("optional, e.g. vertical, 5 m above ground"));
    PskReporterAntenna->setMaxLength(int(PskReporterKeys::MaxAntennaLength));
    PskReporterServer = new QLineEdit(this);
    PskReporterServer->setObjectName(QStringLiteral("PskReporterServer"));
    PskReporterServer->setPlaceholderText(QString::fromLatin1(PskReporterKeys::DefaultServer));
    PskReporterMessage = textLabel(QStringLiteral("PskReporterMessage"), this);
    PskReporterLast = textLabel(QStringLiteral("PskReporterLast"), this);
    PskReporterState = textLabel(QStringLiteral("PskReporterState"), this);
    OkButton = new QPushButton(QStringLiteral("Ok"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Your callsign:"), PskReporterCallsign);
    form->addRow(QStringLiteral("Your locator:"), PskReporterLocator);
    form->addRow(QStringLiteral("Antenna:"), PskReporterAntenna);
    form->addRow(QStringLiteral("Server:"), PskReporterServer);
    form->addRow(QStringLiteral("Last report:"), PskReporterLast);
    form->addRow(QStringLiteral("Status:"), PskReporterState);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PskReporterOn);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addWidget(PskReporterMessage);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(500, 330);

    connect(PskReporterOn, &QCheckBox::clicked, this, &frmPskReporter::PskReporterOn_Click);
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
        showMessage(QString::fromStdString(*problem) + QStringLiteral(" Nothing was saved."), true);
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
    PskReporterMessage->setText(text);
    PskReporterMessage->setVisible(!text.isEmpty());
    PskReporterMessage->setStyleSheet(problem ? QStringLiteral("color: #b00000;") : QString());
}

} // namespace halvion
