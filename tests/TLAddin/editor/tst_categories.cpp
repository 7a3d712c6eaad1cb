// The category list: the category database and the New Category dialog.

#include "EditorHarness.h"

#include "TLAddin/editor/CategoryStore.h"
#include "TLAddin/editor/frmAddCategory.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

namespace {

// Reads through a read-only connection of its own, so a check sees what the store wrote rather
// than what the form lists. Ordering by rowid gives insertion order, so General, the one row each
// slot starts with, comes first and added rows follow.
QList<QVariantList> rowsOf(const QString& path)
{
    const db::Connection connection(path, db::Connection::Mode::ReadOnly);
    return connection.select(u"SELECT Category, Icon FROM categories ORDER BY rowid"_s).rows();
}

// Fills the New Category dialog and presses `button` ("cmdOK", "cmdCancel"
// or "" to close it from its frame).
dialogs::ScriptedDialogService::FormAction newCategory(const QString& name, int icon, const QString& button)
{
    // Captures by value because the action runs later, when cmdAddCategory_Click shows the dialog,
    // after newCategory has returned; references to the arguments would dangle by then.
    return [=](QDialog& dialog) {
        // The cast assumes the scripted form is frmAddCategory; the title check right after fails
        // the test if another dialog was answered instead.
        auto& form = static_cast<frmAddCategory&>(dialog);
        QCOMPARE(form.windowTitle(), u"New Category"_s);
        form.txtCatName->setText(name);
        // Index 0 is the "Other" entry (General shows as "General [Other]"); index 1 is listed
        // with image key "a", as the adding slot checks.
        form.imcIcon->setCurrentIndex(icon);
        // An empty button name closes the dialog from its frame, the path the cancel slot takes
        // with QString().
        if (button.isEmpty())
            form.close();
        else
            form.findChild<QPushButton*>(button)->click();
        // A refused OK leaves the dialog on screen after showing its messages; pressing Cancel
        // ends its exec so cmdAddCategory_Click returns and the slot can check that nothing was
        // stored.
        if (form.isVisible()) // refused: leave with Cancel
            form.cmdCancel->click();
    };
}

// Renders each entry as "text [image key]", so one comparison checks both the name and the picture
// the combo holds for it.
QStringList items(const ImageCombo* combo)
{
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i) + u" ["_s + combo->ItemImage(i) + u']';
    return shown;
}

} // namespace

// The slots expect a category store holding only General with icon 0 at their start, as
// theListComesFromTheDatabase checks.
class TestCategories : public EditorCase {
    Q_OBJECT

private slots:
    void theListComesFromTheDatabase()
    {
        QCOMPARE(items(h_->ui.imcCategory), QStringList{u"General [Other]"_s});
        QCOMPARE(h_->ui.imcCategory->Text(), u"General"_s);
    }

    void addingACategoryWritesItsRowAndSelectsIt()
    {
        // Queues the answer for the next form shown; cmdAddCategory_Click then opens the dialog
        // and the action fills and confirms it.
        h_->test.script.answerForm(newCategory(u"Network"_s, 1, u"cmdOK"_s));
        form().cmdAddCategory_Click();
        // The row keeps the icon as the picker index (1), appended after General.
        QCOMPARE(rowsOf(categories::path()), (QList<QVariantList>{{u"General"_s, 0}, {u"Network"_s, 1}}));
        QCOMPARE(items(h_->ui.imcCategory), (QStringList{u"General [Other]"_s, u"Network [a]"_s}));
        QCOMPARE(h_->ui.imcCategory->Text(), u"Network"_s);
        // Remove becomes usable once the new category is the selected one.
        QVERIFY(h_->ui.cmdRemoveCategory->isEnabled());

        // The picker offers "Other" and every category picture.
        frmAddCategory dialog(form());
        // 60 entries: "Other" at index 0 and 59 pictures after it, the last at index 59.
        QCOMPARE(dialog.imcIcon->count(), 60);
        QCOMPARE(dialog.imcIcon->ItemImage(59), u"ggg"_s);
    }

