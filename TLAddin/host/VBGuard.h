#pragma once

#include <QDialog>

#include <array>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tracelet::addin {

// The error-report dialog "UNEXPECTED PROGRAM ERROR": the report, the user's
// account of how the error came about, the three answers and the bug-report
// mail. Each report loads a new one. An answer button writes the log record
// and closes the dialog with the answer (3 abort, 5 ignore, 4 retry) as its
// result; nothing else closes it (Escape, the window system's close), so
// the user's description and the log record are never dropped.
class VBGuard : public QDialog {
    Q_OBJECT
public:
    explicit VBGuard(QWidget* parent = nullptr);

    // The report shown in Text1 (write only).
    void setErrDetails(const QString& text);

    QGroupBox* Frame1;
    QPlainTextEdit* Text1;
    QGroupBox* Frame2;
    QPlainTextEdit* Text2;
    std::array<QPushButton*, 3> Command2; // "&Abort", "&Ignore", "&Retry"
    QToolButton* Command1;                // "&Send Bug Report", its picture above the caption

public slots:
    void reject() override {}

private:
    void Form_Load();
    void Command2_Click(int index);
    void Command1_Click();
    void WriteLog(const QString& pressed);

    QString errDetails_;
};

} // namespace tracelet::addin
