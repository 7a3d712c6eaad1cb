/*
 * Tests the add-in's helpers on their own, without the host: the progress window and its
 * hourglass, the event-logged listener, and the registry reader and its error report. Each test
 * function runs on the AddinTestCase base, so it gets fresh directories and a fresh dialog script,
 * and fails if a dialog came unscripted or a scripted answer went unused. The progress window is
 * one shared instance, so tidy unloads it after every test function, before the script is checked.
 */
#include "AddinTestEnv.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/LogDetect.h"
#include "TLAddin/host/Registry.h"
#include "TLAddin/host/frmWaitRefresh.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/registry/Registry.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;
using dialogs::ScriptedDialogService;

namespace {

// The readers take the root as text, so the local-machine root is given as its number in decimal.
const QString kMachineRoot = QString::number(registryreader::kLocalMachine);
const QString kKey = u"SOFTWARE\\Brackwell\\Tracelet"_s;

// True only while an override cursor is set and its shape is the wait cursor; with no override
// cursor it is false.
bool hourglass() { return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor; }

} // namespace

class TestAddinServices : public AddinTestCase {
    Q_OBJECT

protected:
    // Without this, a window one test loaded would still be loaded when the next test asks
    // isLoaded.
    void tidy() override { frmWaitRefresh::Unload(); }


private slots:
    // Progress window

    void settingAPropertyLoadsTheWindowWithTheHourglass()
    {
        QVERIFY(!frmWaitRefresh::isLoaded());
        // Only reaching the instance and setting a property is enough to load the window and set
        // the hourglass; it stays hidden until shown.
        frmWaitRefresh::instance().ProgressBar1->setValue(0);
        QVERIFY(frmWaitRefresh::isLoaded());
        QVERIFY(hourglass());
        QVERIFY(!frmWaitRefresh::instance().isVisible());
        frmWaitRefresh::Unload();
        QVERIFY(!frmWaitRefresh::isLoaded());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void theWindowAsItLoads()
    {
        frmWaitRefresh& form = frmWaitRefresh::instance();
        QCOMPARE(form.Caption(), u"Retrieving Events ..."_s);
        QCOMPARE(form.size(), QSize(193, 56));
        QVERIFY(form.Label1->text().isEmpty());
        QCOMPARE(form.ProgressBar1->geometry(), QRect(9, 32, 173, 8));
        QVERIFY(form.windowFlags() & Qt::Tool);
    }

    void theScopeRestoresThePointerHoweverItsCallerLeaves()
    {
        auto fetch = [] {
            // The scope is left through the exception, and the checks below show the window
            // unloaded and the cursor restored all the same.
            WaitRefreshScope scope;
            frmWaitRefresh::instance().ProgressBar1->setMaximum(3);
            throw guard::RuntimeFailure(guard::AutomationError, u"log store gone"_s);
        };
        QVERIFY_THROWS_EXCEPTION(guard::RuntimeFailure, fetch());
        QVERIFY(!frmWaitRefresh::isLoaded());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void shownOwnedByItsCaller()
    {
        QWidget owner;
        owner.show();
        frmWaitRefresh& form = frmWaitRefresh::instance();
        form.setCaption(u"Scanning for Events"_s);
        form.Label1->setText(u"Please wait while event list is updated"_s);
        // Show takes the owner as the window's parent, and the window is not modal.
        form.Show(&owner);
        QVERIFY(form.isVisible());
        QVERIFY(!form.isModal());
        QCOMPARE(form.parentWidget(), &owner);
        QCOMPARE(form.windowTitle(), u"Scanning for Events"_s);
    }

    void anOwnerThatGoesTakesTheWindowAndTheHourglass()
    {
        auto* owner = new QWidget;
        frmWaitRefresh::instance().Show(owner);
        QVERIFY(hourglass());
        // Deleting the owner is the only step between these checks, so it alone unloads the window
        // and clears the cursor.
        delete owner;
        QVERIFY(!frmWaitRefresh::isLoaded());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Event-logged listener

    void anEventLoggedShowsTheErrorInHand()
    {
        LogDetect detect;
        // The listener shows one OK-only message, and this scripted answer is used up by it.
        test_->script.answerMessage(dialogs::Ok);
        detect.evLogger_EventLogged(u"Payroll"_s);
        QCOMPARE(test_->script.shown().size(), 1);
        QCOMPARE(test_->script.shown().first().text, u"0, "_s);
        QCOMPARE(test_->script.shown().first().title, u"Tracelet"_s);
        QCOMPARE(test_->script.shown().first().style, int(dialogs::OkOnly));
        QVERIFY(detect.LastProjectEvent().isEmpty()); // the event keeps no project name
    }

    // Registry reader

    void valuesAreReadAsTheSharedReaderReadsThem_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint32>("result");
        // Text and a dword read back as their values with result 0; the expandable and binary rows
        // read as an empty variant with result -1.
        QTest::newRow("text") << u"C:\\Tools"_s << QVariant(u"C:\\Tools"_s) << 0;
        QTest::newRow("number") << u"dword:0000002a"_s << QVariant(qint32(42)) << 0;
        QTest::newRow("expandable text") << u"hex(2):41,00"_s << QVariant() << -1;
        QTest::newRow("binary") << u"hex:01,02"_s << QVariant() << -1;
    }

    void valuesAreReadAsTheSharedReaderReadsThem()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, value);
        QFETCH(qint32, result);
        // Every row writes the same value name, so each row's write replaces the last one.
        registry::write(registry::Hive::LocalMachine, kKey, u"Path"_s, stored);
        QCOMPARE(Registry::QueryValue(kKey, u"Path"_s, kMachineRoot), value);
        QVariant read;
        QCOMPARE(Registry::QueryValueEx(registryreader::openKey(registryreader::kLocalMachine, kKey), u"Path"_s, read),
                 result);
        QCOMPARE(read, value);
    }

    void aRootThatNamesNoKeyReadsNothing()
    {
        registry::write(registry::Hive::LocalMachine, kKey, u"Path"_s, u"x"_s);
        // A root of "0" reads nothing even though the value exists, and so does a missing value
        // name under a valid root.
        QCOMPARE(Registry::QueryValue(kKey, u"Path"_s, u"0"_s), QVariant());
        QCOMPARE(Registry::QueryValue(kKey, u"Missing"_s, kMachineRoot), QVariant());
    }

    void aRootThatIsNoNumberGoesToTheErrorReport()
    {
        QStringList shown;
        // Abort is pressed, and the failure reaches the caller as the exception checked next.
        test_->script.answerForm(pressInReport(kAbortButton, &shown));
        QVERIFY_THROWS_EXCEPTION(guard::RuntimeFailure, Registry::QueryValue(kKey, u"Path"_s, u"HKLM"_s));
        const QStringList lines = shown.value(0).split(u'\n');
        QCOMPARE(lines.mid(0, 2), (QStringList{u"Error Number  : 13"_s, u"Description   : Type mismatch"_s}));
        QCOMPARE(lines.mid(3, 3), (QStringList{u"Module Name   : Registry"_s, u"Procedure Name: QueryValue"_s,
                                               u"Line Number   : 1"_s}));
    }

};

QTEST_MAIN(TestAddinServices)
#include "tst_addin_services.moc"
