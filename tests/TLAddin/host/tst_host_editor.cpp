// The event editor in the real host: opened from the tool window's button on
// a copy of the Instrumented project, driven by clicks and keys on its
// controls, and the source as the host's Save writes it compared with golden
// files.

#include "AddinHost.h"
#include "AddinTestEnv.h"
#include "tests/fixtures/Golden.h"
#include "tests/fixtures/Processes.h"
#include "tests/platform/ide/IdeFixtures.h"

#include "platform/db/Connection.h"
#include "tests/fixtures/TestBus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>

using namespace tracelet;
using namespace Qt::StringLiterals;

namespace {

// The editor as the user meets it: controls found by name, pressed and typed into.
class Editor {
public:
    explicit Editor(QDialog& form) : form_(form) {}

    QDialog& form() { return form_; }

    template<typename T>
    T* get(const QString& name)
    {
        T* control = form_.findChild<T*>(name);
        if (!control)
            qFatal("the editor has no control %s", qPrintable(name));
        return control;
    }

    void press(const QString& button) { QTest::mouseClick(get<QAbstractButton>(button), Qt::LeftButton); }

    // A click on the event node of that name.
    void clickEvent(const QString& name)
    {
        auto* tree = get<QTreeWidget>(u"tvwAllEvents"_s);
        const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QTreeWidgetItem* event = nullptr;
        for (QTreeWidgetItem* item : found) {
            if (item->parent() && item->parent()->parent() && !item->parent()->parent()->parent())
                event = item;
        }
        if (!event)
            qFatal("no event %s in the tree", qPrintable(name));
        tree->scrollToItem(event);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(event).center());
    }

    // Gives the control the focus, as a click into it does.
    void focus(QWidget* control)
    {
        control->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }

    void choose(const QString& combo, const QString& text)
    {
        auto* box = get<QComboBox>(combo);
        focus(box);
        const int index = box->findText(text);
        if (index < 0) {
            QStringList offered;
            for (int i = 0; i < box->count(); ++i)
                offered << box->itemText(i);
            qFatal("%s does not offer %s, only %s (focus on %s)", qPrintable(combo), qPrintable(text),
                   qPrintable(offered.join(u", "_s)), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : u"nothing"_s));
        }
        box->setCurrentIndex(index);
    }

    // Replaces the field's text by typing.
    void type(QWidget* field, const QString& text)
    {
        focus(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    void type(const QString& field, const QString& text) { type(get<QWidget>(field), text); }

    // A click on the option's round box.
    void chooseOption(int index)
    {
        auto* option = get<QRadioButton>(u"optInsertLoc_%1"_s.arg(index));
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    }

    // The Description page of a new event of the fixture's application.
    void describe(const QString& name)
    {
        auto* application = get<QComboBox>(u"cmbApplication"_s);
        type(application->lineEdit(), u"Inventory"_s);
        type(u"txtName"_s, name);
        choose(u"imcCategory"_s, u"General"_s);
        type(u"txtDescription"_s, u"Counted by hand"_s);
    }

    // The project is the one a new event starts with, the only one open.
    void chooseProcedure(const QString& component, const QString& procedure)
    {
        choose(u"cmbModule"_s, component);
        choose(u"cmbFunction"_s, procedure);
    }

private:
    QDialog& form_;
};

using EditorAction = std::function<void(Editor&, dialogs::ScriptedDialogService&)>;

// Answers the insert-location picker by clicking the line that reads `line` and OK.
void pickLine(dialogs::ScriptedDialogService& script, const QString& line)
{
    script.answerForm([line](QDialog& picker) {
        auto* list = picker.findChild<QTreeWidget*>(u"lstCodeSample"_s);
        const QList<QTreeWidgetItem*> items = list->findItems(line, Qt::MatchExactly);
        if (items.isEmpty())
            qFatal("the picker does not offer %s", qPrintable(line));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
        QTest::mouseClick(picker.findChild<QAbstractButton*>(u"cmdOK"_s), Qt::LeftButton);
    });
}

} // namespace

