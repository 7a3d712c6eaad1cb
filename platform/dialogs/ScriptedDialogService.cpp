/*
 * Stands in for the dialog service in tests: the constructor installs it and keeps the service it
 * replaced, which the destructor puts back. Each dialog call fills a Shown record and passes it to
 * next(), which logs it. next() hands over the front scripted answer only when that answer is of
 * the same kind; otherwise the dialog is logged as unexpected and the call falls back to a
 * cancelling result. Forms are shown for real and driven by their scripted action inside a local
 * event loop bounded by the form deadline.
 */
#include "platform/dialogs/ScriptedDialogService.h"

#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QPrinter>
#include <QTimer>

namespace tracelet::dialogs {

namespace {

// Names the kind in the descriptions next() adds to the unexpected list.
QString kindName(ScriptedDialogService::Kind kind)
{
    switch (kind) {
    case ScriptedDialogService::Kind::Message: return QStringLiteral("message box");
    case ScriptedDialogService::Kind::Input: return QStringLiteral("input box");
    case ScriptedDialogService::Kind::File: return QStringLiteral("file dialog");
    case ScriptedDialogService::Kind::Font: return QStringLiteral("font dialog");
    case ScriptedDialogService::Kind::Colour: return QStringLiteral("colour dialog");
    case ScriptedDialogService::Kind::Print: return QStringLiteral("print dialog");
    case ScriptedDialogService::Kind::Form: return QStringLiteral("form");
    }
    return {};
}

} // namespace

ScriptedDialogService::ScriptedDialogService() : previous_(setService(this)) {}

ScriptedDialogService::~ScriptedDialogService() { setService(previous_); }

// Each step is built in its place: moving one in makes GCC 12 take the
// alternatives its answer does not hold for used uninitialized.
void ScriptedDialogService::answerMessage(int answer) { script_.emplace_back(Kind::Message, answer); }
void ScriptedDialogService::answerInput(std::optional<QString> text) { script_.emplace_back(Kind::Input, std::move(text)); }
void ScriptedDialogService::answerFile(std::optional<QString> path) { script_.emplace_back(Kind::File, std::move(path)); }
void ScriptedDialogService::answerFont(std::optional<QFont> font) { script_.emplace_back(Kind::Font, std::move(font)); }
void ScriptedDialogService::answerColour(std::optional<QColor> colour) { script_.emplace_back(Kind::Colour, colour); }
void ScriptedDialogService::answerPrint(bool accepted) { script_.emplace_back(Kind::Print, accepted); }
void ScriptedDialogService::answerPrintToFile(const QString& pdfFile) { script_.emplace_back(Kind::Print, PrintToFile{pdfFile}); }
void ScriptedDialogService::answerForm(FormAction action) { script_.emplace_back(Kind::Form, std::move(action)); }

// A mismatch does not use up the front step: with Message then File scripted, an input box asked
// for first is logged and both answers stay waiting.
std::optional<ScriptedDialogService::Answer> ScriptedDialogService::next(Kind kind, const Shown& shown)
{
    shown_.append(shown);
    if (script_.empty() || script_.front().kind != kind) {
        unexpected_.append(kindName(kind) + QStringLiteral(" \"") + shown.title + QStringLiteral("\": ") + shown.text);
        return std::nullopt;
    }
    Answer answer = std::move(script_.front().answer);
    script_.pop_front();
    return answer;
}

int ScriptedDialogService::message(const Message& message)
{
    Shown shown{Kind::Message, message.title, message.text, message.style, {}, {}, 0, message.owner, false, false, {}};
    // The kind matched, and answerMessage stores only an int under Kind::Message, so this is the
    // alternative held.
    if (const auto answer = next(Kind::Message, shown))
        return std::get<int>(*answer);
    return message.buttons() == OkOnly ? Ok : Cancel;
}

std::optional<QString> ScriptedDialogService::input(const Input& input)
{
    Shown shown{Kind::Input, input.title, input.prompt, 0, input.defaultText, {}, 0, input.owner, false, false, {}};
    if (const auto answer = next(Kind::Input, shown))
        return std::get<std::optional<QString>>(*answer);
    return std::nullopt;
}

std::optional<QString> ScriptedDialogService::file(const FileRequest& request)
{
    Shown shown{Kind::File, request.title, {}, 0, request.fileName, request.filter, int(request.mode), request.owner,
                request.confirmOverwrite, request.mustExist, request.defaultSuffix};
    const auto answer = next(Kind::File, shown);
    if (!answer)
        return std::nullopt;
    auto path = std::get<std::optional<QString>>(*answer);
    // With default suffix "csv", "report" comes back as "report.csv"; "report.txt" and a cancelled
    // nullopt are returned unchanged.
    if (path && !request.defaultSuffix.isEmpty() && QFileInfo(*path).suffix().isEmpty())
        *path += u'.' + request.defaultSuffix;
    return path;
}

std::optional<QFont> ScriptedDialogService::font(const FontRequest& request)
{
    Shown shown{Kind::Font, request.title, request.initial.toString(), 0, {}, {}, 0, request.owner, false, false, {}};
    if (const auto answer = next(Kind::Font, shown))
        return std::get<std::optional<QFont>>(*answer);
    return std::nullopt;
}

std::optional<QColor> ScriptedDialogService::colour(const ColourRequest& request)
{
    Shown shown{Kind::Colour, request.title, request.initial.name(), 0, {}, {}, 0, request.owner, false, false, {}};
    if (const auto answer = next(Kind::Colour, shown))
        return std::get<std::optional<QColor>>(*answer);
    return std::nullopt;
}

bool ScriptedDialogService::print(const PrintRequest& request)
{
    Shown shown{Kind::Print, {}, {}, 0, {}, {}, int(request.mode), request.owner, false, false, {}};
    const auto answer = next(Kind::Print, shown);
    if (!answer)
        return false;
    // A print-to-file answer turns the request's printer to PDF output at the scripted path;
    // without a printer it answers false.
    if (const auto* toFile = std::get_if<PrintToFile>(&*answer)) {
        if (!request.printer)
            return false;
        request.printer->setOutputFormat(QPrinter::PdfFormat);
        request.printer->setOutputFileName(toFile->path);
        return true;
    }
    return std::get<bool>(*answer);
}

int ScriptedDialogService::exec(QDialog& dialog)
{
    Shown shown{Kind::Form, dialog.windowTitle(), dialog.objectName(), 0, {}, {}, 0, dialog.parentWidget(), false, false, {}};
    const auto answer = next(Kind::Form, shown);
    // With no form answer waiting the result is 0, the result a rejected dialog has.
    if (!answer)
        return 0;
    bool closed = false;
    QEventLoop loop;
    // Connected before the form is shown, so an action that closes the form at once still sets
    // closed.
    const auto connection = QObject::connect(&dialog, &QDialog::finished, &loop, [&] {
        closed = true;
        loop.quit();
    });
    // Cleared first so that a result left from an earlier run of the same form is not returned.
    dialog.setResult(0);
    // Shown without exec, so the action runs here and can reach the form's widgets directly.
    dialog.show();
    std::get<FormAction>(*answer)(dialog);
    if (!closed) {
        // An action that failed part way leaves the form open: the test
        // fails on the record instead of hanging.
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            unexpected_.append(QStringLiteral("form left open \"") + shown.title + QStringLiteral("\": ") + shown.text);
            dialog.reject();
            loop.quit();
        });
        deadline.start(formDeadlineMs_);
        // Runs until the form finishes or the deadline rejects it, whichever comes first.
        loop.exec();
    }
    // The form lives on after this call, so its later finished signals must not reach closed and
    // loop, which end here.
    QObject::disconnect(connection);
    dialog.hide();
    return dialog.result();
}

} // namespace tracelet::dialogs
