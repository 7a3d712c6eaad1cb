/*
 * Checks the dialog service both ways. The live Qt service puts up real modal windows, which
 * whenModalShows inspects and closes from a queued timer. ScriptedDialogService takes over as the
 * service while it is in scope and answers from queues instead. A live test must arm
 * whenModalShows before the blocking call, because that call runs its own modal loop and only
 * queued work reaches the window it opens. A scripted test queues answers first, then makes its
 * calls, then reads shown(), unexpected() and pending() to see what was asked and what was left
 * over.
 */
#include "platform/dialogs/DialogService.h"
#include "platform/dialogs/QtDialogService.h"
#include "platform/dialogs/ScriptedDialogService.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace tracelet::dialogs;
using namespace Qt::StringLiterals;

namespace {

// Where a dialog's owner stands.
enum class Owner { NotShown, OffCentre, BottomLeft };

// Acts on the next modal window once it shows. A check that fails in `act`
// leaves it early with the window open: the window is then rejected at a
// deadline, so the test fails instead of hanging.
void whenModalShows(std::function<void(QDialog&)> act)
{
    // A zero timer fires only when the event loop turns, and that happens inside the modal loop
    // the caller is about to start. Arming it before the call is what lets it find the window.
    QTimer::singleShot(0, [act = std::move(act)] {
        // QTRY_VERIFY keeps processing events until a modal dialog is active, so a window that
        // shows a little late is still caught. If none comes, the check fails and returns from the
        // lambda.
        QTRY_VERIFY(qobject_cast<QDialog*>(QApplication::activeModalWidget()));
        auto& modal = *qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The dialog is the timer's context, so the rejection is dropped if the dialog is
        // destroyed first. 5000 ms is the deadline after which a window left open is rejected.
        QTimer::singleShot(5000, &modal, [&modal] { modal.reject(); });
        act(modal);
    });
}

// Sets only mode, title, name and filter. Every other field keeps FileRequest's default, and
// callers change the ones they need.
FileRequest saveRequest(const QString& title, const QString& fileName = {}, const QString& filter = {})
{
    FileRequest request;
    request.mode = FileRequest::Save;
    request.title = title;
    request.fileName = fileName;
    request.filter = filter;
    return request;
}

} // namespace

// Each slot either drives the Qt service through real windows or puts a ScriptedDialogService on
// the stack and checks its queue and records.
class TestDialogService : public QObject {
    Q_OBJECT

private slots:
    // Scripted services nest like a stack. The innermost one in scope is the service, leaving its
    // scope brings back the one outside, and with none left the Qt service is back.
    void theQtServiceIsInUseUnlessReplaced()
    {
        QVERIFY(dynamic_cast<QtDialogService*>(&service()));
        {
            ScriptedDialogService script;
            QCOMPARE(&service(), &script);
            {
                ScriptedDialogService inner;
                QCOMPARE(&service(), &inner);
            }
            QCOMPARE(&service(), &script);
        }
        QVERIFY(dynamic_cast<QtDialogService*>(&service()));
    }

