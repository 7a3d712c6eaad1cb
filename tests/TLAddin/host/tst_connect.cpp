/*
 * Tests the add-in's Connect object in a simulated IDE. Each test builds an Environment, which
 * lists add-ins in a Vbe and sends document creation to whichever live Connect objects can make
 * one. It then drives OnConnection, OnStartupComplete and OnDisconnection, and checks the Add-Ins
 * command bar, the tool window and the globals vbeIDE, winToolWindow and docObj. The
 * DisplayOnConnect entry in the settings store decides whether the window shows, and disconnection
 * writes it back. Error reports are answered through the test case's scripted dialog service, so a
 * test chooses Ignore or Abort and keeps the report text.
 */
#include "AddinTestEnv.h"

#include "TLAddin/host/Connect.h"
#include "TLAddin/host/Globals.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/ide/Vbe.h"
#include "platform/registry/SettingsStore.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;
using dialogs::ScriptedDialogService;

namespace {

// The position identifier the connected tool window must carry; it is only compared as text.
const QString kPositionId = u"{DC841A30-6E74-11d2-9F47-0060080BAF6C}"_s;

// Reads the saved DisplayOnConnect entry, giving "(none)" when no entry exists, so a test can tell
// a saved "0" from nothing saved.
QString displayOnConnect() { return settings::get(u"Tracelet"_s, u"Settings"_s, u"DisplayOnConnect"_s, u"(none)"_s); }

// The environment as the host builds it: add-ins listed, documents made by
// the connected add-in objects.
class Environment {
public:
    // Each listed ProgID becomes an add-in entry in list order, so Item(1) is the first listed; by
    // default only the add-in's own ProgID is listed.
    explicit Environment(const QStringList& listed = {u"Tracelet.Connect"_s})
    {
        for (const QString& progId : listed)
            vbe.Addins().add(progId, QString());
        // The factory asks each live connection in turn and returns the first document made, or
        // null when none makes one; it reads the connections list at the moment a window is
        // created, not when the factory is installed.
        vbe.Windows().setDocumentFactory([this](const QString& progId) -> QWidget* {
            for (Connect* connection : connections) {
                if (QWidget* document = connection->createDocument(progId))
                    return document;
            }
            return nullptr;
        });
    }

    // Deletes the connections a test did not disconnect, without calling OnDisconnection on them.
    ~Environment()
    {
        for (Connect* connection : connections)
            delete connection;
    }

    // Heap-allocates a Connect whose own factory makes a widget named docAddIn only for the ProgID
    // Tracelet.docAddin, then connects it with an empty custom list; the returned reference stays
    // valid until disconnect or the Environment's destruction.
    Connect& connect(int mode, ide::Addin& addin)
    {
        auto* connection = new Connect([](const QString& progId) -> QWidget* {
            if (progId != u"Tracelet.docAddin"_s)
                return nullptr;
            auto* document = new QWidget;
            document->setObjectName(u"docAddIn"_s);
            return document;
        });
        // Appended before OnConnection, because the tool window made during OnConnection gets its
        // document through the environment's factory, which only asks connections in this list.
        connections.append(connection);
        QVariantList custom;
        connection->OnConnection(vbe, mode, addin, custom);
        return *connection;
    }

    // Defaults to start-up mode and the first listed add-in.
    Connect& connect(int mode = ide::ConnectStartup) { return connect(mode, vbe.Addins().Item(1)); }

    // Disconnects as at host shutdown, then forgets and deletes the Connect, so the caller's
    // reference must not be used afterwards.
    void disconnect(Connect& connection)
    {
        QVariantList custom;
        connection.OnDisconnection(ide::DisconnectHostShutdown, custom);
        connections.removeOne(&connection);
        delete &connection;
    }

    // The Add-Ins bar's controls: the add-in's button is expected at position 1, ahead of Add-In
    // Manager.
    ide::CommandBarControls& addIns() { return vbe.CommandBars().Item(u"Add-Ins"_s).Controls(); }

    QList<ide::Window*> toolWindows()
    {
        QList<ide::Window*> windows;
        for (ide::Window& window : vbe.Windows())
            windows << &window;
        return windows;
    }

    ide::Vbe vbe;
    QList<Connect*> connections;
};

} // namespace

