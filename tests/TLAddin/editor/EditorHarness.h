#pragma once

#include "FormHarness.h"

#include "TLAddin/host/NodeKey.h"

#include <QProcess>

// The editor opened on a copy of the Orders project the way the tool
// window's maintenance command opens it: the data files made by the
// add-in's registration program, the tree rebuilt, the dialog prepared.
class EditorCase : public FormTestCase {
    Q_OBJECT

protected:
    tracelet::ide::VBProject* project_ = nullptr;

    // The data files the add-in's registration program makes.
    void registerAddIn()
    {
        QProcess registration;
        registration.start(QStringLiteral(TRACELET_REGISTER), {});
        QVERIFY(registration.waitForFinished(30000));
        QCOMPARE(registration.exitCode(), 0);
    }

    void prepare() override
    {
        registerAddIn();
        project_ = &h_->open(QStringLiteral("Orders"), QStringLiteral("Orders.vbp"),
                             QStringLiteral(TRACELET_EDITOR_FIXTURES));
        QVERIFY(h_->form->RefreshTree());
        h_->form->DoFormInit();
        QCOMPARE(h_->messages(), QStringList());
    }

    tracelet::addin::frmEventMaint& form() { return *h_->form; }

    QString orders(int line) { return h_->module(QStringLiteral("OrderDesk"), QStringLiteral("modOrders")).Lines(line, 1); }
    QStringList ordersLines()
    {
        const auto& module = h_->module(QStringLiteral("OrderDesk"), QStringLiteral("modOrders"));
        return module.Lines(1, module.CountOfLines()).split(QStringLiteral("\r\n"));
    }

    QTreeWidgetItem* node(const QString& key) { return h_->ui.tvwAllEvents->find(key); }
    QTreeWidgetItem* eventNode(const QString& name)
    {
        return node(tracelet::addin::nodekey::event(QStringLiteral("Orders"), name));
    }

    // A click on the node, as the tree sends it.
    void click(QTreeWidgetItem* item) { emit h_->ui.tvwAllEvents->itemClicked(item, 0); }
};
