#pragma once

#include <QDialog>

class QPlainTextEdit;
class QTableWidget;

namespace tracelet::ide {

class AddInManager;
class Vbe;

// The Add-In Manager: every listed add-in under its registered name, with
// "Loaded" and "Load on Startup", and the description of the one chosen; OK
// connects, disconnects and stores the start-up choice.
class AddInManagerDialog : public QDialog {
    Q_OBJECT
public:
    AddInManagerDialog(Vbe& vbe, AddInManager& addins, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    QPlainTextEdit* description() const { return description_; }

public slots:
    void accept() override;

private:
    Vbe& vbe_;
    AddInManager& addins_;
    QTableWidget* table_;
    QPlainTextEdit* description_;
};

} // namespace tracelet::ide
