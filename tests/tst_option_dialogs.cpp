// The option dialogs (radio control, the skimmer feed, reports to PSK Reporter) share
// their parts: the fields follow the on/off box however it changes — a click, the Space
// key, a screen reader's Toggle or Press action, or the program itself — and the
// message line says why Ok was refused.

#include "frm_psk_reporter.h"
#include "frm_radio.h"
#include "frm_rbn.h"
#include "settings_file.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace halvion;

namespace {

struct Dialog {
    std::unique_ptr<QDialog> window;
    QCheckBox *on = nullptr;
    QWidget *field = nullptr;   // one of the fields the box governs
    QLabel *message = nullptr;
};

Dialog openDialog(const QString &which, SettingsFile &settings)
{
    Dialog d;
    if (which == QLatin1String("radio")) {
        auto w = std::make_unique<frmRadio>(settings);
        w->Form_Load();
        d.on = w->RadioOn, d.field = w->RigSearch, d.message = w->RadioMessage;
        d.window = std::move(w);
    } else if (which == QLatin1String("skimmers")) {
        auto w = std::make_unique<frmRbn>(settings);
        w->Form_Load();
        d.on = w->RbnOn, d.field = w->RbnCallsign, d.message = w->RbnMessage;
        d.window = std::move(w);
    } else {
        auto w = std::make_unique<frmPskReporter>(settings, QString());
        w->Form_Load();
        d.on = w->PskReporterOn, d.field = w->PskReporterCallsign, d.message = w->PskReporterMessage;
        d.window = std::move(w);
    }
    return d;
}

} // namespace

class TestOptionDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsFollowTheBox_data();
    void fieldsFollowTheBox();
    void okRefusedSaysWhyAndSavesNothing_data();
    void okRefusedSaysWhyAndSavesNothing();
};

void TestOptionDialogs::fieldsFollowTheBox_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("how");
    for (const char *dialog : {"radio", "skimmers", "reports"})
        for (const char *how : {"toggle", "press", "space", "click", "code"})
            QTest::addRow("%s, %s", dialog, how) << QString::fromLatin1(dialog) << QString::fromLatin1(how);
}

void TestOptionDialogs::fieldsFollowTheBox()
{
    QFETCH(QString, dialog);
    QFETCH(QString, how);
    QTemporaryDir dir;
    SettingsFile settings(dir.filePath(QStringLiteral("Halvion.ini")).toStdString());
    Dialog d = openDialog(dialog, settings);
    d.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.window.get()));
    QVERIFY(!d.on->isChecked());
    QVERIFY(!d.field->isEnabled());

    const auto change = [&] {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(d.on);
        if (how == QLatin1String("toggle") || how == QLatin1String("press")) {
            QVERIFY(a && a->actionInterface());
            a->actionInterface()->doAction(how == QLatin1String("toggle") ? QAccessibleActionInterface::toggleAction()
                                                                          : QAccessibleActionInterface::pressAction());
        } else if (how == QLatin1String("space")) {
            d.on->setFocus();
            QTest::keyClick(d.on, Qt::Key_Space);
        } else if (how == QLatin1String("click")) {
            QTest::mouseClick(d.on, Qt::LeftButton, {}, QPoint(8, d.on->height() / 2));
        } else {
            d.on->setChecked(!d.on->isChecked());
        }
    };
    // A screen reader's Press clicks the box as a button does, a moment later.
    change();
    QTRY_VERIFY(d.on->isChecked());
    QVERIFY(d.field->isEnabled());
    change();
    QTRY_VERIFY(!d.on->isChecked());
    QVERIFY(!d.field->isEnabled());
}

void TestOptionDialogs::okRefusedSaysWhyAndSavesNothing_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("skimmers: no callsign") << QStringLiteral("skimmers");
    QTest::newRow("reports: no callsign") << QStringLiteral("reports");
}

void TestOptionDialogs::okRefusedSaysWhyAndSavesNothing()
{
    QFETCH(QString, dialog);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Halvion.ini"));
    SettingsFile settings(path.toStdString());
    Dialog d = openDialog(dialog, settings);
    d.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.window.get()));
    QVERIFY(d.message->isHidden());
    d.on->setChecked(true);
    d.window->findChild<QPushButton *>(QStringLiteral("OkButton"))->click();
    QVERIFY(d.window->isVisible());
    QVERIFY(d.message->isVisible());
    QVERIFY2(d.message->text().endsWith(QLatin1String(" Nothing was saved.")), qPrintable(d.message->text()));
    QVERIFY(!QFile::exists(path));
    d.window->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
    QVERIFY(!d.window->isVisible());
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestOptionDialogs)
#include "tst_option_dialogs.moc"