    void aCategoryNamedNoneIsSelectedToo()
    {
        // Cancel leaves strNewCatName at "NONE" (next slot); a category typed "None" differs from
        // that only in case and must still be stored and selected.
        h_->test.script.answerForm(newCategory(u"None"_s, 2, u"cmdOK"_s));
        form().cmdAddCategory_Click();
        QCOMPARE(h_->ui.imcCategory->Text(), u"None"_s);
        QCOMPARE(form().state().strNewCatName, u"None"_s);
    }

    void cancelAndEveryOtherCloseStoreNothing()
    {
        // The empty QString closes the dialog from its frame instead of pressing a button.
        for (const QString& button : {u"cmdCancel"_s, QString()}) {
            h_->test.script.answerForm(newCategory(u"Network"_s, 1, button));
            form().cmdAddCategory_Click();
            // Either way the form holds its no-category marker, nothing is written and General
            // stays selected.
            QCOMPARE(form().state().strNewCatName, u"NONE"_s);
            QCOMPARE(rowsOf(categories::path()).size(), 1);
            QCOMPARE(h_->ui.imcCategory->Text(), u"General"_s);
        }
    }

    // Each row may store an extra category first ("stored"), then types "name" and expects "shown"
    // as the messages after the dialog's own entry.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("stored"); // a category stored beside General
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("shown");
        const QStringList exists{u"Tracelet: Error, Category Already Exists"_s};
        // The duplicate check ignores case: "GENERAL" matches the stored General.
        QTest::newRow("existing in other letters") << QString() << u"GENERAL"_s << exists;
        // The case-blind match covers non-ASCII letters too: a lower-case a-umlaut stored, its
        // upper case typed.
        QTest::newRow("existing in other non-ASCII letters") << u"\u00e4rger"_s << u"\u00c4RGER"_s << exists;
        QTest::newRow("empty") << QString() << QString() << QStringList{u"Tracelet: The Category Name Cannot be Blank."_s};
        QTest::newRow("apostrophe") << QString() << u"It's"_s
                                    << QStringList{u"Invalid Characters: Commas and Apostraphes not permitted in Category name."_s};
        // The L with stroke is refused as a character the project's source file cannot hold, not
        // as a duplicate.
        QTest::newRow("code page") << QString() << u"\u0141odz"_s
                                   << QStringList{u"Validation Error: Characters that a Visual Basic source file cannot "
                                                  "hold are not allowed in Application, Name, Category or Description fields."_s};
    }

    void refusedNames()
    {
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QFETCH(QStringList, shown);
        // Stored straight through categories::add with icon 2, bypassing the dialog.
        if (!stored.isEmpty())
            categories::add(stored, 2);
        // Row count before the attempt, so the final check holds for rows with and without a
        // stored extra.
        const qsizetype rows = rowsOf(categories::path()).size();
        h_->test.script.answerForm(newCategory(name, 1, u"cmdOK"_s));
        h_->okToMessages();
        form().cmdAddCategory_Click();
        // The recorded list begins with an entry for the dialog itself, followed by the refusal
        // messages it showed.
        QCOMPARE(h_->messages(), QStringList{u"New Category: frmAddCategory"_s} + shown);
        QCOMPARE(rowsOf(categories::path()).size(), rows);
    }

    void blanksAreAName()
    {
        // Three blanks pass the blank-name check, so the name is not trimmed before it is tested.
        h_->test.script.answerForm(newCategory(u"   "_s, 0, u"cmdOK"_s));
        form().cmdAddCategory_Click();
        // value(1) is the second row; the blanks are stored exactly as typed, with icon 0.
        QCOMPARE(rowsOf(categories::path()).value(1), (QVariantList{u"   "_s, 0}));
    }

    void removingDeletesTheShownCategory()
    {
        h_->test.script.answerForm(newCategory(u"Network"_s, 1, u"cmdOK"_s));
        form().cmdAddCategory_Click();
        // Removes the selected category, Network; the selection falls back to General.
        form().cmdRemoveCategory_Click();
        QCOMPARE(rowsOf(categories::path()), (QList<QVariantList>{{u"General"_s, 0}}));
        QCOMPARE(h_->ui.imcCategory->Text(), u"General"_s);
    }

    void nullNamesAndUnknownPictures()
    {
        {
            const db::Connection connection(categories::path());
            // A row with a NULL name and two icons outside the picker's range (99 and -2).
            connection.execute(u"INSERT INTO categories VALUES (NULL, 3), ('Far', 99), ('Below', -2)"_s);
        }
        form().LoadCategories();
        // The NULL-named row is left out of the list, and both out-of-range icons are shown as
        // "Other".
        QCOMPARE(items(h_->ui.imcCategory), (QStringList{u"General [Other]"_s, u"Far [Other]"_s, u"Below [Other]"_s}));
    }

    void aMissingDatabase()
    {
        QFile::remove(categories::path());
        h_->okToMessages();
        // With the file gone, form setup shows one message, leaves the list empty and keeps Add
        // disabled.
        form().DoFormInit();
        QCOMPARE(h_->messages(), QStringList{u"Error: Event Category database (TLK.db) missing."_s});
        QCOMPARE(h_->ui.imcCategory->count(), 0);
        QVERIFY(!h_->ui.cmdAddCategory->isEnabled());
        // EnableTabs(true) enables Add even without a database; Remove stays off because no
        // category is selected.
        form().EnableTabs(true);
        QVERIFY(h_->ui.cmdAddCategory->isEnabled());
        QVERIFY(!h_->ui.cmdRemoveCategory->isEnabled());
    }

    void aFileThatIsNoDatabaseGoesToTheErrorReport()
    {
        {
            QFile file(categories::path());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Text in place of the database file makes reading it fail, rather than finding the
            // file missing.
            file.write("not a database at all, just text\n");
        }
        QStringList reports;
        // Answers the error report with Ignore and collects its text; the report names the failing
        // method, LoadCategories.
        h_->test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        form().LoadCategories();
        // On failure, prints the report text.
        QVERIFY2(reports.value(0).contains(u"LoadCategories"_s), qPrintable(reports.value(0)));
        QCOMPARE(h_->ui.imcCategory->count(), 0);
    }

    // A database that refuses the new row (here by a trigger: the tests may
    // run with rights that ignore a read-only file).
    void aRefusedWriteKeepsTheDialogOpen()
    {
        {
            // The trigger aborts every insert into categories, so the save fails whatever the
            // file's permissions.
            const db::Connection connection(categories::path());
            connection.execute(u"CREATE TRIGGER refuse BEFORE INSERT ON categories "
                               "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END"_s);
        }
        QStringList reports;
        bool stayedOpen = false;
        h_->test.script.answerForm([&](QDialog& dialog) {
            auto& form = static_cast<frmAddCategory&>(dialog);
            form.txtCatName->setText(u"Network"_s);
            form.cmdOK->click();
            // Read right after OK, before Cancel closes the dialog: a failed save must leave the
            // dialog open.
            stayedOpen = form.isVisible();
            form.cmdCancel->click();
        });
        // Queued second because the report opens while the dialog's action is still pressing OK.
        h_->test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        form().cmdAddCategory_Click();
        QVERIFY(stayedOpen);
        // The report names SaveCategories, and no row is added.
        QVERIFY2(reports.value(0).contains(u"SaveCategories"_s), qPrintable(reports.value(0)));
        QCOMPARE(rowsOf(categories::path()).size(), 1);
    }
};

QTEST_MAIN(TestCategories)
#include "tst_categories.moc"
