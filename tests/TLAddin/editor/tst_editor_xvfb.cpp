// The editor on a real X display (a virtual one, started by xvfb-run): real
// keys and clicks for the focus rules, and pictures of the three button
// modes left in review/ for a person to look at (not compared).
// Run by ctest, the test starts itself again under xvfb-run, which
// scripts/deps installs: without it the test fails.

#include "EditorHarness.h"
#include "tests/TLAddin/host/AddinBus.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

namespace {

const char* const kChildMark = "TRACELET_EDITOR_ON_XVFB";

bool onVirtualDisplay() { return qEnvironmentVariableIsSet(kChildMark); }

// The window as the display shows it.
void savePicture(QWidget& window, const QString& name)
{
    QCoreApplication::processEvents();
    QDir().mkpath(u"review"_s);
    QPixmap picture = window.screen()->grabWindow(window.winId());
    if (picture.isNull())
        picture = window.grab();
    QVERIFY(picture.save(u"review/"_s + name));
}

} // namespace

class TestEditorOnXvfb : public FormTestCase {
    Q_OBJECT

    // The application list comes from the log store on a bus of the test's own.
    std::optional<AddinBus> bus_;

    void prepare() override
    {
        if (!onVirtualDisplay())
            return;
        bus_.emplace();
        VERIFY_STARTED(*bus_);
        QProcess registration;
        registration.start(QStringLiteral(TRACELET_REGISTER), {});
        QVERIFY(registration.waitForFinished(30000));
        QCOMPARE(registration.exitCode(), 0);
    }

    void tidy() override { bus_.reset(); }

    frmEventMaint& form() { return *h_->form; }

    // Shows the prepared dialog and waits until it is the active window.
    void showForm()
    {
        QVERIFY(form().RefreshTree());
        form().DoFormInit();
        form().show();
        form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form()));
    }

    void press(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    void clickInto(QWidget* control)
    {
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, control->height() / 2));
        QTRY_COMPARE(QApplication::focusWidget(), control);
    }

private slots:
    void realKeysAndClicks()
    {
        if (!onVirtualDisplay()) {
            const QString xvfb = QStandardPaths::findExecutable(u"xvfb-run"_s);
            if (xvfb.isEmpty())
                QFAIL("xvfb-run is not installed (scripts/deps installs it)");
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kChildMark), u"1"_s);
            environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(xvfb, {u"-a"_s, u"-s"_s, u"-screen 0 1280x1024x24"_s, QCoreApplication::applicationFilePath(),
                               u"realKeysAndClicks"_s});
            QVERIFY(child.waitForFinished(120000));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
            return;
        }
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);

        // No project open: nothing is shown, mode 2.
        showForm();
        QCOMPARE(form().state().intButtonMode, 2);
        savePicture(form(), u"editor-mode-2.png"_s);

        press(h_->ui.cmdAddEvent);
        QCOMPARE(form().state().intButtonMode, 1);
        QTRY_VERIFY(h_->ui.cmbApplication->isEnabled());

        // A comma typed into the name, then a click on Update: the name is
        // corrected as it loses the focus, then the missing project is told
        // and the Location page comes forward with the project box focused.
        clickInto(h_->ui.cmbApplication);
        QTest::keyClicks(h_->ui.cmbApplication->lineEdit(), u"Orders"_s);
        clickInto(h_->ui.txtName);
        QTest::keyClicks(h_->ui.txtName, u"Paid,late"_s);
        h_->okToMessages(2);
        press(h_->ui.cmdUpdateEvent);
        QCOMPARE(h_->messages(),
                 (QStringList{u"Validation Error: Commas and Apostrophes are not allowed in Category,\r\nName or "
                              "Description Fields.  Removing."_s,
                              u"Error: Entry required in the project field"_s}));
        QCOMPARE(h_->ui.txtName->text(), u"Paid-late"_s);
        QCOMPARE(form().state().intCurrentPage, 1);
        QTRY_COMPARE(QApplication::focusWidget(), h_->ui.cmbProject);

        // Back to the Description page by its tab, then Tab out of its last
        // box into another page's control: the page does not follow, the
        // missing project is told again.
        QTest::mouseClick(h_->ui.pctEventTab[1], Qt::LeftButton, {}, QPoint(30, 10));
        QCOMPARE(form().state().intCurrentPage, 0);
        clickInto(h_->ui.txtDescription);
        QTest::keyClicks(h_->ui.txtDescription, u"Paid after the due date"_s);
        h_->okToMessages();
        QTest::keyClick(h_->ui.txtDescription, Qt::Key_Tab);
        QCOMPARE(h_->messages(), QStringList{u"Error: Entry required in the project field"_s});
        QCOMPARE(h_->ui.txtDescription->toPlainText(), u"Paid after the due date"_s);
        QCOMPARE(form().state().intCurrentPage, 1);
        QTRY_COMPARE(QApplication::focusWidget(), h_->ui.cmbProject);
        savePicture(form(), u"editor-mode-1.png"_s);

        // An event shown: mode 0.
        form().hide();
        h_->open(u"Orders"_s, u"Orders.vbp"_s, QStringLiteral(TRACELET_EDITOR_FIXTURES));
        showForm();
        QTreeWidgetItem* placed = h_->ui.tvwAllEvents->find(nodekey::event(u"Orders"_s, u"OrderPlaced"_s));
        QVERIFY(placed);
        h_->ui.tvwAllEvents->scrollToItem(placed);
        QTest::mouseClick(h_->ui.tvwAllEvents->viewport(), Qt::LeftButton, {},
                          h_->ui.tvwAllEvents->visualItemRect(placed).center());
        QCOMPARE(h_->ui.txtName->text(), u"OrderPlaced"_s);
        QCOMPARE(form().state().intButtonMode, 0);
        savePicture(form(), u"editor-mode-0.png"_s);
        form().hide();
    }
};

QTEST_MAIN(TestEditorOnXvfb)
#include "tst_editor_xvfb.moc"
