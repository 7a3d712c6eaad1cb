#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

class QDialog;
class QPrinter;
class QWidget;

// The one way the system's windows ask the user something: message boxes,
// input boxes, file, font, colour and print dialogs, and its own modal forms.
// A test replaces the service to read what would be shown and give the answer.
// GUI thread only.
namespace tracelet::dialogs {

// A message box's style: a button set, an icon and a default button added
// together, with the values of the standard message box.
enum Style : int {
    OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5,
    NoIcon = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64,
    DefaultButton1 = 0, DefaultButton2 = 256, DefaultButton3 = 512,
};
// The answers, with the values of the standard message box.
enum Answer : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct Message {
    QString text;
    QString title;
    int style = OkOnly; // button set + icon + default button
    QWidget* owner = nullptr;

    int buttons() const { return style & 0x0F; }
    int icon() const { return style & 0x70; }
    // 1-based position of the default button.
    int defaultButton() const { return ((style & 0x300) >> 8) + 1; }
};

struct Input {
    QString prompt;
    QString title;
    QString defaultText;
    QWidget* owner = nullptr;
};

struct FileRequest {
    enum Mode { Open, Save };
    Mode mode = Open;
    QString title;
    QString fileName;  // initial file or folder
    QString filter;    // Qt form: "Databases (*.db);;All files (*)"
    QWidget* owner = nullptr;
    // Save: ask before a chosen file that exists is replaced.
    bool confirmOverwrite = false;
    // Added (after a dot) to a chosen name that has no suffix of its own.
    QString defaultSuffix;
    // Open: only a file that exists can be chosen.
    bool mustExist = true;
};

struct FontRequest {
    QFont initial;
    QString title;
    QWidget* owner = nullptr;
};

struct ColourRequest {
    QColor initial;
    QString title;
    QWidget* owner = nullptr;
};

// The printer dialog. Print asks where and what to print; PageSetup chooses a
// window's printer (a print queue, or "Print to File (PDF)" with a file) and
// its page, and prints nothing.
struct PrintRequest {
    enum Mode { Print, PageSetup };
    Mode mode = Print;
    QPrinter* printer = nullptr; // set up by the dialog when accepted
    bool allowSelection = false;
    QWidget* owner = nullptr;
};

class Service {
public:
    virtual ~Service() = default;

    // The answer (Ok, Cancel, ... Yes, No) of a message box.
    virtual int message(const Message& message) = 0;
    // The text entered, or nullopt when cancelled.
    virtual std::optional<QString> input(const Input& input) = 0;
    // The file chosen, or nullopt when cancelled.
    virtual std::optional<QString> file(const FileRequest& request) = 0;
    virtual std::optional<QFont> font(const FontRequest& request) = 0;
    virtual std::optional<QColor> colour(const ColourRequest& request) = 0;
    // True when accepted; the request's printer then holds the choice.
    virtual bool print(const PrintRequest& request) = 0;
    // Shows one of the system's own forms modally and returns its result
    // code (QDialog::done's value; 0 when closed another way).
    virtual int exec(QDialog& dialog) = 0;
};

// The service in use: the Qt one unless a test installed another.
Service& service();
// Installs `replacement` (nullptr restores the Qt one); returns the previous.
Service* setService(Service* replacement);

// Installs a service for its own lifetime.
class ScopedService {
public:
    explicit ScopedService(Service& replacement) : previous_(setService(&replacement)) {}
    ~ScopedService() { setService(previous_); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    Service* previous_;
};

// Shorthands through service().
int msgBox(const QString& text, int style, const QString& title, QWidget* owner = nullptr);

} // namespace tracelet::dialogs
