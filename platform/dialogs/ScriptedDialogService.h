#pragma once

#include "platform/dialogs/DialogService.h"

#include <QList>

#include <deque>
#include <functional>
#include <variant>

namespace tracelet::dialogs {

// A service for tests: it records every dialog asked for and gives the
// answers scripted beforehand, in order. A dialog with no answer of its kind
// waiting is recorded as unexpected and cancelled (message boxes answer
// Cancel, or Ok when that is their only button; forms answer 0). It installs
// itself while it lives.
class ScriptedDialogService : public Service {
public:
    enum class Kind { Message, Input, File, Font, Colour, Print, Form };

    // What one dialog showed.
    struct Shown {
        Kind kind = Kind::Message;
        QString title;
        QString text;        // message text, input prompt, the form's object name
        int style = 0;       // message boxes
        QString defaultText; // input boxes; the file name of a file dialog
        QString filter;      // file dialogs
        int fileMode = 0;    // FileRequest::Mode, PrintRequest::Mode
        QWidget* owner = nullptr;
        // File dialogs: the request's flags and default suffix.
        bool confirmOverwrite = false;
        bool mustExist = false;
        QString defaultSuffix;
    };

    // Acts on a form the way a user would (reads it, fills it, presses a
    // button). The form is showing; when the action returns before the form
    // is closed, the service waits for the form to close, so an action may
    // press a button later from the event loop. A form still open after the
    // form deadline (an action that gave up early) is rejected and recorded
    // as unexpected ("form left open").
    using FormAction = std::function<void(QDialog& form)>;

    ScriptedDialogService();
    ~ScriptedDialogService() override;

    void answerMessage(int answer);
    void answerInput(std::optional<QString> text);
    // A chosen path without a suffix gets the request's default suffix, as
    // the file dialog adds it.
    void answerFile(std::optional<QString> path);
    void answerFont(std::optional<QFont> font);
    void answerColour(std::optional<QColor> colour);
    void answerPrint(bool accepted);
    // Accepts a print or page set-up dialog with "Print to File (PDF)" and
    // `pdfFile` chosen, as a user would.
    void answerPrintToFile(const QString& pdfFile);
    void answerForm(FormAction action);
    // How long a form may stay open after its action returned; 5 s.
    void setFormDeadline(int ms) { formDeadlineMs_ = ms; }

    // Every dialog asked for, in order.
    const QList<Shown>& shown() const { return shown_; }
    QList<Shown> takeShown() { return std::exchange(shown_, {}); }
    // Answers scripted but not used yet.
    int pending() const { return int(script_.size()); }
    // Descriptions of dialogs that came with no answer of their kind waiting.
    const QStringList& unexpected() const { return unexpected_; }

    int message(const Message& message) override;
    std::optional<QString> input(const Input& input) override;
    std::optional<QString> file(const FileRequest& request) override;
    std::optional<QFont> font(const FontRequest& request) override;
    std::optional<QColor> colour(const ColourRequest& request) override;
    bool print(const PrintRequest& request) override;
    int exec(QDialog& dialog) override;

private:
    struct PrintToFile {
        QString path;
    };
    using Answer = std::variant<int, std::optional<QString>, std::optional<QFont>, std::optional<QColor>, bool,
                                PrintToFile, FormAction>;
    struct Step {
        Kind kind;
        Answer answer;
    };

    // The next answer when it is of `kind`; nullopt (recorded) otherwise.
    std::optional<Answer> next(Kind kind, const Shown& shown);

    std::deque<Step> script_;
    QList<Shown> shown_;
    QStringList unexpected_;
    int formDeadlineMs_ = 5000;
    Service* previous_;
};

} // namespace tracelet::dialogs
