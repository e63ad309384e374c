#pragma once
// The "Report To PSK Reporter..." dialog: whether the stations the monitor hears go to
// PSK Reporter, the user's callsign and locator that every report carries, a few words
// about the antenna and the server, and when the last report went. Ok saves at once, but
// only settings that can be used: otherwise it says what is wrong and saves nothing.

#include "psk_reporter_settings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace halvion {

class frmPskReporter : public QDialog {
    Q_OBJECT
public:
    // myLocator: My Station's locator, empty when none is set.
    frmPskReporter(SettingsFile &settings, const QString &myLocator, QWidget *parent = nullptr);

    // Fills the controls from the settings file.
    void Form_Load();
    PskReporterSettings chosenSettings() const;

    void PskReporterOn_Click();
    // Saves and closes; false (dialog left open, nothing saved) when the settings cannot be used.
    bool OkButton_Click();
    void CancelButton_Click();
    // The last report and the reporter's state, in words.
    void showStatus(const QString &lastReport, const QString &state);

    QCheckBox *PskReporterOn = nullptr;
    QLineEdit *PskReporterCallsign = nullptr;
    QLineEdit *PskReporterLocator = nullptr;
    QLineEdit *PskReporterAntenna = nullptr;
    QLineEdit *PskReporterServer = nullptr;
    QLabel *PskReporterMessage = nullptr;
    QLabel *PskReporterLast = nullptr;
    QLabel *PskReporterState = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

Q_SIGNALS:
    // Ok: the settings are in the file now, for the reporter to follow.
    void saved(const halvion::PskReporterSettings &settings);
    // Ok with a locator other than My Station's (conventional writing: "JO62qm").
    void locatorChosen(const QString &locator);

private:
    void showMessage(const QString &text, bool problem);

    SettingsFile &settings_;
    QString myLocator_;
};

} // namespace halvion