class TestConnect : public AddinTestCase {
    Q_OBJECT

private slots:
    void aConnectionAddsTheButtonAndAHiddenToolWindow()
    {
        Environment ide;
        // Text is placed on the clipboard first so the later check shows connecting replaced it
        // with the button's face image.
        QGuiApplication::clipboard()->setText(u"the user's text"_s);
        ide.connect(ide::ConnectStartup);

        QCOMPARE(vbeIDE, &ide.vbe);
        ide::CommandBarControl& button = ide.addIns().Item(1);
        QCOMPARE(button.Caption(), u"Tracelet 2000"_s);
        QCOMPARE(button.Type(), int(ide::ControlButton));
        QCOMPARE(button.face().size(), QSize(16, 16));
        QCOMPARE(QGuiApplication::clipboard()->image(), button.face());
        QCOMPARE(ide.addIns().Item(2).Caption(), u"Add-In Manager..."_s);

        // A start-up connection makes exactly one tool window, owned by the listed add-in and
        // hidden, and the globals point at it and at its docAddIn document.
        QCOMPARE(ide.toolWindows().size(), 1);
        ide::Window& window = *ide.toolWindows().first();
        QCOMPARE(window.Caption(), u"Tracelet 2000"_s);
        QCOMPARE(window.positionId(), kPositionId);
        QCOMPARE(window.Type(), int(ide::WindowToolWindow));
        QCOMPARE(window.owner(), &ide.vbe.Addins().Item(1));
        QVERIFY(!window.Visible());
        QCOMPARE(winToolWindow.data(), &window);
        QCOMPARE(docObj.data(), window.document());
        QCOMPARE(docObj->objectName(), u"docAddIn"_s);
    }

    void theButtonShowsTheWindow()
    {
        Environment ide;
        ide.connect();
        // The button is found by its caption; executing it makes the window visible.
        ide.addIns().Item(u"Tracelet 2000"_s).Execute();
        QVERIFY(ide.toolWindows().first()->Visible());
    }

