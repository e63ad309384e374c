#include "frm_rbn.h"

#include "option_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace halvion {

frmRbn::frmRbn(SettingsFile &settings, QWidget *parent) : QDialog(parent), settings_(settings)
{
    setObjectName(QStringLiteral("frmRbn"));
    setWindowTitle(QStringLiteral("Halvion - Reverse Beacon Network"));

    RbnOn = new QCheckBox(QStringLiteral("Show Which Beacons The Network's Skimmers Hear"), this);
    RbnOn->setObjectName(QStringLiteral("RbnOn"));
    auto *note = plainTextLine(QString(), this);
    note->setText(QStringLiteral("Hundreds of receivers around the world post the beacons they hear to the "
                                 "Reverse Beacon Network. Nothing is sent to its server until this is on; "
                                 "the server asks for your callsign before it sends spots."));
    RbnServer = optionField(QStringLiteral("RbnServer"), QString::fromLatin1(RbnKeys::DefaultServer), 0, this);
    RbnCallsign = optionField(QStringLiteral("RbnCallsign"), QStringLiteral("your callsign, needed to log in"), 20, this);
    RbnSkimmers = optionField(QStringLiteral("RbnSkimmers"),
                              QStringLiteral("empty: every skimmer; or callsigns, e.g. KM3T W3OA"),
                              RbnKeys::RbnSkimmers.sizeLimit - 1, this);
    RbnMessage = plainTextLine(QStringLiteral("RbnMessage"), this);
    RbnStatus = plainTextLine(QStringLiteral("RbnStatus"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Server:"), RbnServer);
    form->addRow(QStringLiteral("Your callsign:"), RbnCallsign);
    form->addRow(QStringLiteral("Skimmers:"), RbnSkimmers);
    form->addRow(QStringLiteral("Status:"), RbnStatus);
    layOutOptionDialog(this, RbnOn, note, form, RbnMessage, okCancelRow(this, OkButton, CancelButton));
    resize(480, 270);

    // The fields follow the box however it changes: a click, the Space key, or a screen
    // reader's Toggle action (which does not click).
    connect(RbnOn, &QCheckBox::toggled, this, &frmRbn::RbnOn_Click);
    connect(OkButton, &QPushButton::clicked, this, &frmRbn::OkButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &frmRbn::CancelButton_Click);
}

void frmRbn::Form_Load()
{
    const RbnSettings s = readRbnSettings(settings_);
    RbnOn->setChecked(s.enabled);
    RbnServer->setText(QString::fromStdString(s.server));
    RbnCallsign->setText(QString::fromStdString(s.callsign));
    RbnSkimmers->setText(QString::fromStdString(skimmerListText(s.skimmers)));
    RbnOn_Click();
    showMessage(QString(), false);
    if (s.enabled) {
        if (const auto problem = rbnSettingsProblem(s))
            showMessage(QString::fromStdString(*problem), true);
    }
}

RbnSettings frmRbn::chosenSettings() const
{
    RbnSettings s;
    s.enabled = RbnOn->isChecked();
    s.server = RbnServer->text().trimmed().toStdString();
    if (s.server.empty())
        s.server = RbnKeys::DefaultServer;
    s.callsign = RbnCallsign->text().trimmed().toUpper().toStdString();
    s.skimmers = parseSkimmerList(RbnSkimmers->text().toStdString());
    return s;
}

void frmRbn::RbnOn_Click()
{
    const bool on = RbnOn->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{RbnServer, RbnCallsign, RbnSkimmers})
        w->setEnabled(on);
}

bool frmRbn::OkButton_Click()
{
    const RbnSettings s = chosenSettings();
    if (s.enabled) {
        if (const auto problem = rbnSettingsProblem(s)) {
            showMessage(nothingSaved(*problem), true);
            return false;
        }
    }
    saveRbnSettings(settings_, s);
    Q_EMIT saved(readRbnSettings(settings_));
    accept();
    return true;
}

void frmRbn::CancelButton_Click() { reject(); }

void frmRbn::showStatus(const QString &text) { RbnStatus->setText(text); }

void frmRbn::showMessage(const QString &text, bool problem)
{
    showOptionMessage(RbnMessage, text, problem);
}

} // namespace halvion