    // A style is made by or-ing a button set, an icon and an optional default-button flag. Each
    // row names the buttons, default and icon the box must show, the button to press, and the code
    // msgBox must return. DefaultButton2 picks No, the second of Yes/No/Cancel, and Exclamation
    // shows as QMessageBox::Warning.
    void aMessageBoxShowsItsStyle_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK only, information") << int(OkOnly | Information) << QStringList{u"OK"_s} << u"OK"_s
                                              << QMessageBox::Information << u"OK"_s << int(Ok);
        QTest::newRow("yes/no/cancel, second default") << int(YesNoCancel | Question | DefaultButton2)
                                                       << QStringList{u"Yes"_s, u"No"_s, u"Cancel"_s} << u"No"_s
                                                       << QMessageBox::Question << u"Cancel"_s << int(Cancel);
        QTest::newRow("abort/retry/ignore, exclamation") << int(AbortRetryIgnore | Exclamation)
                                                         << QStringList{u"Abort"_s, u"Retry"_s, u"Ignore"_s}
                                                         << u"Abort"_s << QMessageBox::Warning << u"Retry"_s << int(Retry);
        QTest::newRow("OK/cancel, critical") << int(OkCancel | Critical) << QStringList{u"OK"_s, u"Cancel"_s}
                                             << u"OK"_s << QMessageBox::Critical << u"OK"_s << int(Ok);
    }

    void aMessageBoxShowsItsStyle()
    {
        QFETCH(int, style);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(QMessageBox::Icon, icon);
        QFETCH(QString, press);
        QFETCH(int, answer);
        // The callback fills these while msgBox blocks, and they are compared only after it
        // returns.
        QStringList seen;
        QString seenDefault;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        QString seenTitle;
        whenModalShows([&](QDialog& dialog) {
            auto& box = dynamic_cast<QMessageBox&>(dialog);
            seenTitle = box.windowTitle();
            seenIcon = box.icon();
            // Ampersands that mark mnemonics are removed, so "&No" compares as "No".
            seenDefault = box.defaultButton()->text().remove(u'&');
            QPushButton* toPress = nullptr;
            // Collects every button's text and keeps the button whose text equals press.
            for (QAbstractButton* button : box.buttons()) {
                seen << button->text().remove(u'&');
                if (seen.last() == press)
                    toPress = qobject_cast<QPushButton*>(button);
            }
            // With no matching button the callback returns early. The box is then rejected at the
            // deadline and the test fails.
            QVERIFY(toPress);
            toPress->click();
        });
        QCOMPARE(msgBox(u"Delete the events?"_s, style, u"Tracelet"_s), answer);
        // Both lists are sorted, so only which buttons appear matters, not their order in the box.
        seen.sort();
        buttons.sort();
        QCOMPARE(seen, buttons);
        QCOMPARE(seenDefault, defaultButton);
        QCOMPARE(seenIcon, icon);
        QCOMPARE(seenTitle, u"Tracelet"_s);
    }

    // A message box or a form opens centred on its owner's window when that
    // is on show, else on the screen, and always inside the screen.
    void dialogsOpenOverTheirOwnerInsideTheScreen_data()
    {
        // form picks a plain QDialog run through service().exec; otherwise a box comes from
        // msgBox.
        QTest::addColumn<bool>("form");
        QTest::addColumn<Owner>("owner");
        QTest::newRow("box, owner not on show") << false << Owner::NotShown;
        QTest::newRow("form, owner not on show") << true << Owner::NotShown;
        QTest::newRow("box over its owner") << false << Owner::OffCentre;
        QTest::newRow("form over its owner") << true << Owner::OffCentre;
        QTest::newRow("box, owner partly off at the bottom left") << false << Owner::BottomLeft;
        QTest::newRow("form, owner partly off at the bottom left") << true << Owner::BottomLeft;
    }

    void dialogsOpenOverTheirOwnerInsideTheScreen()
    {
        QFETCH(bool, form);
        QFETCH(Owner, owner);
        // availableGeometry is the usable part of the primary screen, and every placement check is
        // made against it.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.resize(400, 300);
        if (owner == Owner::OffCentre)
            window.move(screen.center() - QPoint(300, 250));
        if (owner == Owner::BottomLeft)
            window.move(screen.left() - 150, screen.bottom() - 150);
        // A NotShown owner is never shown, so the dialog must centre on the screen instead.
        if (owner != Owner::NotShown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        QRect opened;
        whenModalShows([&](QDialog& dialog) {
            // frameGeometry includes the frame, so the whole window, not just its contents, must
            // lie within the screen.
            opened = dialog.frameGeometry();
            // done(0) closes either kind of dialog once its place has been read.
            dialog.done(0);
        });
        if (form) {
            QDialog dialog(&window);
            dialog.setFixedSize(300, 200);
            service().exec(dialog);
        } else {
            msgBox(u"Events were removed."_s, OkOnly, u"Tracelet"_s, &window);
        }
        QVERIFY(screen.contains(opened));
        // When centring would push it off the screen, the dialog must sit exactly on the left and
        // bottom edges instead.
        if (owner == Owner::BottomLeft) {
            QCOMPARE(opened.left(), screen.left());
            QCOMPARE(opened.bottom(), screen.bottom());
            return;
        }
        const QPoint centre = owner == Owner::NotShown ? screen.center() : window.frameGeometry().center();
        // Allows a Manhattan distance of two between the centres, for example one pixel off on
        // each axis.
        QVERIFY2((opened.center() - centre).manhattanLength() <= 2,
                 qPrintable(u"centred at %1,%2, not %3,%4"_s.arg(opened.center().x()).arg(opened.center().y())
                                .arg(centre.x()).arg(centre.y())));
    }

    // exec passes back the exact code the dialog closed with, here 4, not just Accepted or
    // Rejected.
    void aFormReturnsWhatItClosedWith()
    {
        QDialog form;
        whenModalShows([](QDialog& dialog) { dialog.done(4); });
        QCOMPARE(service().exec(form), 4);
    }

    // Answers are queued per kind and used in call order. Each call also records what was asked,
    // and shown() lists those records in call order.
    void theScriptAnswersInOrderAndRecords()
    {
        ScriptedDialogService script;
        script.answerMessage(Yes);
        script.answerInput(u"Payroll"_s);
        // nullopt queues a cancelled file choice, which file() hands back as nullopt.
        script.answerFile(std::nullopt);
        script.answerColour(QColor(Qt::red));
        script.answerPrint(true);

        QCOMPARE(msgBox(u"Remove?"_s, YesNo | Question, u"Remove Event Error"_s), int(Yes));
        QCOMPARE(service().input({u"Name:"_s, u"Rename"_s, u"Old"_s}), std::optional<QString>(u"Payroll"_s));
        QCOMPARE(service().file(saveRequest(u"Export"_s, u"events.csv"_s, u"CSV (*.csv)"_s)), std::nullopt);
        QCOMPARE(service().colour({Qt::white, u"Colour"_s}), std::optional<QColor>(Qt::red));
        QVERIFY(service().print({}));

        // pending() counts queued answers not yet used, and unexpected() lists dialogs asked for
        // without an answer. Both empty means the script and the calls matched exactly.
        QCOMPARE(script.pending(), 0);
        QVERIFY(script.unexpected().isEmpty());
        const auto shown = script.shown();
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown[0].text, u"Remove?"_s);
        QCOMPARE(shown[0].title, u"Remove Event Error"_s);
        QCOMPARE(shown[0].style, int(YesNo | Question));
        QCOMPARE(shown[1].defaultText, u"Old"_s);
        QCOMPARE(shown[2].filter, u"CSV (*.csv)"_s);
        QCOMPARE(shown[2].fileMode, int(FileRequest::Save));
    }

    // Maps a request's mode, confirmOverwrite and mustExist to the QFileDialog file mode expected.
    // Of these rows, only Open with mustExist gives ExistingFile.
    void theFileDialogTakesTheRequestsFlags_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("confirmOverwrite");
        QTest::addColumn<bool>("mustExist");
        QTest::addColumn<int>("fileMode");
        QTest::newRow("save, asking before replacing") << int(FileRequest::Save) << true << false
                                                       << int(QFileDialog::AnyFile);
        QTest::newRow("save, replacing silently") << int(FileRequest::Save) << false << false << int(QFileDialog::AnyFile);
        QTest::newRow("open an existing file") << int(FileRequest::Open) << false << true << int(QFileDialog::ExistingFile);
        QTest::newRow("open any name") << int(FileRequest::Open) << false << false << int(QFileDialog::AnyFile);
    }

    void theFileDialogTakesTheRequestsFlags()
    {
        QFETCH(int, mode);
        QFETCH(bool, confirmOverwrite);
        QFETCH(bool, mustExist);
        QFETCH(int, fileMode);
        QString suffix;
        bool confirms = false;
        int seenMode = -1;
        whenModalShows([&](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            suffix = files.defaultSuffix();
            // Confirmation is on unless DontConfirmOverwrite is set, so that option is read
            // negated.
            confirms = !files.testOption(QFileDialog::DontConfirmOverwrite);
            seenMode = int(files.fileMode());
            // Rejecting makes file() return nullopt, which is checked after the call.
            files.reject();
        });
        FileRequest request = saveRequest(u"Export to"_s);
        request.mode = FileRequest::Mode(mode);
        request.confirmOverwrite = confirmOverwrite;
        request.defaultSuffix = u"CSV"_s;
        request.mustExist = mustExist;
        const auto chosen = service().file(request);
        QCOMPARE(chosen, std::nullopt);
        QCOMPARE(suffix, u"CSV"_s);
        // Overwrite confirmation is compared only on save rows.
        if (mode == FileRequest::Save)
            QCOMPARE(confirms, confirmOverwrite);
        QCOMPARE(seenMode, fileMode);
    }

    // The font chooser lists installed faces in whole points: a stored font
    // whose face is drawn through a substitute opens on that face, and OK
    // without a change gives the stored font back; a change is taken as chosen.
    void theFontChooserOpensOnTheFaceDrawnAndKeepsTheStoredFont_data()
    {
        // stored is the family the font is made with, and drawn is the face its substitute gives.
        // choice is what is picked in the chooser, while family and answer are what font() must
        // return.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("drawn");
        QTest::addColumn<QFont>("choice"); // a family of "" keeps the offered font
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("answer");
        // 8.5 is not a whole point size, yet pressing OK unchanged must still give back 8.5.
        QTest::newRow("Courier unchanged") << u"Courier"_s << 10.0 << u"Liberation Mono"_s << QFont(QString())
                                           << u"Courier"_s << 10.0;
        QTest::newRow("MS Sans Serif 8.5 unchanged") << u"MS Sans Serif"_s << 8.5 << u"Liberation Sans"_s
                                                     << QFont(QString()) << u"MS Sans Serif"_s << 8.5;
        QTest::newRow("another face and size") << u"MS Sans Serif"_s << 8.5 << u"Liberation Sans"_s
                                               << QFont(u"Liberation Serif"_s, 12) << u"Liberation Serif"_s << 12.0;
        // Picking the substitute face itself at a new size keeps the stored family and takes only
        // the size, giving Courier at 14.
        QTest::newRow("the same face larger") << u"Courier"_s << 10.0 << u"Liberation Mono"_s
                                              << QFont(u"Liberation Mono"_s, 14) << u"Courier"_s << 14.0;
    }

    void theFontChooserOpensOnTheFaceDrawnAndKeepsTheStoredFont()
    {
        QFETCH(QString, stored);
        QFETCH(double, size);
        QFETCH(QString, drawn);
        QFETCH(QFont, choice);
        QFETCH(QString, family);
        QFETCH(double, answer);
        // Maps each stored family to the Liberation face the rows expect the chooser to open on.
        QFont::insertSubstitution(u"Courier"_s, u"Liberation Mono"_s);
        QFont::insertSubstitution(u"MS Sans Serif"_s, u"Liberation Sans"_s);
        QString offered;
        whenModalShows([&](QDialog& dialog) {
            auto& fonts = dynamic_cast<QFontDialog&>(dialog);
            // Read before any change, so this is the face the chooser opened on.
            offered = fonts.currentFont().family();
            // An empty family in choice means OK is pressed on whatever was offered.
            if (!choice.family().isEmpty())
                fonts.setCurrentFont(choice);
            fonts.accept();
        });
        QFont initial(stored);
        initial.setPointSizeF(size);
        const std::optional<QFont> chosen = service().font({initial, QString(), nullptr});
        // The chooser was accepted, so a font must come back.
        QVERIFY(chosen);
        QCOMPARE(offered, drawn);
        QCOMPARE(chosen->family(), family);
        QCOMPARE(chosen->pointSizeF(), answer);
    }

    // A scripted file answer is completed like a real one. "/tmp/events" has no suffix and gets
    // the request's defaultSuffix, becoming "/tmp/events.CSV". "/tmp/events.txt" already has one
    // and comes back unchanged.
    void aScriptedFileAnswerGetsTheDefaultSuffix()
    {
        ScriptedDialogService script;
        script.answerFile(u"/tmp/events"_s);
        script.answerFile(u"/tmp/events.txt"_s);
        FileRequest request = saveRequest(u"Export to"_s);
        request.confirmOverwrite = true;
        request.defaultSuffix = u"CSV"_s;
        QCOMPARE(service().file(request), std::optional<QString>(u"/tmp/events.CSV"_s));
        QCOMPARE(service().file(request), std::optional<QString>(u"/tmp/events.txt"_s));
        QVERIFY(script.shown()[0].confirmOverwrite);
        QCOMPARE(script.shown()[0].defaultSuffix, u"CSV"_s);
    }

    // With no queued answer, OK/Cancel returns Cancel, OK only returns Ok, and a form returns 0.
    // Each such call goes into unexpected(), a form as its window title in quotes followed by its
    // object name. The input answer is never taken, so pending() stays at one.
    void aDialogWithoutItsAnswerIsUnexpected()
    {
        ScriptedDialogService script;
        script.answerInput(u"x"_s);
        QCOMPARE(msgBox(u"Sure?"_s, OkCancel, u"Title"_s), int(Cancel));
        QCOMPARE(msgBox(u"Done"_s, OkOnly, u"Title"_s), int(Ok));
        QDialog form;
        form.setObjectName(u"frmConfig"_s);
        QCOMPARE(service().exec(form), 0);
        QCOMPARE(script.unexpected().size(), 3);
        QCOMPARE(script.unexpected().last(), u"form \"\": frmConfig"_s);
        QCOMPARE(script.pending(), 1);
        // takeShown empties the record, so later checks start from nothing.
        script.takeShown();
        QVERIFY(script.shown().isEmpty());
    }

    // The form answer returns without closing the form. After the 50 ms deadline the service
    // rejects and hides it, and logs it as left open with its title and object name.
    void aScriptedFormLeftOpenIsRejectedAtTheDeadline()
    {
        ScriptedDialogService script;
        script.setFormDeadline(50);
        QDialog form;
        form.setObjectName(u"frmConfig"_s);
        form.setWindowTitle(u"Settings"_s);
        script.answerForm([](QDialog&) {}); // gives up without closing the form
        QCOMPARE(service().exec(form), int(QDialog::Rejected));
        QVERIFY(!form.isVisible());
        QCOMPARE(script.unexpected(), QStringList{u"form left open \"Settings\": frmConfig"_s});
    }

    // The answer runs while the form is visible and may close it later from a timer. exec waits
    // for that and returns its code, 5.
    void aScriptedFormMayAnswerLater()
    {
        ScriptedDialogService script;
        QDialog form;
        bool visibleWhileShown = false;
        script.answerForm([&](QDialog& shown) {
            visibleWhileShown = shown.isVisible();
            // The form is the timer's context, so the timer cannot fire after the form is gone.
            QTimer::singleShot(10, &shown, [&shown] { shown.done(5); });
        });
        QCOMPARE(service().exec(form), 5);
        QVERIFY(visibleWhileShown);
        QVERIFY(!form.isVisible());
    }
};

// QTEST_MAIN sets up the QApplication that the real dialogs and modal loops need.
QTEST_MAIN(TestDialogService)
#include "tst_dialogservice.moc"
