#pragma once

#include "tests/TLAddin/editor/FormControls.h"
#include "tests/TLAddin/host/AddinTestEnv.h"
#include "tests/fixtures/Golden.h"
#include "tests/platform/ide/IdeFixtures.h"

#include "TLAddin/editor/EventTree.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/frmWaitRefresh.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <memory>
#include <optional>

// One test case of the event maintenance dialog: its own directories and
// dialog script, an environment holding copies of fixture projects, and the
// dialog.
class FormHarness {
public:
    FormHarness()
        : form([this] {
              tracelet::addin::vbeIDE = &vbe;
              return std::make_unique<tracelet::addin::frmEventMaint>();
          }()),
          ui(*form)
    {
    }

    ~FormHarness()
    {
        form.reset();
        vbe.VBProjects().clear();
        tracelet::addin::vbeIDE = nullptr;
    }

    AddinTest test;
    QTemporaryDir dir;
    tracelet::ide::Vbe vbe;
    std::unique_ptr<tracelet::addin::frmEventMaint> form;
    // The dialog's controls.
    EditorControls ui;

    // Copies fixture `name` (tests/fixtures/vb6/<name>, or a folder given by
    // path) and opens its project or group file `file`.
    tracelet::ide::VBProject& open(const QString& name, const QString& file, const QString& fixtures = {})
    {
        const QString folder = copy(name, fixtures);
        return vbe.VBProjects().AddFromFile(folder + u'/' + file);
    }

    QString copy(const QString& name, const QString& fixtures = {})
    {
        return tracelet::testing::vb6::copyFixture(name, dir.path(), fixtures);
    }

    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }

    tracelet::ide::CodeModule& module(const QString& project, const QString& component)
    {
        return vbe.VBProjects().Item(project).VBComponents().Item(component).CodeModule();
    }

    // Answers the next `count` message boxes with OK.
    void okToMessages(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            test.script.answerMessage(tracelet::dialogs::Ok);
    }

    // "title: text" of each message box shown since the last call.
    QStringList messages()
    {
        QStringList shown;
        for (const auto& dialog : test.script.takeShown())
            shown << dialog.title + QStringLiteral(": ") + dialog.text;
        return shown;
    }

    // The tree as indented lines: text [picture] {tag}.
    QStringList tree() const
    {
        QStringList lines;
        for (int i = 0; i < ui.tvwAllEvents->topLevelItemCount(); ++i)
            dump(ui.tvwAllEvents->topLevelItem(i), 0, lines);
        return lines;
    }

private:
    static void dump(const QTreeWidgetItem* node, int depth, QStringList& lines)
    {
        using tracelet::addin::EventTree;
        QString line = QString(depth * 2, u' ') + EventTree::Text(node) + QStringLiteral(" [") + EventTree::Image(node) + u']';
        if (!EventTree::Tag(node).isEmpty())
            line += QStringLiteral(" {") + EventTree::Tag(node) + u'}';
        lines << line;
        for (int i = 0; i < node->childCount(); ++i)
            dump(node->child(i), depth + 1, lines);
    }
};

// A test case of the dialog: every test function gets a fresh harness, and
// fails when a dialog came unscripted or a scripted answer went unused.
class FormTestCase : public QObject {
    Q_OBJECT

protected:
    std::optional<FormHarness> h_;
    // What every test function of a case starts from besides the harness,
    // and what it leaves behind besides it.
    virtual void prepare() {}
    virtual void tidy() {}

private slots:
    void init()
    {
        h_.emplace();
        QVERIFY(h_->test.env.isValid());
        prepare();
    }

    void cleanup()
    {
        tidy();
        tracelet::addin::frmWaitRefresh::Unload();
        const QString problems = h_->test.scriptProblems();
        h_.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};