// A process of `program` started by the bus whose data folder is `dataDir`,
// or 0.
qint64 startedBy(const QString& dataDir, const QByteArray& program)
{
    const QByteArray starter = "TRACELET_HOME=" + dataDir.toLocal8Bit();
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile command(u"/proc/"_s + entry + u"/cmdline"_s);
        QFile environment(u"/proc/"_s + entry + u"/environ"_s);
        if (!command.open(QIODevice::ReadOnly) || !command.readAll().startsWith(program + '\0')
            || !environment.open(QIODevice::ReadOnly))
            continue;
        if (environment.readAll().split('\0').contains(starter))
            return entry.toLongLong();
    }
    return 0;
}

Q_DECLARE_METATYPE(EditorAction)

class TestHostEditor : public AddinTestCase {
    Q_OBJECT

    std::optional<AddinBus> bus_;

    void prepare() override
    {
        bus_.emplace();
        VERIFY_STARTED(*bus_);
        QProcess registration;
        registration.start(QStringLiteral(TRACELET_REGISTER), {});
        QVERIFY(registration.waitForFinished(30000));
        QCOMPARE(registration.exitCode(), 0);
        registerAddinLibrary(QStringLiteral(TRACELET_ADDIN_LIBRARY));
        // The fixture's other categories, as the user added them before.
        db::Connection(test_->env.dataDir() + u"/TLK.db"_s)
            .execute(u"INSERT INTO categories VALUES ('Database', 1), ('Stock', 0)"_s);
    }

    void tidy() override { bus_.reset(); }

private slots:
    void theSavedSourceMatchesTheGoldenFiles_data()
    {
        QTest::addColumn<EditorAction>("act");
        QTest::newRow("add-top") << EditorAction([](Editor& e, dialogs::ScriptedDialogService&) {
            e.press(u"cmdAddEvent"_s);
            e.describe(u"StockCounted"_s);
            e.chooseProcedure(u"modStock"_s, u"LoadStock"_s);
            e.chooseOption(0);
            e.press(u"cmdUpdateEvent"_s);
        });
        QTest::newRow("add-middle") << EditorAction([](Editor& e, dialogs::ScriptedDialogService& script) {
            e.press(u"cmdAddEvent"_s);
            e.describe(u"ItemChecked"_s);
            e.chooseProcedure(u"modStock"_s, u"SaveItem"_s);
            pickLine(script, u"    blnOk = (lngQty > 0)"_s);
            e.chooseOption(1);
            e.press(u"cmdUpdateEvent"_s);
        });
        QTest::newRow("add-end") << EditorAction([](Editor& e, dialogs::ScriptedDialogService&) {
            e.press(u"cmdAddEvent"_s);
            e.describe(u"RestockDone"_s);
            e.chooseProcedure(u"frmStock"_s, u"cmdRestock_Click"_s);
            e.chooseOption(2);
            e.press(u"cmdUpdateEvent"_s);
        });
        QTest::newRow("update-same-place") << EditorAction([](Editor& e, dialogs::ScriptedDialogService&) {
            e.clickEvent(u"Restock"_s);
            e.press(u"cmdEditEvent"_s);
            e.type(u"txtDescription"_s, u"Restock pressed twice"_s);
            e.press(u"cmdUpdateEvent"_s);
        });
        // SaveStarted captures its ByVal parameter strItem: an Update that
        // changes only the description keeps the capture.
        QTest::newRow("update-keeps-a-parameter") << EditorAction([](Editor& e, dialogs::ScriptedDialogService&) {
            e.clickEvent(u"SaveStarted"_s);
            e.press(u"cmdEditEvent"_s);
            e.type(u"txtDescription"_s, u"Saving one item again"_s);
            e.press(u"cmdUpdateEvent"_s);
        });
        QTest::newRow("update-other-procedure") << EditorAction([](Editor& e, dialogs::ScriptedDialogService&) {
            e.clickEvent(u"SaveStarted"_s);
            e.press(u"cmdEditEvent"_s);
            e.choose(u"cmbFunction"_s, u"LoadStock"_s);
            e.chooseOption(2);
            e.press(u"cmdUpdateEvent"_s);
        });
        QTest::newRow("remove") << EditorAction([](Editor& e, dialogs::ScriptedDialogService&) {
            e.clickEvent(u"Restock"_s);
            e.press(u"cmdRemoveEvent"_s);
        });
    }

