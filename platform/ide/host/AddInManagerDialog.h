#pragma once

#include <QDialog>

class QTableWidget;

namespace tracelet::ide {

class AddInManager;
class Vbe;

// The Add-In Manager: every listed add-in with "Loaded" and "Load on Startup";
// OK connects, disconnects and stores the start-up choice.
class AddInManagerDialog : public QDialog {
    Q_OBJECT
public:
    AddInManagerDialog(Vbe& vbe, AddInManager& addins, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }

public slots:
    void accept() override;

private:
    Vbe& vbe_;
    AddInManager& addins_;
    QTableWidget* table_;
};

} // namespace tracelet::ide