    // Only "1" shows the window: at once when connected while running, only after
    // OnStartupComplete when loaded at start-up; "0", no entry and "yes" never show it.
    void displayOnConnectShowsTheWindow_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("atConnection");
        QTest::addColumn<bool>("atStartupComplete");
        QTest::newRow("\"1\", connected while running") << u"1"_s << int(ide::ConnectAfterStartup) << true << true;
        QTest::newRow("\"1\", loaded at start-up") << u"1"_s << int(ide::ConnectStartup) << false << true;
        QTest::newRow("\"0\", connected while running") << u"0"_s << int(ide::ConnectAfterStartup) << false << false;
        QTest::newRow("\"0\", loaded at start-up") << u"0"_s << int(ide::ConnectStartup) << false << false;
        QTest::newRow("no setting, at start-up") << QString() << int(ide::ConnectStartup) << false << false;
        QTest::newRow("\"yes\", at start-up") << u"yes"_s << int(ide::ConnectStartup) << false << false;
    }

    void displayOnConnectShowsTheWindow()
    {
        QFETCH(QString, setting);
        QFETCH(int, mode);
        QFETCH(bool, atConnection);
        QFETCH(bool, atStartupComplete);
        // A null setting leaves the store without a DisplayOnConnect entry.
        if (!setting.isNull())
            settings::save(u"Tracelet"_s, u"Settings"_s, u"DisplayOnConnect"_s, setting);
        Environment ide;
        Connect& connection = ide.connect(mode);
        QCOMPARE(ide.toolWindows().first()->Visible(), atConnection);
        QVariantList custom;
        // OnStartupComplete is called only in start-up mode, so for after-start-up rows the second
        // check sees the state left by connection.
        if (mode == ide::ConnectStartup)
            connection.OnStartupComplete(custom);
        QCOMPARE(ide.toolWindows().first()->Visible(), atStartupComplete);
    }

    // The window's visibility at disconnection is saved as "1" when showing and "0" when hidden.
    void disconnectionKeepsTheWindowsVisibility_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("saved");
        QTest::newRow("showing") << true << u"1"_s;
        QTest::newRow("closed by the user") << false << u"0"_s;
    }

    void disconnectionKeepsTheWindowsVisibility()
    {
        QFETCH(bool, visible);
        QFETCH(QString, saved);
        Environment ide;
        Connect& connection = ide.connect();
        ide.toolWindows().first()->setVisible(visible);
        // Counted before disconnecting, so the check shows exactly one control was removed.
        const int controls = ide.addIns().Count();
        ide.disconnect(connection);

        QCOMPARE(displayOnConnect(), saved);
        QCOMPARE(ide.addIns().Count(), controls - 1);
        QVERIFY(ide.toolWindows().isEmpty());
        // Disconnection clears all three globals.
        QVERIFY(!vbeIDE);
        QVERIFY(!winToolWindow);
        QVERIFY(!docObj);
    }

    void theButtonGoesAlsoWhenTheAddInIsNoLongerMarkedConnected()
    {
        Environment ide;
        Connect& connection = ide.connect();
        // Clearing the add-in's connected mark before disconnecting still lets the button be
        // removed, leaving Add-In Manager alone.
        ide.vbe.Addins().Item(1).setConnected(false);
        ide.disconnect(connection);
        QCOMPARE(ide.addIns().Count(), 1);
        QCOMPARE(ide.addIns().Item(1).Caption(), u"Add-In Manager..."_s);
    }

    // Rows for an external connection: owner is the 1-based position of the add-in expected to own
    // the window, 0 when no window is expected.
    void anExternalConnectionMakesOnlyAWindow_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("owner"); // position in the add-in list; 0 for no window
        QTest::newRow("not listed: the first add-in owns it") << QStringList{u"Other.Connect"_s} << false << 1;
        QTest::newRow("listed, not connected") << QStringList{u"Other.Connect"_s, u"Tracelet.Connect"_s} << false << 2;
        QTest::newRow("already connected: nothing") << QStringList{u"Tracelet.Connect"_s} << true << 0;
    }

    void anExternalConnectionMakesOnlyAWindow()
    {
        QFETCH(QStringList, listed);
        QFETCH(bool, connected);
        QFETCH(int, owner);
        // DisplayOnConnect is "1", so a hidden window shows that an external connection never
        // shows it.
        settings::save(u"Tracelet"_s, u"Settings"_s, u"DisplayOnConnect"_s, u"1"_s);
        Environment ide(listed);
        // The connected mark of the row goes on the last listed add-in.
        ide.vbe.Addins().Item(listed.size()).setConnected(connected);
        ide.connect(ide::ConnectExternal);

        // A count of one is Add-In Manager alone: an external connection adds no button.
        QCOMPARE(ide.addIns().Count(), 1);
        QCOMPARE(ide.toolWindows().size(), owner ? 1 : 0);
        if (owner) {
            QCOMPARE(ide.toolWindows().first()->owner(), &ide.vbe.Addins().Item(owner));
            QVERIFY(!ide.toolWindows().first()->Visible());
        }
    }

    void anExternalConnectionEndsWithoutHarmingTheOtherConnection()
    {
        settings::save(u"Tracelet"_s, u"Settings"_s, u"DisplayOnConnect"_s, u"1"_s);
        Environment ide;
        Connect& main = ide.connect(ide::ConnectAfterStartup);
        // With the add-in marked connected, the external connection makes no window, so the one
        // window counted belongs to the main connection.
        ide.vbe.Addins().Item(1).setConnected(true);
        Connect& external = ide.connect(ide::ConnectExternal);
        QCOMPARE(ide.toolWindows().size(), 1);

        // Ending the external connection must show no dialog and leave the main connection's
        // global, button, saved setting and working window untouched.
        ide.disconnect(external);
        QVERIFY(test_->script.shown().isEmpty());
        QCOMPARE(vbeIDE, &ide.vbe);
        QCOMPARE(ide.addIns().Item(1).Caption(), u"Tracelet 2000"_s);
        QCOMPARE(displayOnConnect(), u"1"_s);
        ide.addIns().Item(1).Execute();
        QVERIFY(winToolWindow->Visible());

        ide.disconnect(main);
        QVERIFY(!vbeIDE);
        QCOMPARE(ide.addIns().Count(), 1);
    }

    void aFailedConnectionStepIsReported()
    {
        Environment ide;
        // An empty factory makes every window creation fail, so OnConnection reports an error.
        ide.vbe.Windows().setDocumentFactory({}); // no document can be made
        QStringList reports;
        // Ignore is pressed in each report and the report's text is collected.
        test_->script.answerForm(pressInReport(kIgnoreButton, &reports));
        Connect& connection = ide.connect();
        QCOMPARE(reports.size(), 1);
        const QStringList lines = reports.first().split(u'\n');
        // The report's first two lines hold number and description, the fourth to sixth module,
        // procedure and line; the third line is not checked.
        QCOMPARE(lines.mid(0, 2), (QStringList{u"Error Number  : 429"_s,
                                               u"Description   : ActiveX component can't create object"_s}));
        QCOMPARE(lines.mid(3, 3), (QStringList{u"Module Name   : Connect"_s,
                                               u"Procedure Name: AddinInstance_OnConnection"_s,
                                               u"Line Number   : 6"_s}));
        // Ignore went on: the button is there, and it reports the missing window.
        test_->script.answerForm(pressInReport(kAbortButton, &reports)); // stops at the click
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Connect.MenuHandler_Click"_s));
        ide.addIns().Item(u"Tracelet 2000"_s).Execute();
        QCOMPARE(reports.size(), 2);
        QVERIFY(reports[1].contains(u"Procedure Name: MenuHandler_Click"_s));
        QVERIFY(reports[1].startsWith(u"Error Number  : 91"_s));
        // A connection that failed part-way still removes its button on disconnection.
        ide.disconnect(connection);
        QCOMPARE(ide.addIns().Count(), 1);
    }

};

QTEST_MAIN(TestConnect)
#include "tst_connect.moc"