    void theSavedSourceMatchesTheGoldenFiles()
    {
        QFETCH(EditorAction, act);
        QTemporaryDir dir;
        const QString folder = testing::vb6::copyFixture(u"Instrumented"_s, dir.path());
        AddinHost host(folder + u"/Inventory.vbp"_s);
        host.startUp();
        host.addInsMenu().first()->trigger();
        QTRY_VERIFY(host.dock()->isVisible());

        // What the opening's rescan tells about the fixture.
        for (int i = 0; i < 2; ++i)
            test_->script.answerMessage(dialogs::Ok);
        bool acted = false;
        test_->script.answerForm([&](QDialog& form) {
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            Editor editor(form);
            act(editor, test_->script);
            acted = true;
            editor.press(u"cmdClose"_s);
        });
        QTest::mouseClick(host.dock()->widget()->findChild<QAbstractButton*>(u"tlbMaintain"_s), Qt::LeftButton);
        QVERIFY(acted);
        QCOMPARE(test_->script.unexpected(), QStringList());
        QStringList messages;
        for (const auto& shown : test_->script.takeShown()) {
            if (shown.kind == dialogs::ScriptedDialogService::Kind::Message)
                messages << shown.title + u": "_s + shown.text;
        }
        QCOMPARE(messages,
                 (QStringList{u"Refresh Tree Error: Warning, event logging code has Duplicate event 'Restock' found in Form_Load"_s,
                              u"Remove Event Error: Event 'SaveFailed' not found in treeview."_s}));
        QVERIFY(host.window.saveAll());

        const QString golden = QStringLiteral(TRACELET_HOST_GOLDEN) + u'/' + QString::fromLatin1(QTest::currentDataTag());
        for (const QString& file : {u"modStock.bas"_s, u"frmStock.frm"_s, u"modTracelet.bas"_s})
            COMPARE_GOLDEN(testing::vb6::bytes(folder + u'/' + file), golden + u'/' + file);
        host.shutDown();
    }

    // The test's bus goes with everything it started: a service it is still
    // starting (here one that never takes its name, as a log store the tool
    // window woke just before the host closed) is stopped with it, and cannot
    // write into folders given back after the test.
    void aServiceStillStartingGoesWithTheBus()
    {
        QTemporaryDir services;
        QFile service(services.filePath(u"com.brackwell.Sleeper.service"_s));
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write("[D-BUS Service]\nName=com.brackwell.Sleeper\nExec=/bin/sleep 300\n");
        service.close();
        const QByteArray serviceDir = qgetenv("TRACELET_SERVICE_DIR");
        qputenv("TRACELET_SERVICE_DIR", services.path().toLocal8Bit());
        qint64 sleeper = 0;
        {
            testing::TestBus bus;
            qputenv("TRACELET_SERVICE_DIR", serviceDir);
            VERIFY_STARTED(bus);
            bus.connection().asyncCall(QDBusMessage::createMethodCall(
                u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"StartServiceByName"_s)
                                           << u"com.brackwell.Sleeper"_s << 0u);
            QTRY_VERIFY((sleeper = startedBy(bus.dataDir(), "/bin/sleep")) != 0);
        }
        QVERIFY(!testing::processAlive(sleeper));
    }
};

QTEST_MAIN(TestHostEditor)
#include "tst_host_editor.moc"
